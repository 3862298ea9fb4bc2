/*
 * Loads one run's settings from [Options] of NVUpdata.ini through the key table in
 * updata_settings.h, one read per key. Keys marked so have their default written when missing.
 * UpdataDateTimeText gives the text stored under LastUpgrade.
 */
#include "updater/updata_settings.h"

#include "foundation/nv_lib.h"
#include "foundation/text.h"

namespace nv {

std::string ReadUpdataKey(const TUpdataKey& aKey) {
  return TnvLib::IniOptRead(aKey.Name, aKey.Default, aKey.WriteDefault);
}

std::string UpdataDateTimeText(TDateTime aTime) {
  return FormatDateTime("yyyy-MM-dd HH:mm:ss", aTime);
}

TUpdataSettings ReadUpdataSettings() {
  using namespace updata_key;
  TUpdataSettings s;
  auto intOf = [](const TUpdataKey& aKey) {
    // Numeric values are trimmed; text that is not a number falls back to the key's own default,
    // so "abc" for NetDownTimeout gives 3600000.
    return StrToIntDef(Trim(ReadUpdataKey(aKey)), StrToIntDef(aKey.Default, 0));
  };
  s.AutoUpGrade = intOf(AutoUpGrade);
  s.AppTitle = ReadUpdataKey(AppTitle);
  s.AppVer = ReadUpdataKey(AppVer);
  s.PutToDBParm1 = Trim(ReadUpdataKey(PutToDBParm1));
  s.PutToDBParm2 = Trim(ReadUpdataKey(PutToDBParm2));
  s.NetDownTimeout = intOf(NetDownTimeout);
  s.NetStallTimeout = intOf(NetStallTimeout);
  s.bShow = intOf(bShow) == 1;
  s.SkinName = ReadUpdataKey(SkinName);
  s.SliderTime = intOf(SliderTime);
  s.IsDebug = intOf(IsDebug) == 1;
  // An unparseable LastUpgrade sets LastUpgradeValid false and the time 0, which
  // WithinRestartGuard treats as no guard.
  s.LastUpgradeValid = TryStrToDateTime(Trim(ReadUpdataKey(LastUpgrade)), s.LastUpgrade);
  if (!s.LastUpgradeValid) s.LastUpgrade = 0;
  s.LastUpgradeCheckTime = intOf(LastUpgradeCheckTime);
  // A key file path is relative to the program folder unless absolute.
  const std::string key = Trim(ReadUpdataKey(ManifestPubKey));
  // An absolute path is kept and any other is resolved against the program folder; an empty value
  // leaves the path empty.
  if (!key.empty()) s.ManifestPubKey = key[0] == '/' ? key : TnvLib::GetABSPath(key, TnvLib::GetCurrPath());
  return s;
}

}  // namespace nv
