// Helpers shared by the record tests (the fixed clock comes from tests/support).
#pragma once

#include <functional>
#include <string>

#include "foundation/data_set.h"
#include "foundation/date_time.h"
#include "records/obj_helper.h"
#include "tests/support/fixed_clock.h"

namespace nv::test {

inline TJSONValue Parse(const std::string& aText) {
  return TJSONValue::parse(aText);
}

// The member aName of the flat JSON object aJSON (as the store's parser would read it).
inline TJSONValue Member(const std::string& aJSON, const std::string& aName) {
  TJSONValue o = TJSONValue::parse(aJSON);
  auto it = o.find(aName);
  return it == o.end() ? TJSONValue() : *it;
}

// A one-row data set.
inline TDataSet OneRow(std::vector<std::string> aNames, std::vector<TField> aRow) {
  TDataSet ds;
  ds.SetColumns(std::move(aNames));
  ds.AppendRow(std::move(aRow));
  ds.First();
  return ds;
}

inline TField S(const std::string& aText) {
  return TField(aText);
}
inline TField I(int64_t aValue) {
  return TField(aValue);
}
inline TField R(double aValue) {
  return TField(aValue);
}
inline TField Null() {
  return TField();
}

}  // namespace nv::test
