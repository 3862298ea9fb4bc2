// Helpers the two source files of TNV3PlatSDK share (nv3_plat_sdk.cpp: envelope, account and
// orders; nv3_plat_sdk_dishes.cpp: dishes and pictures). Internal to nv_cloud.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "foundation/text.h"
#include "records/obj_helper.h"
#include "records/syn_data.h"

namespace nv::nv3sdk_detail {

inline std::string SynWmId() {
  return GSyn ? GSyn->WmId() : std::string();
}
inline std::string SynBranchNo() {
  return GSyn ? GSyn->BranchNo() : std::string();
}
inline std::string SynSoftId() {
  return GSyn ? GSyn->SoftId() : std::string();
}

inline std::string Quoted(const std::string& aText) {
  return nlohmann::json(aText).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A compact JSON object written member by member in the order of the calls.
class TJsonObj {
 public:
  TJsonObj& Str(const char* aName, const std::string& aValue) { return Raw(aName, Quoted(aValue)); }
  TJsonObj& Num(const char* aName, int64_t aValue) { return Raw(aName, std::to_string(aValue)); }
  TJsonObj& Raw(const char* aName, const std::string& aRaw) {
    if (!FText.empty()) FText += ',';
    FText += Quoted(aName) + ":" + aRaw;
    return *this;
  }
  std::string Text() const { return "{" + FText + "}"; }

 private:
  std::string FText;
};

inline std::string PlatText(int aPlatId) {
  return std::to_string(aPlatId);
}

// Payload text to list: empty (or null) and "[]" give an empty list and true.
template <typename TList, typename TConvert>
bool PayloadToList(const std::string& aPayload, TList& aList, TConvert aConvert, std::string& aResult) {
  aList.clear();
  std::string t = Trim(aPayload);
  if (t.empty() || t == "[]" || SameText(t, "null")) return true;
  try {
    // A text the reader refuses is read in its mended form (see RepairJsonText); a structure that
    // is broken stays an error.
    TJSONValue arr = TJSONValue::parse(t, nullptr, false);
    if (arr.is_discarded()) arr = TJSONValue::parse(RepairJsonText(t));
    if (!arr.is_array()) {
      aResult = "返回数据不是数组";
      return false;
    }
    return aConvert(arr);
  } catch (const std::exception& e) {
    aResult = std::string("解析返回数据出错：") + e.what();
    return false;
  }
}

}  // namespace nv::nv3sdk_detail
