#include "cloud/service_config.h"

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
  if (!SameText(Trim(aAction), "verification")) return aForm;
  std::string out;
  size_t pos = 0;
  while (pos <= aForm.size()) {
    size_t end = aForm.find("\r\n", pos);
    if (end == std::string::npos) end = aForm.size();
    std::string line = aForm.substr(pos, end - pos);
    if (StartsText("json=", line)) line = "json=[已隐藏," + std::to_string(line.size() - 5) + "字符]";
    out += line;
    if (end < aForm.size()) out += "\r\n";
    pos = end + 2;
  }
  return out;
}

std::string MaskAnswerForLog(const std::string& aAnswer) {
  static const char* kSecretWords[] = {"token", "pwd", "password", "signkey", "secret"};
  // End of the JSON string that starts at aPos (the opening quote); npos when it is not closed.
  auto stringEnd = [&](size_t aPos) -> size_t {
    for (size_t i = aPos + 1; i < aAnswer.size(); ++i) {
      if (aAnswer[i] == '\\') {
        ++i;
      } else if (aAnswer[i] == '"') {
        return i;
      }
    }
    return std::string::npos;
  };
  auto skipBlanks = [&](size_t aPos) {
    while (aPos < aAnswer.size() &&
           (aAnswer[aPos] == ' ' || aAnswer[aPos] == '\t' || aAnswer[aPos] == '\r' || aAnswer[aPos] == '\n'))
      ++aPos;
    return aPos;
  };
  std::string out;
  out.reserve(aAnswer.size());
  size_t i = 0;
  while (i < aAnswer.size()) {
    if (aAnswer[i] != '"') {
      out += aAnswer[i++];
      continue;
    }
    size_t e = stringEnd(i);
    if (e == std::string::npos) {
      out.append(aAnswer, i, std::string::npos);
      break;
    }
    std::string name = aAnswer.substr(i + 1, e - i - 1);
    out.append(aAnswer, i, e - i + 1);
    i = e + 1;
    size_t colon = skipBlanks(i);
    if (colon >= aAnswer.size() || aAnswer[colon] != ':') continue;
    bool secret = false;
    for (const char* w : kSecretWords) secret = secret || ContainsText(name, w);
    secret = secret || EndsText("_pw", name);
    if (!secret) continue;
    size_t v = skipBlanks(colon + 1);
    if (v >= aAnswer.size() || aAnswer[v] != '"') continue;
    size_t ve = stringEnd(v);
    if (ve == std::string::npos) ve = aAnswer.size() - 1;
    out.append(aAnswer, i, v - i);
    out += "\"***\"";
    i = ve + 1;
  }
  return out;
}

}  // namespace nv
