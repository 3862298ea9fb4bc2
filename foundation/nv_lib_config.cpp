// TnvLib: configuration files and the registry.
#include "foundation/nv_lib.h"

#include "foundation/nv_const.h"
#include "foundation/nv_lib_internal.h"
#include "foundation/settings.h"
#include "foundation/text.h"
#include "platform/ini_file.h"
#include "platform/registry.h"

namespace nv {

using nvlib_detail::SlashPath;

#ifndef NV_UPDATER_BUILD
namespace {

// Any root number other than 0, 1, 3 or 4, including 2 and negative values, selects LocalMachine;
// for example 2 opens LocalMachine and 4 opens CurrentConfig.
platform::THive RootOf(int aRoot) {
  switch (aRoot) {
    case 0:
      return platform::THive::ClassesRoot;
    case 1:
      return platform::THive::CurrentUser;
    case 3:
      return platform::THive::Users;
    case 4:
      return platform::THive::CurrentConfig;
    default:
      return platform::THive::LocalMachine;
  }
}

}  // namespace
#endif

std::string TnvLib::ConfigFileName() {
#ifdef NV_UPDATER_BUILD
  return "NVUpdata.ini";
#else
  return "NVWMConfig.ini";
#endif
}

std::string TnvLib::OptionSection() {
#ifdef NV_UPDATER_BUILD
  return "Options";
#else
  return "Option";
#endif
}

// Backslashes become slashes before the check, so a name counts as a path whenever it holds either
// separator. For example, "x.ini" becomes GetCurrPath() + "x.ini", while "C:\d\x.ini" is returned
// as "C:/d/x.ini".
std::string TnvLib::ResolveIniFile(const std::string& aIniFile) {
  if (aIniFile.empty()) return GetCurrPath() + ConfigFileName();
  std::string file = SlashPath(aIniFile);
  if (file.find('/') == std::string::npos) return GetCurrPath() + file;
  return file;
}

#ifndef NV_UPDATER_BUILD
// Copies the settings into the global GConfig. IsDebug is true only when the stored integer is
// exactly 1. The three HTTP keys written back afterwards carry the values just read, formatted by
// IntToStr.
void TnvLib::ReadConfig() {
  using namespace setting;
  // ReadSettingInt's result is narrowed to int; RevMSGHandle skips this lambda and keeps the full
  // width as uintptr_t.
  auto integer = [](const TSetting& aKey) { return static_cast<int>(ReadSettingInt(aKey)); };
  GConfig.IsDebug = integer(IsDebug) == 1;
  GConfig.softver = ReadSetting(MainSoftVer);
  GConfig.HTTPUseContrlType = integer(HTTPUseContrlType);
  GConfig.HTTPIsSyncRequest = integer(HTTPIsSyncRequest);
  GConfig.HTTPConnectTimeout = integer(HTTPConnectTimeout);
  GConfig.HTTPReadTimeout = integer(HTTPReadTimeout);
  GConfig.HostAppRevMSGHandle = static_cast<uintptr_t>(ReadSettingInt(RevMSGHandle));
  // Make the keys visible for editing.
  WriteSettingDefault(IsSDKDebug, IsSDKDebug.Default);
  WriteSettingDefault(HTTPIsSyncRequest, IntToStr(GConfig.HTTPIsSyncRequest));
  WriteSettingDefault(HTTPConnectTimeout, IntToStr(GConfig.HTTPConnectTimeout));
  WriteSettingDefault(HTTPReadTimeout, IntToStr(GConfig.HTTPReadTimeout));
}
#endif

#ifdef NV_UPDATER_BUILD
std::string TnvLib::IniRead(const std::string& aSect, const std::string& aName, const std::string& aIniFile,
                            const std::string& aDefValue, bool aIsWriteDef) {
  platform::TIniFile ini(ResolveIniFile(aIniFile));
  // With aIsWriteDef, a key that is absent is written with the default and the default is returned
  // at once. A key that exists, even with an empty value, is read normally. The result of
  // WriteString is not checked here.
  if (aIsWriteDef && !ini.ValueExists(aSect, aName)) {
    ini.WriteString(aSect, aName, aDefValue);
    return aDefValue;
  }
  return ini.ReadString(aSect, aName, aDefValue);
}

std::string TnvLib::IniOptRead(const std::string& aName, const std::string& aDefValue, bool aIsWriteDef,
                               const std::string& aIniFile) {
  return IniRead(OptionSection(), aName, aIniFile, aDefValue, aIsWriteDef);
}
#else
std::string TnvLib::IniRead(const std::string& aSect, const std::string& aName, const std::string& aIniFile,
                            const std::string& aDefValue) {
  // Client reads never write to the file; a missing key yields aDefValue from ReadString.
  return platform::TIniFile(ResolveIniFile(aIniFile)).ReadString(aSect, aName, aDefValue);
}

std::string TnvLib::IniOptRead(const std::string& aName, const std::string& aDefValue, const std::string& aIniFile) {
  return IniRead(OptionSection(), aName, aIniFile, aDefValue);
}
#endif

bool TnvLib::IniWrite(const std::string& aSect, const std::string& aName, const std::string& aIniFile,
                      const std::string& aValue) {
  platform::TIniFile ini(ResolveIniFile(aIniFile));
  bool ok = ini.WriteString(aSect, aName, aValue);
#ifdef NV_UPDATER_BUILD
  return ok;
#else
  (void)ok;  // the client build reports success whatever happened
  return true;
#endif
}

bool TnvLib::IniOptWrite(const std::string& aName, const std::string& aValue, const std::string& aIniFile) {
  return IniWrite(OptionSection(), aName, aIniFile, aValue);
}

#ifndef NV_UPDATER_BUILD
std::string TnvLib::RegRead(const std::string& aKey, const std::string& aName, int aRoot,
                            const std::string& aDefValue) {
  // The key is first opened read-only and then by OpenKey with false as its second argument; if
  // both fail, aDefValue is returned silently.
  platform::TRegistry reg(RootOf(aRoot));
  if (!reg.OpenKeyReadOnly(aKey) && !reg.OpenKey(aKey, false)) return aDefValue;
  std::string value;
  if (reg.ReadString(aName, value)) return value;
  // A log entry is made only when the value exists but ReadString failed; a missing value just
  // yields aDefValue.
  if (reg.ValueExists(aName)) Log("读取注册表[" + aKey + "]字段“" + aName + "”值失败：" + reg.LastError());
  return aDefValue;
}

bool TnvLib::RegWrite(const std::string& aKey, const std::string& aName, int aRoot, const std::string& aValue) {
  // Writes go through the 64-bit registry view, whereas RegRead opens the registry without naming
  // a view. A failed open or write is logged with the registry's last error.
  platform::TRegistry reg(RootOf(aRoot), platform::TRegView::View64);
  if (reg.OpenKey(aKey, false) && reg.WriteString(aName, aValue)) return true;
  Log("写入注册表[" + aKey + "]字段“" + aName + "”字符串“" + aValue + "”失败：" + reg.LastError());
  return false;
}
#endif

}  // namespace nv
