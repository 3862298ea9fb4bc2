// TKitchenPrint: the kitchen-print request of the pine POS. The sheet (master, lines, payments)
// becomes a JSON text inside the request record; the request JSON is enciphered with DES under the
// key shared with the print service, and its MD5 digest and length travel in the URL:
//   <service>/Printer/<body length>&<md5 of the body>&<key>
#pragma once

#include <string>

#include "foundation/settings.h"
#include "records/pos_records.h"

namespace nv {

struct TKitchenPrintEnvelope {
  std::string Body;    // the enciphered request (Base64 text)
  std::string Md5;     // lowercase hex MD5 of Body
  std::string Url;     // the full request address
  std::string LogUrl;  // the address for log lines, without the key
};

class TKitchenPrint {
 public:
  // The shared key when the configuration does not name one ([<SoftVer>] "DBPineposPrintKey").
  static constexpr const char* kDefaultKey = setting::DBPineposPrintKey.Default;

  // The configured key of the docked product's section (aSoftVer), or the default.
  static std::string ConfiguredKey(const std::string& aSoftVer);
  // [{"master":{..},"detail":[..],"pay":[..],"tastes":[]}]
  static std::string SheetText(const TMaster& aMaster, const TDetailList& aDetails, const TPayList& aPays);
  // The request record's JSON: "softid", "userID", "upInfo" ("sale"), "updata" (the sheet text).
  static std::string RequestJSON(const std::string& aSoftId, const std::string& aOperId, const std::string& aSheetText);
  // Enciphers the request and builds the address. False with a message when enciphering fails.
  static bool Seal(const std::string& aServiceUrl, const std::string& aRequestJSON, const std::string& aKey,
                   TKitchenPrintEnvelope& aEnvelope, std::string& aErro);
};

}  // namespace nv
