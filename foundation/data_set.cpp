/*
 * TField holds one value as null, integer, float or text and converts it on request. TDataSet
 * keeps the column names, a lowercase name index and rows of fields, plus a current record
 * position FRecNo that every field lookup reads.
 */
#include "foundation/data_set.h"

#include <cmath>

#include "foundation/text.h"

namespace nv {

std::string TField::AsString() const {
  struct V {
    // A null field reads as empty text.
    std::string operator()(std::monostate) const { return std::string(); }
    std::string operator()(int64_t v) const { return IntToStr(v); }
    std::string operator()(double v) const { return FloatToStr(v); }
    std::string operator()(const std::string& v) const { return v; }
  };
  return std::visit(V{}, FValue);
}

int64_t TField::AsLargeInt() const {
  struct V {
    int64_t operator()(std::monostate) const { return 0; }
    int64_t operator()(int64_t v) const { return v; }
    // Floats round to the nearest integer with halves away from zero, so 2.5 gives 3 and -2.5
    // gives -3. NaN and infinity give 0.
    int64_t operator()(double v) const {
      if (!std::isfinite(v)) return 0;
      return static_cast<int64_t>(std::llround(v));
    }
    int64_t operator()(const std::string& v) const {
      // Trimmed integer text is tried first, then float text, so "12.6" gives 13. Anything that
      // does not parse gives 0.
      int64_t i;
      if (TryStrToInt64(Trim(v), i)) return i;
      double d;
      if (TryStrToFloat(v, d)) return static_cast<int64_t>(std::llround(d));
      return 0;
    }
  };
  return std::visit(V{}, FValue);
}

int TField::AsInteger() const {
  return static_cast<int>(AsLargeInt());
}

double TField::AsFloat() const {
  struct V {
    double operator()(std::monostate) const { return 0; }
    double operator()(int64_t v) const { return static_cast<double>(v); }
    double operator()(double v) const { return v; }
    double operator()(const std::string& v) const { return StrToFloatDef(v, 0); }
  };
  return std::visit(V{}, FValue);
}

TDateTime TField::AsDateTime() const {
  struct V {
    TDateTime operator()(std::monostate) const { return 0; }
    TDateTime operator()(int64_t v) const { return static_cast<double>(v); }
    TDateTime operator()(double v) const { return v; }
    // Text is tried as a date first, then as a number, and otherwise gives 0.
    TDateTime operator()(const std::string& v) const {
      TDateTime dt;
      if (TryStrToDateTime(v, dt)) return dt;
      return StrToFloatDef(v, 0);
    }
  };
  return std::visit(V{}, FValue);
}

bool TField::AsBoolean() const {
  if (IsText()) {
    const std::string& s = std::get<std::string>(FValue);
    // The text "TRUE" or "2" is true. "0.4" rounds to 0 and is false, and so is the float 0.4.
    return SameText(s, "true") || AsLargeInt() != 0;
  }
  return AsLargeInt() != 0;
}

void TDataSet::Clear() {
  FNames.clear();
  FIndex.clear();
  FRows.clear();
  FRecNo = 0;
}

void TDataSet::SetColumns(std::vector<std::string> aNames) {
  FNames = std::move(aNames);
  FIndex.clear();
  for (int i = 0; i < static_cast<int>(FNames.size()); ++i) {
    // The first of two equal names wins, as a lookup by name finds the first column.
    FIndex.emplace(LowerCase(FNames[i]), i);
  }
  // Existing rows are dropped because their fields matched the old columns.
  FRows.clear();
  FRecNo = 0;
}

void TDataSet::AppendRow(std::vector<TField> aRow) {
  // Short rows are padded with null fields and long ones are cut, so every row matches the column
  // count.
  aRow.resize(FNames.size());
  FRows.push_back(std::move(aRow));
}

int TDataSet::FindFieldIndex(const std::string& aName) const {
  auto it = FIndex.find(LowerCase(aName));
  return it == FIndex.end() ? -1 : it->second;
}

const TField* TDataSet::FindField(const std::string& aName) const {
  int i = FindFieldIndex(aName);
  // Returns null for an unknown name or when there is no current record (an empty set or FRecNo
  // past the end); FieldByName throws out_of_range instead.
  if (i < 0 || FRecNo >= FRows.size()) return nullptr;
  return &FRows[FRecNo][i];
}

const TField& TDataSet::FieldByName(const std::string& aName) const {
  int i = FindFieldIndex(aName);
  if (i < 0) throw std::out_of_range("字段“" + aName + "”不存在");
  if (FRecNo >= FRows.size()) throw std::out_of_range("数据集没有当前记录");
  return FRows[FRecNo][i];
}

const TField& TDataSet::Fields(int aIndex) const {
  if (FRecNo >= FRows.size()) throw std::out_of_range("数据集没有当前记录");
  // at() throws out_of_range for an index outside the row, including a negative one.
  return FRows[FRecNo].at(aIndex);
}

}  // namespace nv
