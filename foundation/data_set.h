// The in-memory result set a query fills: all rows, columns found by name without regard to
// letter case, nulls distinguishable from empty values. Converters read records from it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "foundation/date_time.h"

namespace nv {

// One value: null, an integer, a real or a text (date-times arrive as text or as a day count).
class TField {
 public:
  using Value = std::variant<std::monostate, int64_t, double, std::string>;

  TField() = default;
  explicit TField(Value aValue) : FValue(std::move(aValue)) {}

  bool IsNull() const { return std::holds_alternative<std::monostate>(FValue); }
  bool IsText() const { return std::holds_alternative<std::string>(FValue); }
  bool IsInteger() const { return std::holds_alternative<int64_t>(FValue); }
  bool IsReal() const { return std::holds_alternative<double>(FValue); }
  const Value& GetValue() const { return FValue; }

  // Null reads as "" / 0 / 0.0 / 0 (not set). A text that is not a number reads as 0.
  std::string AsString() const;
  int AsInteger() const;
  int64_t AsLargeInt() const;
  double AsFloat() const;
  // Texts "yyyy-MM-dd hh:mm:ss[.zzz]" (or a date alone) and numbers (day counts) give date-times.
  TDateTime AsDateTime() const;
  bool AsBoolean() const;

 private:
  Value FValue;
};

class TDataSet {
 public:
  TDataSet() = default;

  // Building (used by the store engines).
  void Clear();
  void SetColumns(std::vector<std::string> aNames);
  void AppendRow(std::vector<TField> aRow);  // the row must have one value per column

  // Shape.
  int FieldCount() const { return static_cast<int>(FNames.size()); }
  const std::string& FieldName(int aIndex) const { return FNames.at(aIndex); }
  const std::vector<std::string>& FieldNames() const { return FNames; }
  int FindFieldIndex(const std::string& aName) const;  // -1 when absent
  int RecordCount() const { return static_cast<int>(FRows.size()); }
  bool IsEmpty() const { return FRows.empty(); }

  // Cursor over the rows.
  void First() { FRecNo = 0; }
  void Next() {
    if (FRecNo < FRows.size()) ++FRecNo;
  }
  bool Eof() const { return FRecNo >= FRows.size(); }
  int RecNo() const { return static_cast<int>(FRecNo); }
  void SetRecNo(int aRecNo) { FRecNo = static_cast<size_t>(aRecNo); }

  // Values of the current row. FindField gives nullptr when the column is absent or the cursor is
  // past the end; FieldByName raises std::out_of_range in both cases.
  const TField* FindField(const std::string& aName) const;
  const TField& FieldByName(const std::string& aName) const;
  const TField& Fields(int aIndex) const;

  // Direct access.
  const TField& Cell(int aRow, int aCol) const { return FRows.at(aRow).at(aCol); }
  const std::vector<TField>& Row(int aRow) const { return FRows.at(aRow); }

 private:
  std::vector<std::string> FNames;
  std::unordered_map<std::string, int> FIndex;  // lower-cased name -> column
  std::vector<std::vector<TField>> FRows;
  size_t FRecNo = 0;
};

}  // namespace nv
