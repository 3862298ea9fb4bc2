// The configuration record TNVConfig (GConfig) and the code tables TNVConst.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace nv {

struct TNVConfig {
  bool IsDebug = false;
  std::thread::id MainThreadId;
  uintptr_t HostAppRevMSGHandle = 0;
  int HTTPUseContrlType = 0;
  int HTTPIsSyncRequest = 0;
  int HTTPConnectTimeout = 0;
  int HTTPReadTimeout = 0;
  std::string QYXAcctId;
  std::string QYXAcctKey;
  bool QYXAuthorized = false;
  int softverid = 0;
  std::string softver;
  std::string softid;
  std::string soft_pinepos_printsvrurl;
  int soft_orderconfirm = 0;
  int soft_ordercancel = 0;
  int soft_orderdelivering = 0;
  int soft_orderserved = 0;
  int soft_ordercompleted = 0;
  int soft_orderagreerefund = 0;
  int soft_orderrejectrefund = 0;
  bool LoginSaveAccount = false;
  bool IsFullScreen = false;
};

// The process-wide configuration record (zero-initialised at start).
extern TNVConfig GConfig;
// Resets GConfig to its zero state (tests).
void ResetGConfig();

class TNVConst {
 public:
  // The product table: "key=title" pairs joined by ",", in the fixed order.
  static const std::string& SoftTable();
  static std::string GetSoftTitle(const std::string& aSoftVer);
  // ","+key+"=" occurs in "-,"+table, both lower-cased.
  static bool IsValidSoftVer(const std::string& aSoftVer);
  static std::string GetOrderType(const std::string& aType);
  static std::string GetPayType(int aType);
  static std::string GetPlatName(int aPlatId);
  static std::string GetOrderState(int aState);
  static std::string GetRefundStep(int aStep);
  static void InitSoftDockConfig();
};

}  // namespace nv
