// The values and user data sets a report reads. The program names each data set, lists its fields
// and sets its record count before a run; the engine asks for values by field name and record
// number while it lays the report out.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace nv {

// A typed value: templates format numbers and times themselves ("#0.00", "yyyy-mm-dd hh:nn").
struct TReportValue {
  enum class TKind { Null, Int, Float, Text, DateTime };
  TKind Kind = TKind::Null;
  int64_t I = 0;
  double F = 0;  // Float, and DateTime as days since 1899-12-30
  std::string S;

  static TReportValue Int(int64_t aValue);
  static TReportValue Float(double aValue);
  static TReportValue Text(std::string aValue);
  static TReportValue DateTime(double aValue);

  bool IsNull() const { return Kind == TKind::Null; }
  bool IsNumber() const { return Kind == TKind::Int || Kind == TKind::Float; }
  // Null, an empty text, a zero date-time: nothing to print.
  bool IsEmpty() const;
  // True for a non-empty text other than "0", a non-zero number or a set date-time.
  bool IsTrue() const;
  double AsFloat() const;
  // The value as printed: numbers and date-times with aFormat when given (numbers "#0.00"-style,
  // date-times "yyyy-mm-dd hh:nn:ss"-style), else integers plainly, reals with up to 15 digits and
  // date-times as "yyyy-mm-dd hh:nn:ss" (empty when not set).
  std::string ToText(const std::string& aFormat = "") const;
};

class TReportDataSet {
 public:
  using TGetter = std::function<TReportValue(const std::string& aField, int aRecNo)>;

  TReportDataSet() = default;
  TReportDataSet(std::string aName, std::vector<std::string> aFields, int aRecordCount, TGetter aGetter)
      : Name(std::move(aName)), Fields(std::move(aFields)), RecordCount(aRecordCount), Getter(std::move(aGetter)) {}

  std::string Name;
  std::vector<std::string> Fields;
  int RecordCount = 0;
  TGetter Getter;

  bool HasField(const std::string& aField) const;
  // A field the data set does not list, or a record out of range, yields no value.
  TReportValue Value(const std::string& aField, int aRecNo) const;
};

}  // namespace nv
