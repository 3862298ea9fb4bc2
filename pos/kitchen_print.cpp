/*
 * Builds the kitchen-print request. The sheet becomes JSON and is wrapped in the request record.
 * Seal enciphers the request with the shared key and derives the service address from the cipher
 * text's length and MD5.
 */
#include "pos/kitchen_print.h"

#include "foundation/nv_lib.h"
#include "foundation/settings.h"
#include "foundation/text.h"

namespace nv {

namespace {

// The key travels in the path: characters outside the unreserved set are percent-encoded.
std::string PathEncode(const std::string& aText) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : aText) {
    // Example: "a b" becomes "a%20b"; every byte that is not an unreserved character becomes two
    // uppercase hex digits after '%'.
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string TKitchenPrint::ConfiguredKey(const std::string& aSoftVer) {
  return ReadSettingOrDefault(setting::DBPineposPrintKey, aSoftVer);
}

std::string TKitchenPrint::SheetText(const TMaster& aMaster, const TDetailList& aDetails, const TPayList& aPays) {
  return "[{\"master\":" + TMasterHelper::GetJSON(aMaster) + ",\"detail\":" + TDetailHelper::GetListJSON(aDetails) +
         ",\"pay\":" + TPayHelper::GetListJSON(aPays) + ",\"tastes\":[]}]";
}

std::string TKitchenPrint::RequestJSON(const std::string& aSoftId, const std::string& aOperId,
                                       const std::string& aSheetText) {
  TKitchenPrintParam param;
  param.softid = aSoftId;
  param.userID = aOperId;
  param.upInfo = "sale";
  param.updata = aSheetText;
  return TKitchenPrintParamHelper::GetJSON(param);
}

bool TKitchenPrint::Seal(const std::string& aServiceUrl, const std::string& aRequestJSON, const std::string& aKey,
                         TKitchenPrintEnvelope& aEnvelope, std::string& aErro) {
  aEnvelope = TKitchenPrintEnvelope{};
  aEnvelope.Body = TnvLib::DESEncrypt(aRequestJSON, aKey);
  // An empty cipher text counts as failure; the envelope then stays cleared.
  if (aEnvelope.Body.empty()) {
    aErro = "厨打请求加密失败";
    return false;
  }
  aEnvelope.Md5 = TnvLib::GetMd5(aEnvelope.Body);
  std::string base = aServiceUrl;
  if (!EndsWith(base, "/")) base += "/";
  // Example: a 128-character body gives "<service>/Printer/128&<md5>&", followed by the encoded
  // key. LogUrl puts "***" in place of the key so that log lines leave it out.
  base += "Printer/" + IntToStr(static_cast<int64_t>(aEnvelope.Body.size())) + "&" + aEnvelope.Md5 + "&";
  aEnvelope.Url = base + PathEncode(aKey);
  aEnvelope.LogUrl = base + "***";
  return true;
}

}  // namespace nv
