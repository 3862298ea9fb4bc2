/*
 * Talks to the platform service for account, shop and order actions. Each action builds a JSON
 * object with TJsonObj, usually keyed to the shop by ShopKey. It then goes through Call or
 * ChangePull to waimai_request, which base64-wraps the JSON into a form, posts it, and reports
 * success only when the answer text holds a true bResult. Call shapes the result by TPattern: Raw
 * keeps the whole answer, Payload keeps the oResult text, and Status keeps only the error message.
 * List overloads run a string form first, then convert the payload into records. Bind and register
 * pages open in a browser through a replaceable opener.
 */
#include "cloud/nv3_plat_sdk.h"

#include <chrono>

#include <nlohmann/json.hpp>

#include "cloud/nv3_plat_sdk_internal.h"
#include "cloud/nv_net.h"
#include "foundation/nv_const.h"
#include "foundation/nv_lib.h"
#include "foundation/text.h"
#include "records/syn_data.h"

namespace nv {

using nv3sdk_detail::PayloadToList;
using nv3sdk_detail::PlatText;
using nv3sdk_detail::Quoted;
using nv3sdk_detail::SynBranchNo;
using nv3sdk_detail::SynWmId;
using nv3sdk_detail::TJsonObj;

namespace {

// Tag at the start of every debug log line written by waimai_request.
constexpr const char* kClassName = "TNV3PlatSDK";
// Answer text when waimai_request finds no branch number. The next three are returned by the check
// helpers and the bind pages.
constexpr const char* kNoBranchInit = "机构编号不能为空(请初始化)";
constexpr const char* kNoBranch = "机构编号不能为空";
constexpr const char* kNoOrderId = "订单号不能为空";
constexpr const char* kNoShopNo = "门店编号不能为空";

// Empty when GSyn is not set, instead of dereferencing null.
std::string SynBranchName() {
  return GSyn ? GSyn->BranchName() : std::string();
}
std::string SynPosNo() {
  return GSyn ? GSyn->PosNo() : std::string();
}

// Steady-clock milliseconds have no wall-clock origin. Only the difference between two readings
// means anything, and that is how the debug log uses them.
int64_t TickMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Accepts "0" or digits with no leading zero. "123" passes; "0123" fails at the first test because
// it is not "0"; "" fails the same way; "12a" fails in the loop.
bool IsDecimalDigits(const std::string& aText) {
  if (aText.empty() || (aText.size() > 1 && aText[0] == '0')) return aText == "0";
  for (char c : aText)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string PayloadText(const TSDKRespond& aRespond) {
  if (!aRespond.oResult) return std::string();
  // Compact output (indent -1). Invalid UTF-8 is replaced instead of throwing, so a bad byte in a
  // payload still yields text.
  return aRespond.oResult->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// PayloadToList for a payload read straight from its answer.
template <typename TList, typename TConvert>
bool RespondToList(const TSDKRespond& aRespond, TList& aList, TConvert aConvert, std::string& aResult) {
  // The list is cleared first, so a non-array payload leaves it empty. A missing or null payload
  // counts as success with no records.
  aList.clear();
  if (!aRespond.oResult || aRespond.oResult.IsNull()) return true;
  if (!aRespond.oResult.IsArray()) {
    aResult = "返回数据不是数组";
    return false;
  }
  return aConvert(aRespond.oResult);
}

}  // namespace

// Delegates to the other constructor with the configuration from TServiceConfig::Load.
TNV3PlatSDK::TNV3PlatSDK() : TNV3PlatSDK(TServiceConfig::Load()) {}

// Platform id 1. The app id and key come from the configured developer id and sign key, so the
// bind URLs below carry them.
TNV3PlatSDK::TNV3PlatSDK(const TServiceConfig& aConfig) : FConfig(aConfig) {
  FPlatformId = 1;
  FAppId = FConfig.DeveloperId;
  FAppKey = FConfig.DeveloperSignKey;
  FOpener = [](const std::string& aUrl) { return TnvLib::OpenUrl(aUrl); };
}

void TNV3PlatSDK::SetUrlOpener(std::function<bool(const std::string&)> aOpener) {
  // An empty function restores the default, so FOpener never stays empty; comm_register and the
  // bind pages call it without checking.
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
  // With wmid "wm1" and branch "0001" this gives "wm1_0001", which most actions send as ePoiId.
  return SynWmId() + "_" + SynBranchNo();
}

std::string TNV3PlatSDK::LocalErrorAnswer(const std::string& aMsg) {
  // Has the same shape as a service answer, with bResult false, so Call and ChangePull parse local
  // failures exactly like remote ones.
  return "{\"oResult\":null,\"bResult\":false,\"errMsg\":" + Quoted(aMsg) + ",\"sErrCode\":null}";
}

std::string TNV3PlatSDK::BuildForm(const std::string& aAction, const std::string& aJSONParam) {
  // CRLF-separated name=value lines with md5 and key left empty; only the JSON is base64-encoded.
  return "json=" + TnvLib::ToBase64(aJSONParam) + "\r\naction=" + aAction + "\r\nmd5=" + "\r\nkey=";
}

bool TNV3PlatSDK::waimai_request(const std::string& aAction, const std::string& aJSONParam, std::string& aRespond) {
  // getsysparameter, sent by waimai_getepoiinfo, is the only action allowed before a branch number
  // exists; the name is compared case-insensitively.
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
  // Any code but 1 is a failed post. Whatever Post left in the answer becomes the errMsg of a
  // local error answer, so callers still get parseable JSON.
  if (rc != 1) {
    aRespond = LocalErrorAnswer(answer);
    return false;
  }
  aRespond = answer;
  // The flag comes from a lowercase search of the raw text, not from a parsed document. Call and
  // ChangePull parse the answer again when they need more than this flag.
  return LowerCase(answer).find("\"bresult\":true") != std::string::npos;
}

bool TNV3PlatSDK::Fail(const std::string& aMsg, TPattern aPattern, std::string& aResult) {
  // Raw callers get a full JSON answer; Status and Payload callers get the bare message.
  aResult = aPattern == TPattern::Raw ? LocalErrorAnswer(aMsg) : aMsg;
  return false;
}

bool TNV3PlatSDK::CheckBranch(TPattern aPattern, std::string& aResult) {
  // A branch number made only of spaces counts as missing.
  if (!Trim(SynBranchNo()).empty()) return true;
  return Fail(kNoBranch, aPattern, aResult);
}

bool TNV3PlatSDK::CheckBranchAndId(const std::string& aOrderId, TPattern aPattern, std::string& aResult) {
  if (!CheckBranch(aPattern, aResult)) return false;
  if (!Trim(aOrderId).empty()) return true;
  return Fail(kNoOrderId, aPattern, aResult);
}

// Raw returns waimai_request's flag with the unparsed text. The other patterns parse the answer
// and return its bResult, so a local error answer yields false plus its message.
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
  // A non-zero platform asks about this shop. With 0 the takeaway type, branch and ePoiId go out
  // empty, making the request account-wide.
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
  // The return value is ignored; the outcome comes from parsing the answer, where a local failure
  // also reads bResult false.
  waimai_getepoiinfo(aPlatId, answer);
  TSDKRespond r = TSDKRespondHelper::JSONToRespond(answer);
  aErro = r.errMsg;
  if (r.bResult && r.oResult) return TShopInfoHelper::JSONToShopList(FPlatformId, r.oResult, aShopList);
  // For platform 2, a failure whose message mentions "token" triggers one token refresh, and a
  // failed refresh appends its message to aErro. The method still returns false, so the caller has
  // to ask again.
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

// There is no branch check here, but waimai_request still refuses selheart without a branch number
// and answers with the initialisation message.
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
  // Returns the opener's result: whether the registration page could be opened, not whether
  // registration happened.
  return FOpener(FConfig.RegisterPageHost + "/ziruzhu?developerId=" + FAppId);
}

bool TNV3PlatSDK::comm_shop_bind(std::string& aResult) {
  // These bind methods return plain text messages, never a JSON answer.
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
  // Unlike the bind URL, this one carries no developerId.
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
  // The input value is echoed back first, so callers keep their place when the branch check or the
  // request fails. Only a successful answer replaces it with the service's sErrCode.
  aRetChange = std::to_string(aChangValue);
  if (!CheckBranch(TPattern::Payload, aResult)) return false;
  TJsonObj j;
  j.Str("takeawayType", PlatText(aPlatId)).Str("ePoiId", ShopKey()).Num("changeValue", aChangValue);
  std::string answer;
  // The substring flag is ignored; success here is the parsed bResult.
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
  // Moved out only after aResult is set, since aResult may still read r.oResult.
  if (aRespond) *aRespond = std::move(r);
  return ok;
}

bool TNV3PlatSDK::waimai_getorderinfobychg(int aPlatId, int64_t aChangValue, std::string& aResult,
                                           std::string& aRetChange) {
  return ChangePull("getorderinfobychg", aPlatId, aChangValue, aResult, aRetChange);
}

bool TNV3PlatSDK::waimai_getorderinfobychg(int aPlatId, int64_t aChangValue, std::string& aResult,
                                           std::string& aRetChange, TOrderList& aOrderList, TUnreadList* aUnread) {
  TSDKRespond r;
  // The unread list is emptied up front, so it is empty even when the pull fails; aOrderList is
  // only cleared once conversion starts.
  if (aUnread) aUnread->clear();
  if (!ChangePull("getorderinfobychg", aPlatId, aChangValue, aResult, aRetChange, &r)) return false;
  // Converts the already parsed oResult, so the payload text is not parsed a second time.
  return RespondToList(
      r, aOrderList,
      [&](const TRespondResult& a) { return TOrderHelper::JSONToOrderList(FPlatformId, a, aOrderList, aUnread); },
      aResult);
}

bool TNV3PlatSDK::waimai_getrefundorderbychg(int aPlatId, int64_t aChangValue, std::string& aResult,
                                             std::string& aRetChange) {
  return ChangePull("getrefundorderbychg", aPlatId, aChangValue, aResult, aRetChange);
}

bool TNV3PlatSDK::waimai_getrefundorderbychg(int aPlatId, int64_t aChangValue, std::string& aResult,
                                             std::string& aRetChange, TRefundOrderList& aOrderList,
                                             TUnreadList* aUnread) {
  TSDKRespond r;
  if (aUnread) aUnread->clear();
  if (!ChangePull("getrefundorderbychg", aPlatId, aChangValue, aResult, aRetChange, &r)) return false;
  return RespondToList(
      r, aOrderList,
      [&](const TRespondResult& a) {
        return TRefundOrderHelper::JSONToRefundOrderList(FPlatformId, a, aOrderList, aUnread);
      },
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
  // On success aResult holds the payload text. PayloadToList parses it back into orders, and
  // aResult is reused for a conversion error.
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
  // " 12345 " is trimmed and sent as the bare number 12345; "A12" and "007" fail IsDecimalDigits
  // and go out as strings.
  if (IsDecimalDigits(id))
    j.Raw("orderId", id);
  else
    j.Str("orderId", id);
  return Call("orderquery", j.Text(), TPattern::Payload, aResult);
}

bool TNV3PlatSDK::waimai_getorderstatus(const std::string& aStatius, const std::string& aOrderId,
                                        const std::string& aIsCompleted, std::string& aResult) {
  // Both the branch and the order id must be non-blank. The id itself is sent untrimmed as a
  // string.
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
  // Agree and reject send a fixed reason text instead of one from the caller.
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
  // With the Status pattern aResult holds only the service's message, which is what
  // waimai_getepoiinfo appends when the refresh fails.
  if (!CheckBranch(TPattern::Status, aResult)) return false;
  TJsonObj j;
  j.Str("ePoiId", ShopKey());
  return Call("refreshtoken", j.Text(), TPattern::Status, aResult);
}

}  // namespace nv
