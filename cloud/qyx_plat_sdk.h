// TQYXPlatSDK: the account client. Verifies the service account (action "verification") and
// keeps the result in GConfig (QYXAuthorized, softverid, softid).
#pragma once

#include <string>

#include "cloud/service_config.h"

namespace nv {

class TQYXPlatSDK {
 public:
  // Clears the account id, the password and the authorised flag; becomes Current().
  TQYXPlatSDK();
  explicit TQYXPlatSDK(const TServiceConfig& aConfig);
  ~TQYXPlatSDK();
  TQYXPlatSDK(const TQYXPlatSDK&) = delete;
  TQYXPlatSDK& operator=(const TQYXPlatSDK&) = delete;

  // The account client of the process (the last one created and not yet freed), or nullptr.
  static TQYXPlatSDK* Current();

  const TServiceConfig& Config() const { return FConfig; }

  // The verification request; sets QYXAuthorized on success, does nothing when already set.
  // The result is QYXAuthorized afterwards.
  bool QYXAuthorize(std::string& aErro);
  // QYXAuthorize when not authorised; false with the message, or "接口未授权" when it is empty.
  bool QYXCheck(std::string& aErro);
  // md5(prefix + password + suffix), lowercase hexadecimal.
  std::string PasswordDigest(const std::string& aPassword) const;
  void Log(const std::string& aLog, bool aIsLog = false);
  // True when the last verification failed without an answer of the service (no connection, time
  // out, an answer that is not the service's JSON): trying again later may succeed. False after an
  // answer that refused the account.
  bool LastFailureUnreached() const { return FLastFailureUnreached; }

 private:
  TServiceConfig FConfig;
  bool FLastFailureUnreached = false;
};

}  // namespace nv
