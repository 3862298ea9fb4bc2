/*
 * Checks the service account with a single verification POST and records the outcome in GConfig:
 * QYXAuthorized, softverid and softid. The account id and key come from GSyn when it exists,
 * otherwise from GConfig. Constructing a client clears both and the flag, so a verification has to
 * follow construction before QYXCheck can succeed. The newest live instance is published through
 * an atomic pointer that Current() reads.
 */
#include "cloud/qyx_plat_sdk.h"

#include <atomic>

#include "cloud/nv_net.h"
#include "foundation/nv_const.h"
#include "foundation/nv_lib.h"
#include "foundation/text.h"
#include "records/obj_helper.h"
#include "records/syn_data.h"

namespace nv {

namespace {

std::atomic<TQYXPlatSDK*> GCurrent{nullptr};

std::string AcctId() {
  return GSyn ? GSyn->WmId() : GConfig.QYXAcctId;
}
std::string AcctKey() {
  return GSyn ? GSyn->WmKey() : GConfig.QYXAcctKey;
}

void ClearAccount() {
  if (GSyn) {
    GSyn->SetWmId("");
    GSyn->SetWmKey("");
  } else {
    GConfig.QYXAcctId.clear();
    GConfig.QYXAcctKey.clear();
  }
  GConfig.QYXAuthorized = false;
}

}  // namespace

TQYXPlatSDK::TQYXPlatSDK() : TQYXPlatSDK(TServiceConfig::Load()) {}

TQYXPlatSDK::TQYXPlatSDK(const TServiceConfig& aConfig) : FConfig(aConfig) {
  ClearAccount();
  GCurrent.store(this);
}

TQYXPlatSDK::~TQYXPlatSDK() {
  TQYXPlatSDK* self = this;
  // Clears the pointer only if it still points here, so freeing an older client leaves a newer
  // Current() in place.
  GCurrent.compare_exchange_strong(self, nullptr);
}

TQYXPlatSDK* TQYXPlatSDK::Current() {
  return GCurrent.load();
}

void TQYXPlatSDK::Log(const std::string& aLog, bool aIsLog) {
  TnvLib::Log("[TQYXPlatSDK]" + aLog, aIsLog);
}

std::string TQYXPlatSDK::PasswordDigest(const std::string& aPassword) const {
  return TnvLib::GetMd5(FConfig.PwdDigestPrefix + aPassword + FConfig.PwdDigestSuffix);
}

bool TQYXPlatSDK::QYXAuthorize(std::string& aErro) {
  if (GConfig.QYXAuthorized) return true;
  FLastFailureUnreached = false;
  // The id is trimmed but the key is used exactly as stored.
  std::string acct = Trim(AcctId());
  std::string key = AcctKey();
  if (acct.empty()) {
    aErro = "账号不能为空";
    return false;
  }
  if (key.empty()) {
    aErro = "密码不能为空";
    return false;
  }
  TJSONValue param = TJSONValue::object();
  param["wmid"] = acct;
  param["register_pw"] = PasswordDigest(key);
  std::string json = param.dump(-1, ' ', false, TJSONValue::error_handler_t::replace);
  // Fields go one per CRLF line, the form TNvNet::Post encodes; md5 and key are sent empty.
  std::string form = "json=" + TnvLib::ToBase64(json) + "\r\naction=verification" + "\r\nmd5=" + "\r\nkey=";
  // The form carries the password digest: only its masked form reaches the log.
  if (GConfig.IsDebug) Log("提交 -> " + FConfig.ServiceUrl + ", params:" + MaskFormForLog(form, "verification"));
  std::string answer;
  int rc = TNvNet::Post(FConfig.ServiceUrl, form, false, answer);
  if (GConfig.IsDebug) Log("返回 <- " + MaskAnswerForLog(answer));
  if (rc != 1) {
    aErro = answer;
    // No usable answer: TNvNet has put its error text in answer, and the flag tells callers that a
    // retry may succeed.
    FLastFailureUnreached = true;
    return false;
  }

  TJSONValue doc;
  try {
    doc = TJSONValue::parse(answer);
    if (!doc.is_object()) throw std::runtime_error("返回数据不是JSON对象");
  } catch (const std::exception& e) {
    aErro = std::string("登录返回数据解析出错：") + e.what();
    FLastFailureUnreached = true;  // a proxy's or a starting server's page, not the service's answer
    Log(aErro, true);
    return false;
  }
  bool ok = SameText(Trim(TObjHelper::GetStr(doc, "bResult")), "true");
  aErro = TObjHelper::GetStr(doc, "errMsg");
  int status = 0;
  const TJSONValue* o = TObjHelper::Find(doc, "oResult");
  if (o && o->is_object()) {
    try {
      status = TObjHelper::GetInt(*o, "status", 0);
      int verid = TObjHelper::GetInt(*o, "verid", 0);
      std::string softid = Trim(TObjHelper::GetStr(*o, "softid"));
      // A missing verid is derived from softid: an empty softid gives 2, otherwise 1. Example:
      // verid 0 with a blank softid gives verid 2 and softid "0"; verid 1 with a blank softid
      // becomes "0" and is refused below, after GConfig already holds both values.
      if (verid == 0) verid = softid.empty() ? 2 : 1;
      if (softid.empty()) softid = "0";
      if (verid == 2) softid = "0";
      GConfig.softverid = verid;
      GConfig.softid = softid;
      if (verid == 1 && softid == "0") {
        aErro = "账号产品类型为“线上产品”，企业Id不能为空，请在外卖平台录入企业Id";
        return false;
      }
    } catch (const std::exception& e) {
      Log(std::string("登录时oResult解析出错：") + e.what(), true);
      // A malformed oResult leaves status 0, so even a true bResult ends as a suspended account.
      status = 0;
    }
  }
  // When bResult is not true, aErro keeps the service's errMsg and the flag stays false.
  if (ok) {
    if (status != 1 && status != 2)
      aErro = "账号暂停使用";
    else
      GConfig.QYXAuthorized = true;
  }
  return GConfig.QYXAuthorized;
}

// An authorised state returns true without touching aErro.
bool TQYXPlatSDK::QYXCheck(std::string& aErro) {
  if (!GConfig.QYXAuthorized) QYXAuthorize(aErro);
  if (GConfig.QYXAuthorized) return true;
  if (aErro.empty()) aErro = "接口未授权";
  return false;
}

}  // namespace nv
