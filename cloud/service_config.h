// The deployment values of the cloud service client ([NetConfig] of "NVWMConfig.ini") and the
// masking of secrets in the texts the client logs.
#pragma once

#include <string>

namespace nv {

struct TServiceConfig {
  std::string ServiceUrl;        // "ServiceUrl": the service endpoint
  std::string DeveloperId;       // "DeveloperId": developer id at the Meituan open platform
  std::string DeveloperSignKey;  // "DeveloperSignKey": that developer's sign key
  std::string BindPageHost;      // "BindPageHost": host of the store-mapping and release pages
  std::string RegisterPageHost;  // "RegisterPageHost": host of the self-registration page
  std::string PwdDigestPrefix;   // "PwdDigestPrefix": fixed part before the password
  std::string PwdDigestSuffix;   // "PwdDigestSuffix": fixed part after the password

  // Reads the keys, each with its default (everything points at a local o2o-sim).
  static TServiceConfig Load();
  static TServiceConfig Defaults();
};

// A form text ("json=...\r\naction=...") fit for the log: for the "verification" action (the
// password digest) and "orderdelivering" (the courier's name and phone) the json field is replaced
// by its length.
std::string MaskFormForLog(const std::string& aForm, const std::string& aAction);
// An answer fit for the log (MaskForLog): secrets become "***", the customers' phones keep their
// last four digits, names, addresses and places become "***".
std::string MaskAnswerForLog(const std::string& aAnswer);

}  // namespace nv
