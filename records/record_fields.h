// Field tables shared by the record converters (internal to nv_records): one table per record
// type lists its fields with name, kind and member, in the order the flat JSON writes them. The
// same table copies a store row into the record by column name.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/data_set.h"
#include "foundation/date_time.h"
#include "foundation/text.h"
#include "records/obj_helper.h"

namespace nv::detail {

enum class TFieldKind : unsigned char {
  kText,
  kInt,
  kReal,
  kDate,        // quoted "yyyy-MM-dd hh:mm:ss", or "" when not set
  kMoney,       // bare "#0.00"
  kDateAlways,  // quoted "yyyy-MM-dd hh:mm:ss" even when not set
};

template <class T>
struct TFieldDef {
  const char* name;
  TFieldKind kind;
  std::string T::*text = nullptr;
  int T::*integer = nullptr;
  double T::*real = nullptr;  // reals, money and date-times
};

template <class T>
TFieldDef<T> Text(const char* aName, std::string T::*aMember) {
  return {aName, TFieldKind::kText, aMember, nullptr, nullptr};
}
template <class T>
TFieldDef<T> Int(const char* aName, int T::*aMember) {
  return {aName, TFieldKind::kInt, nullptr, aMember, nullptr};
}
template <class T>
TFieldDef<T> Real(const char* aName, double T::*aMember) {
  return {aName, TFieldKind::kReal, nullptr, nullptr, aMember};
}
template <class T>
TFieldDef<T> Date(const char* aName, double T::*aMember) {
  return {aName, TFieldKind::kDate, nullptr, nullptr, aMember};
}
template <class T>
TFieldDef<T> Money(const char* aName, double T::*aMember) {
  return {aName, TFieldKind::kMoney, nullptr, nullptr, aMember};
}
template <class T>
TFieldDef<T> DateAlways(const char* aName, double T::*aMember) {
  return {aName, TFieldKind::kDateAlways, nullptr, nullptr, aMember};
}

// Writes a date-time that is always shown, guarded against values no calendar holds.
void AppendDateAlways(std::string& aOut, std::string_view aName, TDateTime aValue);
void AppendMoney(std::string& aOut, std::string_view aName, double aValue);

template <class T>
class TFieldTable {
 public:
  TFieldTable(std::initializer_list<TFieldDef<T>> aDefs) : FDefs(aDefs) {
    for (size_t i = 0; i < FDefs.size(); ++i) FIndex.emplace(LowerCase(FDefs[i].name), i);
  }

  const std::vector<TFieldDef<T>>& Defs() const { return FDefs; }

  const TFieldDef<T>* Find(const std::string& aName) const {
    auto it = FIndex.find(LowerCase(aName));
    return it == FIndex.end() ? nullptr : &FDefs[it->second];
  }

  // The record as one flat JSON object without blanks, members in table order.
  void AppendJSON(std::string& aOut, const T& aRec) const {
    aOut.push_back('{');
    bool first = true;
    for (const auto& d : FDefs) {
      if (!first) aOut.push_back(',');
      first = false;
      switch (d.kind) {
        case TFieldKind::kText:
          TObjHelper::AppendText(aOut, d.name, aRec.*(d.text));
          break;
        case TFieldKind::kInt:
          TObjHelper::AppendInt(aOut, d.name, aRec.*(d.integer));
          break;
        case TFieldKind::kReal:
          TObjHelper::AppendFloat(aOut, d.name, aRec.*(d.real));
          break;
        case TFieldKind::kDate:
          TObjHelper::AppendDateTime(aOut, d.name, aRec.*(d.real));
          break;
        case TFieldKind::kMoney:
          AppendMoney(aOut, d.name, aRec.*(d.real));
          break;
        case TFieldKind::kDateAlways:
          AppendDateAlways(aOut, d.name, aRec.*(d.real));
          break;
      }
    }
    aOut.push_back('}');
  }

  // Every text field of aRec with its name, in table order.
  template <class TVisit>
  void ForEachText(const T& aRec, TVisit&& aVisit) const {
    for (const auto& d : FDefs) {
      if (d.kind == TFieldKind::kText) aVisit(std::string_view(d.name), aRec.*(d.text));
    }
  }

  std::string GetJSON(const T& aRec) const {
    std::string out;
    out.reserve(64 + FDefs.size() * 24);
    AppendJSON(out, aRec);
    return out;
  }

  static void Assign(const TFieldDef<T>& aDef, const TField& aField, T& aRec) {
    switch (aDef.kind) {
      case TFieldKind::kText:
        aRec.*(aDef.text) = aField.AsString();
        break;
      case TFieldKind::kInt:
        aRec.*(aDef.integer) = aField.AsInteger();
        break;
      case TFieldKind::kReal:
      case TFieldKind::kMoney:
        aRec.*(aDef.real) = aField.AsFloat();
        break;
      case TFieldKind::kDate:
      case TFieldKind::kDateAlways:
        aRec.*(aDef.real) = aField.AsDateTime();
        break;
    }
  }

  // Copies every column of the current row whose name equals a field name (letter case
  // ignored). Raises std::out_of_range when the data set has no current row.
  void ReadRow(const TDataSet& aDataSet, T& aRec) const {
    const int n = aDataSet.FieldCount();
    for (int i = 0; i < n; ++i) {
      const TFieldDef<T>* d = Find(aDataSet.FieldName(i));
      if (d) Assign(*d, aDataSet.Fields(i), aRec);
    }
  }

 private:
  std::vector<TFieldDef<T>> FDefs;
  std::unordered_map<std::string, size_t> FIndex;  // lower-cased name -> definition
};

// Reads the current row with aTable; false only when the data set has no current row.
template <class T>
bool ReadRowSafe(const TFieldTable<T>& aTable, const TDataSet& aDataSet, T& aRec) {
  try {
    aTable.ReadRow(aDataSet, aRec);
    return true;
  } catch (...) {
    return false;
  }
}

// GetList of the order and catalogue records: empties the list, keeps the records of the rows
// whose Get succeeds and gives the last row's result (aEmptyResult for an empty data set).
template <class T, class TGet>
bool GetListKeepLast(TDataSet& aDataSet, std::vector<std::unique_ptr<T>>& aList, TGet aGet, bool aEmptyResult) {
  aList.clear();
  bool result = aEmptyResult;
  try {
    aDataSet.First();
    while (!aDataSet.Eof()) {
      auto rec = std::make_unique<T>();
      result = aGet(aDataSet, *rec);
      if (result) aList.push_back(std::move(rec));
      aDataSet.Next();
    }
  } catch (...) {
    return false;
  }
  return result;
}

}  // namespace nv::detail
