// The setup package's configuration: the record syntax of its values, the [Main] keys with their
// defaults, and the module-list text saved as "InstallItems".
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace nv::setup {

// A record is a sequence of fields, each ending with ";": an optional untagged first field, then
// "tag:value;" fields. A tag that does not occur reads as the record's first field, which is why
// packages spell out every tag, empty ones included.
std::string RecFirstField(const std::string& aRecord);
std::string RecField(const std::string& aRecord, const std::string& aTag);
// The tag only where a field starts (the packaging tool's reading: "scan_dir:" is not found inside
// "is_scan_dir:"); empty when missing.
std::string RecFieldAtStart(const std::string& aRecord, const std::string& aTag);
// True when the record holds "tag:" at all.
bool RecHasField(const std::string& aRecord, const std::string& aTag);
// Replaces the tag's value, or appends "tag:value;" when the tag is missing.
std::string RecSetField(const std::string& aRecord, const std::string& aTag, const std::string& aValue);
// Flags are "1" for yes; anything else is no.
bool RecFlag(const std::string& aRecord, const std::string& aTag);

// Position aMode + 1 of a six-flag "setup_style:" text; missing positions count as "0".
bool StyleRunsInMode(const std::string& aStyle, int aMode);

// Name=value lines as one comma text: items separated by commas, an item quoted with '"' (inner
// quotes doubled) when it holds a blank, a comma or a quote. Reading also splits at unquoted blanks.
std::string CommaTextEncode(const std::vector<std::pair<std::string, std::string>>& aLines);
std::vector<std::pair<std::string, std::string>> CommaTextDecode(const std::string& aText);

// [Main] of the package with the defaults that apply to missing keys.
struct TSetupMain {
  std::string AppId = "1001";
  std::string AppGuid;  // without braces
  std::string AppTitle = "青禾软件";
  std::string AppName = "nverp";
  std::string AppVersion = "1.0";
  std::string AppCompany = "青禾软件有限公司";
  std::string AppHomepage = "http://www.nvwaimai.com";
  std::string AppExeName;
  std::string AppSkin = "Skyblue";
  std::string AppLang = "chinese";
  std::string AppDefPath;
  std::string AppInstWord;
  std::string AppUnInstWord;
  std::string AppUpdataModel;
  std::string AppUpdataPath;
  std::string AppMainSvrFileName;
  std::string AppUpgradeServiceName;
  std::string AppDotNetVer;
  std::string AppDotNetSetupStyle;
  std::string AppDotNetSetupFile;
  std::string AppMsyhfont;
  std::string AppMsyhfontFile;
  std::string AppMsyhfontBdFile;
  int AppInstalSliderImgtime = 2000;
  int AppInstalFileSleeptime = 1;
  bool AppInstalUnshowAppTitle = false;
  bool AppInstalSliderUnshowAppTitle = false;
  bool AppOptionExpanded = false;
  std::string AppAgreementFile;
  std::string AppUninstExeFile;
  std::string AppInstallType;
  std::string ComplerDate;

  int MajorVersion() const;  // first dot-separated number of AppVersion, default 1
  int MinorVersion() const;  // second, default 10
  bool IsUninstaller() const;
};

class TSetupConfig;
// Reads [Main]; aNewGuid is the GUID used when the package names none.
TSetupMain ReadSetupMain(const TSetupConfig& aConfig, const std::string& aNewGuid);

// The package configuration as read from its GBK text: sections of name=value lines in file order.
// Names compare without regard to ASCII case; the first occurrence of a name wins.
class TSetupConfig {
 public:
  using TLines = std::vector<std::pair<std::string, std::string>>;

  // Reads an INI file with Windows INI rules; the package's text is GBK, a packager's source may be
  // UTF-8 (aGbk false).
  bool LoadFile(const std::string& aFile, bool aGbk, std::string& aErro);

  const TLines& Section(const std::string& aSection) const;
  bool HasSection(const std::string& aSection) const;
  std::string Read(const std::string& aSection, const std::string& aKey, const std::string& aDefault = "") const;
  bool HasKey(const std::string& aSection, const std::string& aKey) const;
  // Sets (or appends) a value; a missing section is appended.
  void Write(const std::string& aSection, const std::string& aKey, const std::string& aValue);
  // The whole configuration as UTF-8 INI text (sections in order).
  std::string ToText() const;
  std::vector<std::string> SectionNames() const;

 private:
  struct TSection {
    std::string Name;
    TLines Lines;
  };
  TSection* Find(const std::string& aSection);
  const TSection* Find(const std::string& aSection) const;
  std::vector<TSection> FSections;
};

}  // namespace nv::setup
