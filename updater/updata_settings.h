// "NVUpdata.ini" [Options]: every key the updater reads, with its default, in one place.
#pragma once

#include <string>

#include "foundation/date_time.h"

namespace nv {

struct TUpdataKey {
  const char* Name;
  const char* Default;
  bool WriteDefault;  // the default is stored into the file when the key is missing
};

namespace updata_key {
inline constexpr TUpdataKey AutoUpGrade{"AutoUpGrade", "0", false};
inline constexpr TUpdataKey AppTitle{"AppTitle", "青禾软件客户端智能更新", false};
inline constexpr TUpdataKey AppVer{"AppVer", "1.0.0.1", false};
inline constexpr TUpdataKey PutToDBParm1{"PutToDBParm1", "", false};
inline constexpr TUpdataKey PutToDBParm2{"PutToDBParm2", "", false};
inline constexpr TUpdataKey NetDownTimeout{"NetDownTimeout", "3600000", false};
inline constexpr TUpdataKey bShow{"bShow", "0", true};
inline constexpr TUpdataKey SkinName{"SkinName", "skyblue", true};
inline constexpr TUpdataKey SliderTime{"SliderTime", "5000", true};
inline constexpr TUpdataKey IsDebug{"IsDebug", "0", true};
inline constexpr TUpdataKey LastUpgrade{"LastUpgrade", "0", false};
inline constexpr TUpdataKey LastUpgradeCheckTime{"LastUpgradeCheckTime", "10", true};
// Our own: a PEM file with the Ed25519 public key the manifest must be signed with (relative to the
// program folder or absolute). Empty: manifests are not signed.
inline constexpr TUpdataKey ManifestPubKey{"ManifestPubKey", "", false};
// Our own: ms a transfer may stall (almost no bytes arriving) before it is given up and resumed by
// the next try; "NetDownTimeout" applies when it is shorter.
inline constexpr TUpdataKey NetStallTimeout{"NetStallTimeout", "60000", false};
}  // namespace updata_key

// The settings of one run.
struct TUpdataSettings {
  int AutoUpGrade = 0;  // 1 update without asking, 2 fully automatic
  std::string AppTitle;
  std::string AppVer;
  std::string PutToDBParm1;
  std::string PutToDBParm2;
  int NetDownTimeout = 3600000;  // ms
  int NetStallTimeout = 60000;   // ms
  bool bShow = false;
  std::string SkinName;
  int SliderTime = 5000;
  bool IsDebug = false;
  TDateTime LastUpgrade = 0;
  bool LastUpgradeValid = true;   // false: "LastUpgrade" could not be read as a date-time
  int LastUpgradeCheckTime = 10;  // seconds
  std::string ManifestPubKey;     // resolved path, empty when not set
};

// Reads [Options] of "NVUpdata.ini" in the program folder, writing the defaults marked so.
TUpdataSettings ReadUpdataSettings();
// Reads one key (its default written when marked so and missing).
std::string ReadUpdataKey(const TUpdataKey& aKey);
// The date-time text of the updater ("yyyy-MM-dd HH:mm:ss").
std::string UpdataDateTimeText(TDateTime aTime);

}  // namespace nv
