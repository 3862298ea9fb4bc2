#include "cloud/nv3_plat_sdk.h"

#include <chrono>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "cloud/nv_net.h"
#include "foundation/nv_const.h"
#include "foundation/nv_lib.h"
#include "foundation/text.h"
#include "records/syn_data.h"

namespace nv {

namespace {

constexpr const char* kClassName = "TNV3PlatSDK";
constexpr const char* kNoBranchInit = "机构编号不能为空(请初始化)";
constexpr const char* kNoBranch = "机构编号不能为空";
constexpr const char* kNoOrderId = "订单号不能为空";
constexpr const char* kNoShopNo = "门店编号不能为空";

std::string SynWmId() {
  return GSyn ? GSyn->WmId() : std::string();
}
std::string SynBranchNo() {
  return GSyn ? GSyn->BranchNo() : std::string();
}
std::string SynBranchName() {
  return GSyn ? GSyn->BranchName() : std::string();
}
std::string SynPosNo() {
  return GSyn ? GSyn->PosNo() : std::string();
}
std::string SynSoftId() {
  return GSyn ? GSyn->SoftId() : std::string();
}

int64_t TickMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string Quoted(const std::string& aText) {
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

bool IsDecimalDigits(const std::string& aText) {
  if (aText.empty() || (aText.size() > 1 && aText[0] == '0')) return aText == "0";
  for (char c : aText)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string PlatText(int aPlatId) {
  return std::to_string(aPlatId);
}

std::string PayloadText(const TSDKRespond& aRespond) {
  if (!aRespond.oResult) return std::string();
  return aRespond.oResult->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Payload text to list: empty (or null) and "[]" give an empty list and true.
template <typename TList, typename TConvert>
bool PayloadToList(const std::string& aPayload, TList& aList, TConvert aConvert, std::string& aResult) {
  aList.clear();
  std::string t = Trim(aPayload);
  if (t.empty() || t == "[]" || SameText(t, "null")) return true;
  try {
    TJSONValue arr = TJSONValue::parse(t);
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

// The same for a payload read straight from its answer.
template <typename TList, typename TConvert>
bool RespondToList(const TSDKRespond& aRespond, TList& aList, TConvert aConvert, std::string& aResult) {
  aList.clear();
  if (!aRespond.oResult || aRespond.oResult.IsNull()) return true;
  if (!aRespond.oResult.IsArray()) {
    aResult = "返回数据不是数组";
    return false;
  }
  return aConvert(aRespond.oResult);
}

}  // namespace

TNV3PlatSDK::TNV3PlatSDK() : TNV3PlatSDK(TServiceConfig::Load()) {}

TNV3PlatSDK::TNV3PlatSDK(const TServiceConfig& aConfig) : FConfig(aConfig) {
  FPlatformId = 1;
  FAppId = FConfig.DeveloperId;
  FAppKey = FConfig.DeveloperSignKey;
  FOpener = [](const std::string& aUrl) { return TnvLib::OpenUrl(aUrl); };
}

void TNV3PlatSDK::SetUrlOpener(std::function<bool(const std::string&)> aOpener) {
  if (aOpener)
    FOpener = std::move(aOpener);
  else
    FOpener = [](const std::string& aUrl) { return TnvLib::OpenUrl(aUrl); };
}

void TNV3PlatSDK::Log(const std::string& aText) {
  TnvLib::Log(aText);
}

// --- envelope ---

std::string TNV3PlatSDK::ShopKey() {
  return SynWmId() + "_" + SynBranchNo();
}

std::string TNV3PlatSDK::LocalErrorAnswer(const std::string& aMsg) {
  return "{\"oResult\":null,\"bResult\":false,\"errMsg\":" + Quoted(aMsg) + ",\"sErrCode\":null}";
}

std::string TNV3PlatSDK::BuildForm(const std::string& aAction, const std::string& aJSONParam) {
  return "json=" + TnvLib::ToBase64(aJSONParam) + "\r\naction=" + aAction + "\r\nmd5=" + "\r\nkey=";
}

bool TNV3PlatSDK::waimai_request(const std::string& aAction, const std::string& aJSONParam, std::string& aRespond) {
  if (Trim(SynBranchNo()).empty() && !SameText(aAction, "getsysparameter")) {
    aRespond = LocalErrorAnswer(kNoBranchInit);
    return false;
  }
  std::string form = BuildForm(aAction, aJSONParam);
  int64_t start = TickMs();
  if (GConfig.IsDebug)
    Log(std::string("[") + kClassName + "][" + std::to_string(start) + "]提交 -> " + FConfig.ServiceUrl +
        ", params:" + Utf16Copy(MaskFormForLog(form, aAction), 0, 255));
  std::string answer;
  int rc = TNvNet::Post(FConfig.ServiceUrl, form, true, answer);
  if (GConfig.IsDebug) {
    int64_t now = TickMs();
    Log(std::string("[") + kClassName + "][" + std::to_string(now) + "]返回 [" + std::to_string(now - start) +
        "ms] <- " + MaskAnswerForLog(answer));
  }
  if (rc != 1) {
    aRespond = LocalErrorAnswer(answer);
    return false;
  }
  aRespond = answer;
  return LowerCase(answer).find("\"bresult\":true") != std::string::npos;
}

bool TNV3PlatSDK::Fail(const std::string& aMsg, TPattern aPattern, std::string& aResult) {
  aResult = aPattern == TPattern::Raw ? LocalErrorAnswer(aMsg) : aMsg;
  return false;
}

bool TNV3PlatSDK::CheckBranch(TPattern aPattern, std::string& aResult) {
  if (!Trim(SynBranchNo()).empty()) return true;
  return Fail(kNoBranch, aPattern, aResult);
}

bool TNV3PlatSDK::CheckBranchAndId(const std::string& aOrderId, TPattern aPattern, std::string& aResult) {
  if (!CheckBranch(aPattern, aResult)) return false;
  if (!Trim(aOrderId).empty()) return true;
  return Fail(kNoOrderId, aPattern, aResult);
}

bool TNV3PlatSDK::Call(const std::string& aAction, const std::string& aJSON, TPattern aPattern, std::string& aResult) {
  std::string answer;
  bool flag = waimai_request(aAction, aJSON, answer);
  if (aPattern == TPattern::Raw) {
    aResult = answer;
    return flag;
  }
  TSDKRespond r = TSDKRespondHelper::JSONToRespond(answer);
  if (aPattern == TPattern::Payload && r.bResult)
    aResult = PayloadText(r);
  else
    aResult = r.errMsg;
  return r.bResult;
}

// --- account and shop ---

bool TNV3PlatSDK::waimai_getepoiinfo(int aPlatId, std::string& aResult) {
  TJsonObj j;
  if (aPlatId != 0)
    j.Str("takeawayType", PlatText(aPlatId))
        .Str("wmid", SynWmId())
        .Str("branch_no", SynBranchNo())
        .Str("ePoiId", ShopKey());
  else
    j.Str("takeawayType", "").Str("wmid", SynWmId()).Str("branch_no", "").Str("ePoiId", "");
  return Call("getsysparameter", j.Text(), TPattern::Raw, aResult);
}

bool TNV3PlatSDK::waimai_getepoiinfo(int aPlatId, TShopInfoList& aShopList, std::string& aErro) {
  std::string answer;
  waimai_getepoiinfo(aPlatId, answer);
  TSDKRespond r = TSDKRespondHelper::JSONToRespond(answer);
  aErro = r.errMsg;
  if (r.bResult && r.oResult) return TShopInfoHelper::JSONToShopList(FPlatformId, r.oResult, aShopList);
  if (!r.bResult && aPlatId == 2 && aErro.find("token") != std::string::npos) {
    std::string refresh;
    if (!waimai_elme_refreshtoken(refresh)) aErro += "，刷新饿了么TOKEN失败：" + refresh;
  }
  return r.bResult;
}

bool TNV3PlatSDK::waimai_openpoi(int aPlatId, bool aIsOpen, std::string& aResult) {
  if (!CheckBranch(TPattern::Status, aResult)) return false;
  TJsonObj j;
  j.Str("takeawayType", PlatText(aPlatId)).Str("ePoiId", ShopKey()).Str("isOpen", aIsOpen ? "1" : "0");
  return Call("openpoi", j.Text(), TPattern::Status, aResult);
}

bool TNV3PlatSDK::waimai_heart(int aPlatId, std::string& aResult) {
  TJsonObj j;
  j.Str("ePoiId", ShopKey()).Str("posId", SynPosNo());
  return Call("selheart", j.Text(), TPattern::Status, aResult);
}

bool TNV3PlatSDK::waimai_querypoiinfo(std::string& aResult) {
  if (!CheckBranch(TPattern::Raw, aResult)) return false;
  TJsonObj j;
  j.Str("ePoiId", ShopKey());
  return Call("querypoiinfo", j.Text(), TPattern::Raw, aResult);
}

bool TNV3PlatSDK::comm_register() {
  return FOpener(FConfig.RegisterPageHost + "/ziruzhu?developerId=" + FAppId);
}

bool TNV3PlatSDK::comm_shop_bind(std::string& aResult) {
  if (Trim(SynBranchNo()).empty()) {
    aResult = kNoShopNo;
    return false;
  }
  // The shop name goes into the query as it stands; the URL reaches the browser as one argument.
  std::string url = FConfig.BindPageHost + "/MeiTuanStoremap.aspx?developerId=" + FAppId + "&businessId=2" +
                    "&ePoiId=" + ShopKey() + "&signKey=" + FAppKey + "&ePoiName=" + SynBranchName();
  if (!FOpener(url)) {
    aResult = "打开浏览器失败";
    return false;
  }
  aResult.clear();
  return true;
}

bool TNV3PlatSDK::comm_shop_unbind(std::string& aResult) {
  if (Trim(SynBranchNo()).empty()) {
    aResult = kNoShopNo;
    return false;
  }
  std::string url = FConfig.BindPageHost + "/MeiTuanReleasebinding.aspx?businessId=2" + "&ePoiId=" + ShopKey() +
                    "&signKey=" + FAppKey;
  if (!FOpener(url)) {
    aResult = "打开浏览器失败";
    return false;
  }
  aResult.clear();
  return true;
}

// --- orders ---

bool TNV3PlatSDK::ChangePull(const std::string& aAction, int aPlatId, int64_t aChangValue, std::string& aResult,
                             std::string& aRetChange, TSDKRespond* aRespond) {
  aRetChange = std::to_string(aChangValue);
  if (!CheckBranch(TPattern::Payload, aResult)) return false;
  TJsonObj j;
  j.Str("takeawayType", PlatText(aPlatId)).Str("ePoiId", ShopKey()).Num("changeValue", aChangValue);
  std::string answer;
  waimai_request(aAction, j.Text(), answer);
  TSDKRespond r = TSDKRespondHelper::JSONToRespond(answer);
  if (r.bResult) {
    aRetChange = r.sErrCode;
    // The list forms read the records from the answer itself and take the payload as it came,
    // so its document is never built.
    aResult = aRespond ? r.oResult.Text() : PayloadText(r);
  } else {
    aResult = r.errMsg;
  }
  const bool ok = r.bResult;
  if (aRespond) *aRespond = std::move(r);
  return ok;
}

bool TNV3PlatSDK::waimai_getorderinfobychg(int aPlatId, int64_t aChangValue, std::string& aResult,
                                           std::string& aRetChange) {
  return ChangePull("getorderinfobychg", aPlatId, aChangValue, aResult, aRetChange);
}

bool TNV3PlatSDK::waimai_getorderinfobychg(int aPlatId, int64_t aChangValue, std::string& aResult,
                                           std::string& aRetChange, TOrderList& aOrderList) {
  TSDKRespond r;
  if (!ChangePull("getorderinfobychg", aPlatId, aChangValue, aResult, aRetChange, &r)) return false;
  return RespondToList(
      r, aOrderList, [&](const TRespondResult& a) { return TOrderHelper::JSONToOrderList(FPlatformId, a, aOrderList); },
      aResult);
}

bool TNV3PlatSDK::waimai_getrefundorderbychg(int aPlatId, int64_t aChangValue, std::string& aResult,
                                             std::string& aRetChange) {
  return ChangePull("getrefundorderbychg", aPlatId, aChangValue, aResult, aRetChange);
}

bool TNV3PlatSDK::waimai_getrefundorderbychg(int aPlatId, int64_t aChangValue, std::string& aResult,
                                             std::string& aRetChange, TRefundOrderList& aOrderList) {
  TSDKRespond r;
  if (!ChangePull("getrefundorderbychg", aPlatId, aChangValue, aResult, aRetChange, &r)) return false;
  return RespondToList(
      r, aOrderList,
      [&](const TRespondResult& a) { return TRefundOrderHelper::JSONToRefundOrderList(FPlatformId, a, aOrderList); },
      aResult);
}

bool TNV3PlatSDK::waimai_getorderinfo(const std::string& aStatius, const std::string& aRefundType,
                                      const std::string& aIsCompleted, std::string& aResult) {
  if (!CheckBranch(TPattern::Payload, aResult)) return false;
  TJsonObj j;
  j.Str("ePoiId", ShopKey()).Str("statius", aStatius).Str("refundType", aRefundType).Str("isCompleted", aIsCompleted);
  return Call("getorderinfo", j.Text(), TPattern::Payload, aResult);
}

bool TNV3PlatSDK::waimai_getorderinfo(const std::string& aStatius, const std::string& aRefundType,
                                      const std::string& aIsCompleted, std::string& aResult, TOrderList& aOrderList) {
  if (!waimai_getorderinfo(aStatius, aRefundType, aIsCompleted, aResult)) return false;
  return PayloadToList(
      aResult, aOrderList,
      [&](const TJSONValue& a) { return TOrderHelper::JSONToOrderList(FPlatformId, a, aOrderList); }, aResult);
}

bool TNV3PlatSDK::waimai_orderquery(const std::string& aOrderId, std::string& aResult) {
  if (!CheckBranch(TPattern::Payload, aResult)) return false;
  // The id goes out as a bare number; an id that is not one is sent as a string rather than
  // breaking the JSON.
  std::string id = Trim(aOrderId);
  TJsonObj j;
  j.Str("ePoiId", ShopKey());
  if (IsDecimalDigits(id))
    j.Raw("orderId", id);
  else
    j.Str("orderId", id);
  return Call("orderquery", j.Text(), TPattern::Payload, aResult);
}

bool TNV3PlatSDK::waimai_getorderstatus(const std::string& aStatius, const std::string& aOrderId,
                                        const std::string& aIsCompleted, std::string& aResult) {
  if (!CheckBranchAndId(aOrderId, TPattern::Payload, aResult)) return false;
  TJsonObj j;
  j.Str("ePoiId", ShopKey()).Str("statius", aStatius).Str("orderId", aOrderId).Str("isCompleted", aIsCompleted);
  return Call("getorderstatus", j.Text(), TPattern::Payload, aResult);
}

bool TNV3PlatSDK::waimai_ordercompletedstatus(int aPlatId, const std::string& aOrderId, const std::string& aIsCompleted,
                                              std::string& aResult) {
  if (!CheckBranchAndId(aOrderId, TPattern::Payload, aResult)) return false;
  TJsonObj j;
  j.Str("takeawayType", PlatText(aPlatId))
      .Str("ePoiId", ShopKey())
      .Str("orderId", aOrderId)
      .Str("isCompleted", aIsCompleted);
  return Call("ordercompletedstatus", j.Text(), TPattern::Payload, aResult);
}

bool TNV3PlatSDK::waimai_orderconfirm(int aPlatId, const std::string& aOrderId, std::string& aResult) {
  if (!CheckBranchAndId(aOrderId, TPattern::Status, aResult)) return false;
  TJsonObj j;
  j.Str("takeawayType", PlatText(aPlatId)).Str("ePoiId", ShopKey()).Str("orderId", aOrderId);
  return Call("orderconfirm", j.Text(), TPattern::Status, aResult);
}

bool TNV3PlatSDK::waimai_ordercancel(int aPlatId, const std::string& aOrderId, const std::string& reason,
                                     const std::string& reasonCode, std::string& aResult) {
  if (!CheckBranchAndId(aOrderId, TPattern::Status, aResult)) return false;
  TJsonObj j;
  j.Str("takeawayType", PlatText(aPlatId))
      .Str("ePoiId", ShopKey())
      .Str("orderId", aOrderId)
      .Str("reason", reason)
      .Str("reasonCode", reasonCode);
  return Call("ordercancel", j.Text(), TPattern::Status, aResult);
}

bool TNV3PlatSDK::waimai_orderdelivering(int aPlatId, const std::string& aOrderId, const std::string& courierName,
                                         const std::string& courierPhone, std::string& aResult) {
  if (!CheckBranchAndId(aOrderId, TPattern::Status, aResult)) return false;
  TJsonObj j;
  j.Str("takeawayType", PlatText(aPlatId))
      .Str("ePoiId", ShopKey())
      .Str("orderId", aOrderId)
      .Str("courierName", courierName)
      .Str("courierPhone", courierPhone);
  return Call("orderdelivering", j.Text(), TPattern::Status, aResult);
}

bool TNV3PlatSDK::waimai_orderserved(int aPlatId, const std::string& aOrderId, std::string& aResult) {
  if (!CheckBranchAndId(aOrderId, TPattern::Status, aResult)) return false;
  TJsonObj j;
  j.Str("takeawayType", PlatText(aPlatId)).Str("ePoiId", ShopKey()).Str("orderId", aOrderId);
  return Call("orderserved", j.Text(), TPattern::Status, aResult);
}

bool TNV3PlatSDK::waimai_agreerefund(int aPlatId, const std::string& aOrderId, std::string& aResult) {
  if (!CheckBranchAndId(aOrderId, TPattern::Status, aResult)) return false;
  TJsonObj j;
  j.Str("takeawayType", PlatText(aPlatId)).Str("ePoiId", ShopKey()).Str("orderId", aOrderId).Str("reason", "同意");
  return Call("agreerefund", j.Text(), TPattern::Status, aResult);
}

bool TNV3PlatSDK::waimai_rejectrefund(int aPlatId, const std::string& aOrderId, std::string& aResult) {
  if (!CheckBranchAndId(aOrderId, TPattern::Status, aResult)) return false;
  TJsonObj j;
  j.Str("takeawayType", PlatText(aPlatId)).Str("ePoiId", ShopKey()).Str("orderId", aOrderId).Str("reason", "拒绝");
  return Call("rejectrefund", j.Text(), TPattern::Status, aResult);
}

bool TNV3PlatSDK::waimai_elme_refreshtoken(std::string& aResult) {
  if (!CheckBranch(TPattern::Status, aResult)) return false;
  TJsonObj j;
  j.Str("ePoiId", ShopKey());
  return Call("refreshtoken", j.Text(), TPattern::Status, aResult);
}

// --- dishes ---

bool TNV3PlatSDK::waimai_downloaddishes(int aPlatId, std::string& aResult) {
  if (!CheckBranch(TPattern::Payload, aResult)) return false;
  TJsonObj j;
  j.Str("ePoiId", ShopKey());
  return Call("querybaselist", j.Text(), TPattern::Payload, aResult);
}

bool TNV3PlatSDK::waimai_downloaddishes(int aPlatId, TItemList& aItemList, std::string& aResult) {
  if (!waimai_downloaddishes(aPlatId, aResult)) return false;
  std::string softId = SynSoftId(), branchNo = SynBranchNo();
  return PayloadToList(
      aResult, aItemList,
      [&](const TJSONValue& a) { return TItemHelper::JSONToItemList(FPlatformId, softId, branchNo, a, aItemList); },
      aResult);
}

std::string TNV3PlatSDK::ItemElement(const TItem& aItem) {
  std::string wmid = SynWmId(), branch = SynBranchNo();
  TJsonObj j;
  j.Str("wmid", wmid)
      .Str("branch_no", branch)
      .Str("EpoiId", wmid + "_" + branch)
      .Str("is_valid", "1")
      .Str("EDishCode", aItem.item_no)
      .Str("dishId", aItem.item_plat_no)
      .Str("dishSkuId", aItem.item_plat_no)
      .Str("category_no", aItem.cls_no)
      .Str("dishName", aItem.item_name)
      .Str("unit", aItem.item_unit)
      .Raw("price", FormatFloat("#0.00", aItem.item_price))
      .Str("spec", aItem.item_spec)
      .Num("boxNum", aItem.box_num)
      .Str("boxPrice", FormatFloat("#0.00", aItem.box_price))
      .Str("description", aItem.remark)
      .Num("isSoldout", aItem.is_soldout)
      .Num("minOrderCount", aItem.min_order)
      .Num("sequence", aItem.item_sort);
  return j.Text();
}

std::string TNV3PlatSDK::ClsElement(const TItemCls& aCls) {
  std::string wmid = SynWmId(), branch = SynBranchNo();
  TJsonObj j;
  j.Str("wmid", wmid)
      .Str("branch_no", branch)
      .Str("ePoiId", wmid + "_" + branch)
      .Str("category_no", aCls.cls_no)
      .Str("categoryName", aCls.cls_Name)
      .Str("parent_no", "0")
      .Num("cls_sort", aCls.cls_sort)
      .Str("cls_disp", aCls.cls_disp);
  return j.Text();
}

std::string TNV3PlatSDK::PicElement(int aPlatId, const TItemPic& aPic) {
  std::string wmid = SynWmId(), branch = SynBranchNo();
  std::string picId = aPlatId == 1 ? aPic.pic_id1 : aPic.pic_id2;
  if (picId.empty()) picId = aPic.pic_id;
  TJsonObj j;
  j.Str("wmid", wmid)
      .Str("branch_no", branch)
      .Str("ePoiId", wmid + "_" + branch)
      .Str("EDishCode", aPic.item_no)
      .Str("imageName", aPic.pic_name)
      .Str("picture_id", picId)
      .Num("pic_sort", aPic.pic_sort)
      .Str("pic_path", TNvNet::UrlEncode(aPic.pic_uri))
      .Str("last_date", FormatDateTime("yyyy-MM-dd hh:nn:ss", aPic.modify_date))
      .Num("last_change", aPic.last_change);
  return j.Text();
}

bool TNV3PlatSDK::waimai_uploaddishes(int aPlatId, const std::string& aItemList, const std::string& aPicList,
                                      const std::string& aClsList, std::string& aResult) {
  if (!CheckBranch(TPattern::Status, aResult)) return false;
  TJsonObj j;
  j.Str("takeawayType", PlatText(aPlatId))
      .Str("ePoiId", ShopKey())
      .Raw("itemList", "[" + aItemList + "]")
      .Raw("picList", "[" + aPicList + "]")
      .Raw("clsList", "[" + aClsList + "]");
  // The service reads the menu in the shops' ANSI code page: what it cannot hold becomes "?".
  std::string json = AnsiToUtf8(Utf8ToAnsi(j.Text()));
  Log("uploaddishes->" + json);
  return Call("uploaddishes", json, TPattern::Status, aResult);
}

bool TNV3PlatSDK::waimai_uploaddishes(int aPlatId, const TItemList* aItemList, const TItemPicList* aPicList,
                                      const TItemClsList* aClsList, std::string& aResult) {
  if (!aItemList) {
    aResult = "菜品信息列表不能为空";
    return false;
  }
  if (aItemList->empty()) {
    aResult = "无待传菜品信息";
    return true;
  }
  if (!aClsList) {
    aResult = "菜品分类信息不能为空";
    return false;
  }
  if (aClsList->empty()) {
    aResult = "菜品分类不能为空";
    return false;
  }
  auto join = [](auto& aList, auto aElement) {
    std::string out;
    for (const auto& rec : aList) {
      if (!out.empty()) out += ',';
      out += aElement(*rec);
    }
    return out;
  };
  std::string items = join(*aItemList, [](const TItem& r) { return ItemElement(r); });
  std::string cls = join(*aClsList, [](const TItemCls& r) { return ClsElement(r); });
  std::string pics;
  if (aPicList && !aPicList->empty()) {
    pics = join(*aPicList, [aPlatId](const TItemPic& r) { return PicElement(aPlatId, r); });
    Log("平台[" + PlatText(aPlatId) + "]菜品图片：" + pics);
  }
  if (items.empty() && cls.empty() && pics.empty()) {
    aResult = "菜品类别图片都为空";
    return true;
  }
  return waimai_uploaddishes(aPlatId, items, pics, cls, aResult);
}

std::string TNV3PlatSDK::PinyinInitials(const std::string& aName) {
  struct TBound {
    int code;
    char letter;
  };
  static const TBound kBounds[] = {{0xB0A1, 'A'}, {0xB0C5, 'B'}, {0xB2C1, 'C'}, {0xB4EE, 'D'}, {0xB6EA, 'E'},
                                   {0xB7A2, 'F'}, {0xB8C1, 'G'}, {0xB9FE, 'H'}, {0xBBF7, 'J'}, {0xBFA6, 'K'},
                                   {0xC0AC, 'L'}, {0xC2E8, 'M'}, {0xC4C3, 'N'}, {0xC5B6, 'O'}, {0xC5BE, 'P'},
                                   {0xC6DA, 'Q'}, {0xC8BB, 'R'}, {0xC8F6, 'S'}, {0xCBFA, 'T'}, {0xCDDA, 'W'},
                                   {0xCEF4, 'X'}, {0xD1B9, 'Y'}, {0xD4D1, 'Z'}};
  std::string ansi = Utf8ToAnsi(aName);
  std::string out;
  for (size_t i = 0; i < ansi.size(); ++i) {
    auto lead = static_cast<unsigned char>(ansi[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      continue;
    }
    if (i + 1 >= ansi.size()) break;
    int code = (lead << 8) | static_cast<unsigned char>(ansi[++i]);
    if (lead < 0xB0 || lead > 0xD7) continue;
    if (code == 0xB2CE) {
      out += 'S';
      continue;
    }
    char letter = 0;
    for (const auto& b : kBounds)
      if (code >= b.code) letter = b.letter;
    if (letter) out += letter;
  }
  return out;
}

bool TNV3PlatSDK::waimai_uploadimg(int aPlatId, const std::string& aImgFile, std::string& aResult) {
  namespace fs = std::filesystem;
  std::string file = Trim(aImgFile);
  if (file.empty()) return Fail("图片文件不能为空", TPattern::Status, aResult);
  std::error_code ec;
  if (!fs::is_regular_file(fs::path(file), ec)) return Fail("图片文件不存在", TPattern::Status, aResult);
  fs::path path = fs::path(file);
  std::string name = path.filename().string();
  std::string imageName, bytes = "[]", erro;
  if (aPlatId == 1) {
    imageName = PinyinInitials(name);
    std::string list;
    for (int i = 0; i < 2 && list.empty(); ++i) list = TnvLib::GetImgBytes(file);
    if (list.empty()) erro = "无法读取图片数据";
    bytes = "[" + list + "]";
  } else if (aPlatId == 2) {
    for (int i = 0; i < 3 && imageName.empty(); ++i) {
      try {
        imageName = TnvLib::GetImgBase64(file, 480, 0);
        erro.clear();
      } catch (const std::exception& e) {
        erro = e.what();
      }
    }
    if (imageName.empty() && erro.empty()) erro = "编码结果为空";
  } else {
    return Fail("平台不支持", TPattern::Status, aResult);
  }
  if (!erro.empty()) return Fail("图片" + name + "转换出错，可能格式有误：" + erro, TPattern::Status, aResult);

  TJsonObj j;
  j.Str("takeawayType", PlatText(aPlatId))
      .Str("ePoiId", ShopKey())
      .Str("imageName", imageName)
      .Str("filePath", TNvNet::UrlEncode(path.parent_path().string()))
      .Raw("file", bytes);
  std::string answer;
  waimai_request("uploadimg", j.Text(), answer);
  TSDKRespond r = TSDKRespondHelper::JSONToRespond(answer);
  aResult = r.errMsg;
  if (r.bResult && r.oResult) {
    if (r.oResult->is_structured()) {
      aResult = "上传图片成功，但是获取返回图片ID出错：返回的不是图片ID";
      TnvLib::Log(aResult);
      return false;
    }
    aResult = TObjHelper::GetJSONValue(r.oResult);
  }
  return r.bResult;
}

bool TNV3PlatSDK::waimai_uploadimg(int aPlatId, TItemPicList& aPicList, std::string& aResult) {
  for (auto& pic : aPicList) {
    std::string file = pic->pic_name;
    if (file.find('/') == std::string::npos && !pic->pic_path.empty()) {
      std::string folder = pic->pic_path;
      if (!EndsWith(folder, "/")) folder += "/";
      file = folder + file;
    }
    if (!waimai_uploadimg(aPlatId, file, aResult)) return false;
    pic->pic_id = aResult;
    if (aPlatId == 1) pic->pic_id1 = aResult;
    if (aPlatId == 2) pic->pic_id2 = aResult;
  }
  return true;
}

bool TNV3PlatSDK::waimai_cleardishes(int aPlatId, std::string& aResult) {
  aResult = "接口不再做支持";
  return false;
}

bool TNV3PlatSDK::waimai_uploaddishmapping(int aPlatId, std::string& aResult) {
  if (!CheckBranch(TPattern::Payload, aResult)) return false;
  TJsonObj j;
  j.Str("ePoiId", ShopKey());
  return Call("uploaddishmapping", j.Text(), TPattern::Payload, aResult);
}

bool TNV3PlatSDK::waimai_uploaddishestomt(int aPlatId, std::string& aResult) {
  if (!CheckBranch(TPattern::Payload, aResult)) return false;
  TJsonObj j;
  j.Str("takeawayType", PlatText(aPlatId)).Str("ePoiId", ShopKey());
  if (Call("uploaddishestowm", j.Text(), TPattern::Payload, aResult)) return true;
  TnvLib::Log("上传商品到平台失败：" + aResult, true);
  static const std::string kMarker = "商品更新,存在异常:";
  auto p = aResult.find(kMarker);
  if (aPlatId != 1 || p == std::string::npos) return false;
  std::string rest = ReplaceAll(aResult.substr(p + kMarker.size()), "\\", "");
  try {
    TJSONValue doc = TJSONValue::parse("{\"errolist\":" + rest + "}");
    std::string list;
    for (const auto& e : doc.at("errolist")) {
      if (!e.is_object()) continue;
      if (!list.empty()) list += ',';
      list += TObjHelper::GetStr(e, "app_food_code") + TObjHelper::GetStr(e, "error_msg");
    }
    if (!list.empty()) aResult = list;
  } catch (...) {
    // An unreadable error list leaves the service message as it is.
  }
  return false;
}

}  // namespace nv
