/*
 * Implements a tagged report value and field lookup on a report data set. The value is one of
 * null, integer, float, text or date-time, with Kind naming the live field, and it can be read as
 * truth, emptiness, a number or text. The data set reads each record through a Getter callback.
 */
#include "printing/engine/report_data.h"

#include <algorithm>

#include "foundation/date_time.h"
#include "foundation/text.h"

namespace nv {

TReportValue TReportValue::Int(int64_t aValue) {
  TReportValue v;
  v.Kind = TKind::Int;
  v.I = aValue;
  return v;
}

TReportValue TReportValue::Float(double aValue) {
  TReportValue v;
  v.Kind = TKind::Float;
  v.F = aValue;
  return v;
}

TReportValue TReportValue::Text(std::string aValue) {
  TReportValue v;
  v.Kind = TKind::Text;
  v.S = std::move(aValue);
  return v;
}

TReportValue TReportValue::DateTime(double aValue) {
  TReportValue v;
  v.Kind = TKind::DateTime;
  v.F = aValue;
  return v;
}

bool TReportValue::IsEmpty() const {
  // A zero date-time counts as empty, but numbers never do, zero included.
  switch (Kind) {
    case TKind::Null:
      return true;
    case TKind::Text:
      return S.empty();
    case TKind::DateTime:
      return F == 0;
    default:
      return false;
  }
}

bool TReportValue::IsTrue() const {
  switch (Kind) {
    case TKind::Int:
      return I != 0;
    case TKind::Float:
      return F != 0;
    case TKind::Text:
      // Only the exact text "0" is false: " 0" and "0.0" are true.
      return !S.empty() && S != "0";
    case TKind::DateTime:
      return F != 0;
    default:
      return false;
  }
}

double TReportValue::AsFloat() const {
  switch (Kind) {
    case TKind::Int:
      return static_cast<double>(I);
    case TKind::Float:
    case TKind::DateTime:
      return F;
    case TKind::Text:
      // Text is trimmed and parsed, and gives 0 when it is no number: " 12.5 " gives 12.5, "abc"
      // gives 0.
      return StrToFloatDef(Trim(S), 0);
    default:
      return 0;
  }
}

std::string TReportValue::ToText(const std::string& aFormat) const {
  switch (Kind) {
    case TKind::Int:
      return aFormat.empty() ? IntToStr(I) : FormatFloat(aFormat, static_cast<double>(I));
    case TKind::Float:
      return aFormat.empty() ? FloatToStr(F) : FormatFloat(aFormat, F);
    case TKind::DateTime:
      // A zero date-time prints as nothing before any format is applied.
      if (F == 0) return "";
      return FormatDateTime(aFormat.empty() ? "yyyy-mm-dd hh:nn:ss" : aFormat, F);
    case TKind::Text:
      return S;
    default:
      return "";
  }
}

bool TReportDataSet::HasField(const std::string& aField) const {
  return std::find(Fields.begin(), Fields.end(), aField) != Fields.end();
}

TReportValue TReportDataSet::Value(const std::string& aField, int aRecNo) const {
  // A missing getter, a record outside 0..RecordCount-1 or an unknown field gives a null value
  // without calling the getter.
  if (!Getter || aRecNo < 0 || aRecNo >= RecordCount || !HasField(aField)) return {};
  return Getter(aField, aRecNo);
}

}  // namespace nv
