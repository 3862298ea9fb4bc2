/*
 * Forwards the account check to the current account client and fails when there is none.
 */
#include "cloud/base_sdk.h"

#include "cloud/qyx_plat_sdk.h"

namespace nv {

bool TBaseSDK::QYXCheck(std::string& aErro) {
  TQYXPlatSDK* client = TQYXPlatSDK::Current();
  if (!client) return false;
  return client->QYXCheck(aErro);
}

}  // namespace nv
