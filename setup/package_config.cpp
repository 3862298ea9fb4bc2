/*
 * Helpers for setup records of the form "tag:value;tag:value;", comma text lists of name=value
 * pairs, and TSetupConfig, an in-memory INI. TSetupConfig keeps its sections and keys in file
 * order and looks them up without regard to case. ReadSetupMain turns the Main section into a
 * TSetupMain, keeping defaults for absent keys. Write adds or replaces a value in place, and
 * ToText writes the whole configuration back as CRLF text.
 */
#include "setup/package_config.h"

#include "foundation/text.h"
#include "platform/ini_file.h"

namespace nv::setup {

std::string RecFirstField(const std::string& aRecord) {
  size_t semi = aRecord.find(';');
  return semi == std::string::npos ? aRecord : aRecord.substr(0, semi);
}

// Matches "<tag>:" anywhere in the record, not only where a field starts.
bool RecHasField(const std::string& aRecord, const std::string& aTag) {
  return aRecord.find(aTag + ":") != std::string::npos;
}

std::string RecField(const std::string& aRecord, const std::string& aTag) {
  const std::string key = aTag + ":";
  size_t at = aRecord.find(key);
  // A missing tag yields the first field rather than "": RecField("a.dll;x:1;", "y") returns
  // "a.dll".
  if (at == std::string::npos) return RecFirstField(aRecord);
  at += key.size();
  size_t end = aRecord.find(';', at);
  return aRecord.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::string RecFieldAtStart(const std::string& aRecord, const std::string& aTag) {
  const std::string key = aTag + ":";
  size_t at = 0;
  while ((at = aRecord.find(key, at)) != std::string::npos) {
    // Only a match at the record's start or just after ';' counts. In "app_is_scan_dir:1;", tag
    // "is_scan_dir" is skipped and "" comes back.
    if (at == 0 || aRecord[at - 1] == ';') {
      at += key.size();
      size_t end = aRecord.find(';', at);
      return aRecord.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
    ++at;
  }
  return "";
}

std::string RecSetField(const std::string& aRecord, const std::string& aTag, const std::string& aValue) {
  const std::string key = aTag + ":";
  size_t at = 0;
  while ((at = aRecord.find(key, at)) != std::string::npos && at != 0 && aRecord[at - 1] != ';') ++at;
  if (at == std::string::npos) {
    std::string out = aRecord;
    // A record without a trailing ';' gets one first: RecSetField("a.dll", "filesize", "12") gives
    // "a.dll;filesize:12;".
    if (!out.empty() && out.back() != ';') out += ';';
    return out + key + aValue + ";";
  }
  at += key.size();
  size_t end = aRecord.find(';', at);
  // Replacing the last field of a record with no trailing ';' drops the rest of the text and ends
  // it with ';'.
  if (end == std::string::npos) return aRecord.substr(0, at) + aValue + ";";
  return aRecord.substr(0, at) + aValue + aRecord.substr(end);
}

bool RecFlag(const std::string& aRecord, const std::string& aTag) {
  return RecField(aRecord, aTag) == "1";
}

bool StyleRunsInMode(const std::string& aStyle, int aMode) {
  if (aMode < 0) return false;
  // The padding makes missing positions read as '0': style "1" runs in mode 0 but not in mode 3.
  const std::string flags = aStyle + "000000";
  return static_cast<size_t>(aMode) < flags.size() && flags[static_cast<size_t>(aMode)] == '1';
}

namespace {

std::string QuoteItem(const std::string& aItem) {
  bool needs = aItem.empty();
  for (char c : aItem) {
    // Empty items, any byte up to space, commas and quotes force quoting; inner quotes are
    // doubled.
    if (static_cast<unsigned char>(c) <= ' ' || c == ',' || c == '"') needs = true;
  }
  if (!needs) return aItem;
  return "\"" + ReplaceAll(aItem, "\"", "\"\"") + "\"";
}

}  // namespace

std::string CommaTextEncode(const std::vector<std::pair<std::string, std::string>>& aLines) {
  std::string out;
  for (const auto& [name, value] : aLines) {
    if (!out.empty()) out += ',';
    // For example, ("a", "b c") becomes "a=b c" in quotes, and ("k", "v") stays k=v.
    out += QuoteItem(name + "=" + value);
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> CommaTextDecode(const std::string& aText) {
  std::vector<std::string> items;
  size_t i = 0;
  const size_t n = aText.size();
  auto isBlank = [&](size_t k) { return static_cast<unsigned char>(aText[k]) <= ' '; };
  while (i < n) {
    while (i < n && isBlank(i)) ++i;
    if (i >= n) break;
    std::string item;
    if (aText[i] == '"') {
      ++i;
      while (i < n) {
        if (aText[i] == '"') {
          // A doubled quote inside quotes is one literal quote; a single one closes the item.
          if (i + 1 < n && aText[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += aText[i++];
      }
    } else {
      while (i < n && aText[i] != ',' && !isBlank(i)) item += aText[i++];
    }
    items.push_back(item);
    while (i < n && isBlank(i)) ++i;
    if (i < n && aText[i] == ',') ++i;
  }
  std::vector<std::pair<std::string, std::string>> lines;
  for (const std::string& item : items) {
    size_t eq = item.find('=');
    // Items with no '=' are dropped; the first '=' splits the name from the value.
    if (eq == std::string::npos) continue;
    lines.emplace_back(item.substr(0, eq), item.substr(eq + 1));
  }
  return lines;
}

int TSetupMain::MajorVersion() const {
  auto parts = SplitString(AppVersion, ".");
  // Defaults: "3" gives major 3 and minor 10; "x.y" gives 1 and 10.
  return parts.empty() ? 1 : StrToIntDef(parts[0], 1);
}

int TSetupMain::MinorVersion() const {
  auto parts = SplitString(AppVersion, ".");
  return parts.size() < 2 ? 10 : StrToIntDef(parts[1], 10);
}

bool TSetupMain::IsUninstaller() const {
  return SameText(AppInstallType, "uninstall");
}

TSetupMain ReadSetupMain(const TSetupConfig& aConfig, const std::string& aNewGuid) {
  TSetupMain m;
  // str assigns only when the key exists, even to an empty value, while nonEmpty ignores empty
  // values. num keeps the current field when the text is not a number.
  auto str = [&](const char* aKey, std::string& aField) {
    if (aConfig.HasKey("Main", aKey)) aField = aConfig.Read("Main", aKey);
  };
  auto nonEmpty = [&](const char* aKey, std::string& aField) {
    std::string v = aConfig.Read("Main", aKey);
    if (!v.empty()) aField = v;
  };
  auto num = [&](const char* aKey, int& aField) { aField = StrToIntDef(aConfig.Read("Main", aKey), aField); };
  str("AppId", m.AppId);
  m.AppGuid = aConfig.Read("Main", "AppGuid", aNewGuid);
  // A GUID is kept without braces: the uninstall key adds them.
  if (!m.AppGuid.empty() && m.AppGuid.front() == '{') m.AppGuid.erase(0, 1);
  if (!m.AppGuid.empty() && m.AppGuid.back() == '}') m.AppGuid.pop_back();
  str("AppTitle", m.AppTitle);
  str("AppName", m.AppName);
  str("AppVersion", m.AppVersion);
  str("AppCompany", m.AppCompany);
  str("AppHomepage", m.AppHomepage);
  str("AppExeName", m.AppExeName);
  nonEmpty("AppSkin", m.AppSkin);
  nonEmpty("AppLang", m.AppLang);
  str("AppDefPath", m.AppDefPath);
  str("AppInstWord", m.AppInstWord);
  str("AppUnInstWord", m.AppUnInstWord);
  str("AppUpdataModel", m.AppUpdataModel);
  str("AppUpdataPath", m.AppUpdataPath);
  str("AppMainSvrFileName", m.AppMainSvrFileName);
  str("AppUpgradeServiceName", m.AppUpgradeServiceName);
  str("AppDotNetVer", m.AppDotNetVer);
  str("AppDotNetSetupStyle", m.AppDotNetSetupStyle);
  str("AppDotNetSetupFile", m.AppDotNetSetupFile);
  str("AppMsyhfont", m.AppMsyhfont);
  str("AppMsyhfontFile", m.AppMsyhfontFile);
  str("AppMsyhfontBdFile", m.AppMsyhfontBdFile);
  num("AppInstalSliderImgtime", m.AppInstalSliderImgtime);
  num("AppInstalFileSleeptime", m.AppInstalFileSleeptime);
  m.AppInstalUnshowAppTitle = aConfig.Read("Main", "AppInstalUnshowAppTitle") == "1";
  m.AppInstalSliderUnshowAppTitle = aConfig.Read("Main", "AppInstalSliderUnshowAppTitle") == "1";
  m.AppOptionExpanded = aConfig.Read("Main", "AppOptionExpanded") == "1";
  str("AppAgreementFile", m.AppAgreementFile);
  str("AppUninstExeFile", m.AppUninstExeFile);
  str("AppInstallType", m.AppInstallType);
  str("ComplerDate", m.ComplerDate);
  return m;
}

bool TSetupConfig::LoadFile(const std::string& aFile, bool aGbk, std::string& aErro) {
  FSections.clear();
  platform::TIniFile ini(aFile, aGbk ? platform::TIniEncoding::Gbk : platform::TIniEncoding::Utf8);
  std::string probe;
  // Loading fails only when there is neither a Main section nor any other section.
  if (!ini.SectionExists("Main") && ini.ReadSections().empty()) {
    aErro = "安装配置文件为空或不能读取：" + aFile;
    return false;
  }
  // Sections keep the file's order, which ToText reproduces.
  for (const std::string& name : ini.ReadSections()) {
    FSections.push_back(TSection{name, ini.ReadSectionValues(name)});
  }
  return true;
}

TSetupConfig::TSection* TSetupConfig::Find(const std::string& aSection) {
  for (auto& s : FSections) {
    // The first section whose name matches without regard to case is returned.
    if (SameText(s.Name, aSection)) return &s;
  }
  return nullptr;
}

const TSetupConfig::TSection* TSetupConfig::Find(const std::string& aSection) const {
  for (const auto& s : FSections) {
    if (SameText(s.Name, aSection)) return &s;
  }
  return nullptr;
}

const TSetupConfig::TLines& TSetupConfig::Section(const std::string& aSection) const {
  // A missing section yields a static empty list, so the returned reference stays valid.
  static const TLines kEmpty;
  const TSection* s = Find(aSection);
  return s ? s->Lines : kEmpty;
}

bool TSetupConfig::HasSection(const std::string& aSection) const {
  return Find(aSection) != nullptr;
}

bool TSetupConfig::HasKey(const std::string& aSection, const std::string& aKey) const {
  for (const auto& [k, v] : Section(aSection)) {
    if (SameText(k, aKey)) return true;
  }
  return false;
}

std::string TSetupConfig::Read(const std::string& aSection, const std::string& aKey,
                               const std::string& aDefault) const {
  for (const auto& [k, v] : Section(aSection)) {
    if (SameText(k, aKey)) return v;
  }
  return aDefault;
}

void TSetupConfig::Write(const std::string& aSection, const std::string& aKey, const std::string& aValue) {
  TSection* s = Find(aSection);
  if (!s) {
    // push_back can move every section, so references from Section() or Find() taken earlier may
    // dangle after this.
    FSections.push_back(TSection{aSection, {}});
    s = &FSections.back();
  }
  for (auto& [k, v] : s->Lines) {
    if (SameText(k, aKey)) {
      // An existing key keeps its position and the spelling of its name; only the value changes.
      v = aValue;
      return;
    }
  }
  s->Lines.emplace_back(aKey, aValue);
}

std::string TSetupConfig::ToText() const {
  std::string out;
  for (const auto& s : FSections) {
    out += "[" + s.Name + "]\r\n";
    // Values are written as stored, with no quoting or escaping, and a blank line follows each
    // section.
    for (const auto& [k, v] : s.Lines) out += k + "=" + v + "\r\n";
    out += "\r\n";
  }
  return out;
}

std::vector<std::string> TSetupConfig::SectionNames() const {
  std::vector<std::string> names;
  for (const auto& s : FSections) names.push_back(s.Name);
  return names;
}

}  // namespace nv::setup
