/*
 * Reads and writes the client's settings, each described by a TSetting entry with a name, a
 * section and a default, in NVWMConfig.ini beside the program. Every call opens the INI file
 * afresh, so nothing is cached between calls. Entries marked with kProductSection take the section
 * from the caller, and without one, reads give the default and writes fail. AllSettings lists the
 * known entries.
 */
#include "foundation/settings.h"

#include <cstring>

#include "foundation/nv_lib.h"
#include "foundation/text.h"
#include "platform/ini_file.h"

namespace nv {

namespace {

// The client's configuration file (the updater build of the utility library has its own file).
std::string ClientIniFile() {
  // GetCurrPath's result is joined without a separator, so it has to end in one.
  return TnvLib::GetCurrPath() + "NVWMConfig.ini";
}

// The section of aKey: its own, or aSection for a product key ("" when no product is named).
std::string SectionOf(const TSetting& aKey, const std::string& aSection) {
  // Compared by content with strcmp, not by pointer, so any product-marked Section string matches.
  return std::strcmp(aKey.Section, kProductSection) == 0 ? aSection : std::string(aKey.Section);
}

}  // namespace

// Built once, on first call, and returned by reference; an entry left out of this list is missing
// from anything that walks it.
const std::vector<const TSetting*>& AllSettings() {
  using namespace setting;
  static const std::vector<const TSetting*> all = {
      &IsDebug,
      &IsSDKDebug,
      &MainSoftVer,
      &MainFormHandle,
      &DesktopNotify,
      &MainSkin,
      &SoftVer,
      &WMID,
      &WMKEY,
      &WMKEYKey,
      &SoftId,
      &BranchNo,
      &BranchName,
      &PosNo,
      &OperId,
      &LoginSaveAccount,
      &MainFormFullScreen,
      &UpdateUrl,
      &DBPswdKey,
      &SqlTrace,
      &OrderPullTime,
      &InfoUploadTime,
      &InfoReUploadTime,
      &InfoUploadFailedReUploadTimes,
      &PicMaxSizeKb,
      &OrderSort,
      &BoardAgeWarn,
      &BoardAgeAlarm,
      &BoardAutoCancel1,
      &BoardAutoCancel2,
      &ServiceUrl,
      &HTTPUseContrlType,
      &HTTPIsSyncRequest,
      &HTTPConnectTimeout,
      &HTTPReadTimeout,
      &DeveloperId,
      &DeveloperSignKey,
      &BindPageHost,
      &RegisterPageHost,
      &PwdDigestPrefix,
      &PwdDigestSuffix,
      &PortalUrl,
      &RevMSGHandle,
      &RefreshCommand,
      &DBEngine,
      &DBFile,
      &DBHost,
      &DBUser,
      &DBPswd,
      &DBName,
      &DBOdbcDriver,
      &DBSoftPath,
      &DBPineposPrintSvrUrl,
      &DBPineposPrintKey,
      &DBPineposPicUrl,
      &PrintPdfQueues,
      &PrintRetryTimes,
      &PrintRetrySeconds,
      &TTSTokenUrl,
      &TTSUrl,
      &TTSApiKey,
      &TTSSecretKey,
      &AudioOut,
      &TipsCountSentence,
  };
  return all;
}

std::string ReadSetting(const TSetting& aKey, const std::string& aSection) {
  const std::string section = SectionOf(aKey, aSection);
  // A product key without a product reads its default without touching the file.
  if (section.empty()) return aKey.Default;
  return platform::TIniFile(ClientIniFile()).ReadString(section, aKey.Name, aKey.Default);
}

std::string ReadSettingOrDefault(const TSetting& aKey, const std::string& aSection) {
  // A value that is blank or only spaces counts as unset and gives the default.
  const std::string v = Trim(ReadSetting(aKey, aSection));
  return v.empty() ? std::string(aKey.Default) : v;
}

bool SettingIsSet(const TSetting& aKey, const std::string& aSection) {
  const std::string section = SectionOf(aKey, aSection);
  if (section.empty()) return false;
  // Tells an explicit value apart from the default: a missing or blank entry is false even when
  // the default is not empty.
  return !Trim(platform::TIniFile(ClientIniFile()).ReadString(section, aKey.Name, "")).empty();
}

int64_t ReadSettingInt(const TSetting& aKey, const std::string& aSection) {
  // Unparsable text falls back to the default parsed as a number, and then to 0; for example,
  // "abc" with default "30" gives 30.
  return StrToInt64Def(Trim(ReadSetting(aKey, aSection)), StrToInt64Def(aKey.Default, 0));
}

bool ReadSettingFlag(const TSetting& aKey, const std::string& aSection) {
  // Only exactly "1" after trimming is true; "true" or "2" is false.
  return Trim(ReadSetting(aKey, aSection)) == "1";
}

bool WriteSetting(const TSetting& aKey, const std::string& aValue, const std::string& aSection) {
  const std::string section = SectionOf(aKey, aSection);
  // Writing a product key without a product fails, so it cannot land in an empty section.
  if (section.empty()) return false;
  return platform::TIniFile(ClientIniFile()).WriteString(section, aKey.Name, aValue);
}

void WriteSettingDefault(const TSetting& aKey, const std::string& aValue) {
  platform::TIniFile ini(ClientIniFile());
  // A read-only folder is no reason to fail.
  if (!ini.ValueExists(aKey.Section, aKey.Name)) ini.WriteString(aKey.Section, aKey.Name, aValue);
}

}  // namespace nv
