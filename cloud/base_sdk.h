// TBaseSDK: the fields every platform client carries, and the account check it delegates to the
// account client.
#pragma once

#include <string>
#include <vector>

namespace nv {

class TBaseSDK {
 public:
  TBaseSDK() = default;
  virtual ~TBaseSDK() = default;
  TBaseSDK(const TBaseSDK&) = delete;
  TBaseSDK& operator=(const TBaseSDK&) = delete;

  int PlatformId() const { return FPlatformId; }
  void SetPlatformId(int aValue) { FPlatformId = aValue; }
  const std::string& AppId() const { return FAppId; }
  void SetAppId(const std::string& aValue) { FAppId = aValue; }
  const std::string& AppKey() const { return FAppKey; }
  void SetAppKey(const std::string& aValue) { FAppKey = aValue; }
  const std::string& AppToken() const { return FAppToken; }
  void SetAppToken(const std::string& aValue) { FAppToken = aValue; }

  // Delegates to the account client (TQYXPlatSDK::Current()); false when none exists.
  bool QYXCheck(std::string& aErro);

 protected:
  int FPlatformId = 0;
  std::vector<std::string> FParams;  // name=value lines
  std::string FAppId;
  std::string FAppKey;
  std::string FAppToken;
  std::string FMchId;
  std::string FMchKey;
  std::string FMchName;
  std::string FMchRateType;
  std::string FSubMchId;
};

}  // namespace nv
