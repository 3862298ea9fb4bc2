#include "cloud/service_config.h"

#include "foundation/nv_lib.h"
#include "foundation/text.h"

namespace nv {

namespace {
constexpr const char* kSection = "NetConfig";
}

TServiceConfig TServiceConfig::Defaults() {
  TServiceConfig c;
  c.ServiceUrl = "http://127.0.0.1:8080/NvService.ashx";
  c.DeveloperId = "100100";
  c.DeveloperSignKey = "o2osim0signkey16";
  c.BindPageHost = "http://127.0.0.1:8080";
  c.RegisterPageHost = "http://127.0.0.1:8080";
  c.PwdDigestPrefix = "qh";
  c.PwdDigestSuffix = "2018";
  return c;
}

TServiceConfig TServiceConfig::Load() {
  TServiceConfig d = Defaults();
  TServiceConfig c;
  auto read = [](const char* aKey, const std::string& aDef) {
    std::string v = Trim(TnvLib::IniRead(kSection, aKey, "", aDef));
    return v.empty() ? aDef : v;
  };
  c.ServiceUrl = read("ServiceUrl", d.ServiceUrl);
  c.DeveloperId = read("DeveloperId", d.DeveloperId);
  c.DeveloperSignKey = read("DeveloperSignKey", d.DeveloperSignKey);
  c.BindPageHost = read("BindPageHost", d.BindPageHost);
  c.RegisterPageHost = read("RegisterPageHost", d.RegisterPageHost);
  // The digest parts may be set empty on purpose, so they are not blank-defaulted.
  c.PwdDigestPrefix = TnvLib::IniRead(kSection, "PwdDigestPrefix", "", d.PwdDigestPrefix);
  c.PwdDigestSuffix = TnvLib::IniRead(kSection, "PwdDigestSuffix", "", d.PwdDigestSuffix);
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
