/*
 * Builds the service client settings from the stored keys or their built-in defaults, and masks
 * the json field of selected form texts before they are logged.
 */
#include "cloud/service_config.h"

#include "foundation/log_mask.h"
#include "foundation/settings.h"
#include "foundation/text.h"

namespace nv {

TServiceConfig TServiceConfig::Defaults() {
  namespace k = setting;
  TServiceConfig c;
  c.ServiceUrl = k::ServiceUrl.Default;
  c.DeveloperId = k::DeveloperId.Default;
  c.DeveloperSignKey = k::DeveloperSignKey.Default;
  c.BindPageHost = k::BindPageHost.Default;
  c.RegisterPageHost = k::RegisterPageHost.Default;
  c.PwdDigestPrefix = k::PwdDigestPrefix.Default;
  c.PwdDigestSuffix = k::PwdDigestSuffix.Default;
  return c;
}

TServiceConfig TServiceConfig::Load() {
  namespace k = setting;
  TServiceConfig c;
  c.ServiceUrl = ReadSettingOrDefault(k::ServiceUrl);
  c.DeveloperId = ReadSettingOrDefault(k::DeveloperId);
  c.DeveloperSignKey = ReadSettingOrDefault(k::DeveloperSignKey);
  c.BindPageHost = ReadSettingOrDefault(k::BindPageHost);
  c.RegisterPageHost = ReadSettingOrDefault(k::RegisterPageHost);
  // The digest parts may be set empty on purpose, so they are not blank-defaulted.
  c.PwdDigestPrefix = ReadSetting(k::PwdDigestPrefix);
  c.PwdDigestSuffix = ReadSetting(k::PwdDigestSuffix);
  while (EndsWith(c.BindPageHost, "/")) c.BindPageHost.pop_back();
  while (EndsWith(c.RegisterPageHost, "/")) c.RegisterPageHost.pop_back();
  return c;
}

std::string MaskFormForLog(const std::string& aForm, const std::string& aAction) {
  // The password digest of a login, the courier's name and phone of a dispatch: the field is
  // Base64, which hides nothing.
  if (!SameText(Trim(aAction), "verification") && !SameText(Trim(aAction), "orderdelivering")) return aForm;
  std::string out;
  size_t pos = 0;
  // Splits on CRLF; pos jumps two past each break, so the loop ends once it is past the text. A
  // form ending in CRLF yields a final empty line whose separator is still written, so the text is
  // otherwise unchanged.
  while (pos <= aForm.size()) {
    size_t end = aForm.find("\r\n", pos);
    if (end == std::string::npos) end = aForm.size();
    std::string line = aForm.substr(pos, end - pos);
    // Only the length stays: "json=abcd" is logged as four hidden characters.
    if (StartsText("json=", line)) line = "json=[已隐藏," + std::to_string(line.size() - 5) + "字符]";
    out += line;
    if (end < aForm.size()) out += "\r\n";
    pos = end + 2;
  }
  return out;
}

std::string MaskAnswerForLog(const std::string& aAnswer) {
  return MaskForLog(aAnswer);
}

}  // namespace nv
