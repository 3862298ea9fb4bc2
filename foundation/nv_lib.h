// TnvLib: stateless helpers shared by the client and the updater. One source, two builds: the
// updater build (NV_UPDATER_BUILD defined) reads "NVUpdata.ini" [Options] and has the file and
// process helpers; the client build reads "NVWMConfig.ini" [Option].
// The definitions live in one file per topic below: foundation/nv_lib_<topic>.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/date_time.h"

namespace nv {

class TnvLib {
 public:
  // Configuration file of this build and its option section.
  static std::string ConfigFileName();  // "NVWMConfig.ini" or "NVUpdata.ini"
  static std::string OptionSection();   // "Option" or "Options"

  // --- Configuration and registry --- (nv_lib_config.cpp)
#ifndef NV_UPDATER_BUILD
  static void ReadConfig();  // fills GConfig from "NVWMConfig.ini"
#endif
  // aIniFile empty: the build's configuration file; a bare name: that file in the program folder;
  // a path: used as is.
  static std::string ResolveIniFile(const std::string& aIniFile);
#ifdef NV_UPDATER_BUILD
  static std::string IniRead(const std::string& aSect, const std::string& aName, const std::string& aIniFile,
                             const std::string& aDefValue, bool aIsWriteDef = false);
  static std::string IniOptRead(const std::string& aName, const std::string& aDefValue, bool aIsWriteDef = false,
                                const std::string& aIniFile = "");
#else
  static std::string IniRead(const std::string& aSect, const std::string& aName, const std::string& aIniFile,
                             const std::string& aDefValue);
  static std::string IniOptRead(const std::string& aName, const std::string& aDefValue,
                                const std::string& aIniFile = "");
#endif
  static bool IniWrite(const std::string& aSect, const std::string& aName, const std::string& aIniFile,
                       const std::string& aValue);
  static bool IniOptWrite(const std::string& aName, const std::string& aValue, const std::string& aIniFile = "");
#ifndef NV_UPDATER_BUILD
  static std::string RegRead(const std::string& aKey, const std::string& aName, int aRoot,
                             const std::string& aDefValue);
  static bool RegWrite(const std::string& aKey, const std::string& aName, int aRoot, const std::string& aValue);
#endif

  // --- Paths --- (nv_lib_paths.cpp; folders end with "/")
  static std::string GetCurrPath();
#ifdef NV_UPDATER_BUILD
  static std::string GetABSPath(const std::string& aPath, const std::string& aCurrPath);
  static std::string GetTempPath();
  static std::string GetBackupPath();
  static std::string GetSliderPath();
  static std::string GetUrlFileName(const std::string& aUrl);
  static bool DirExists(const std::string& aPath);
  static bool CheckFileDir(const std::string& aFile);
#endif

  // --- Digests and ciphers --- (nv_lib_crypto.cpp)
#ifndef NV_UPDATER_BUILD
  static std::string GetMd5(const std::string& aSrc);
  static std::string GetHMd5(const std::string& aSrc, const std::string& aKey);
  static std::string StrSha1(const std::string& aSrc);
  static std::string StrSha2(const std::string& aSrc);
  static std::string AESEncrypt(const std::string& aData, const std::string& aKey);
  static std::string AESDecrypt(const std::string& aData, const std::string& aKey);
  static std::string DESEncrypt(const std::string& aData, const std::string& aKey);
  static std::string DESDecrypt(const std::string& aData, const std::string& aKey);
#endif
#ifdef NV_UPDATER_BUILD
  static std::string GetFileMD5(const std::string& sFile);
#endif

  // --- Encodings, time and text --- (nv_lib_text.cpp)
#ifndef NV_UPDATER_BUILD
  static std::string ToBase64(const std::string& aData);
  static std::string FoBase64(const std::string& aBase64);
  static std::string AnsiToUnicode(const std::string& aAnsiStr);
  static std::string UnicodeToAnsi(const std::string& aSubUnicode);
  static int64_t GetTimestampValue(const std::string& aPlatformId);
  static std::string GetTimestamp(const std::string& aPlatformId);
  static TDateTime GetDatetime(int64_t aTimestamp);
  static std::string FormatLeft(const std::string& aStr, int aWidth, const std::string& aChar);
  static std::string FormatRight(const std::string& aStr, int aWidth, const std::string& aChar);
  static int GetRandom(int aRange, int aMin);
  static std::string GetRandom(int aSize);
  static std::string GetGUID();
  static std::string SqlStr(const std::string& aSql);
#endif
#ifdef NV_UPDATER_BUILD
  static int64_t DateTimeToMilliseconds(TDateTime ADateTime);
  static std::string FMT(const std::string& aFormat, TDateTime aDate);
  static std::string ConvertBytes(int64_t aBytes);
#endif
  static std::string GetTagStr(const std::string& aSrc, const std::string& aTag1, const std::string& aTag2);
  template <typename T>
  static T Iif(bool b, T vTrue, T vFalse) {
    return b ? vTrue : vFalse;
  }

  // --- Pictures --- (nv_lib_pictures.cpp: link nv_foundation_pictures, which brings QtGui)
#ifndef NV_UPDATER_BUILD
  static std::string GetImgBytes(const std::string& aImgFile);
  static bool GetImgFromBytes(const std::string& aData, const std::string& aImgFile);
  static std::string GetImgBase64(const std::string& aImgFile);
  // Square JPEG re-encoding; raises std::runtime_error("压缩出错，..." / "编码出错，...").
  static std::string GetImgBase64(const std::string& aImgFile, int aMinSize, int aFileMaxSize);
#endif

  // --- System --- (nv_lib_system.cpp)
#ifndef NV_UPDATER_BUILD
  static std::string GetVersion();
  static std::string GetAppVersion();
  static std::string GetHostName();
  static std::string GetLocalIP();
  static void SetSysDateFormat();
  static bool CheckUpgrade(std::string& aErro);
  static bool OpenUrl(const std::string& aUrl);
#endif
  static void SetDateFormat();
  // True when another process holds the named mutex; otherwise takes it for the life of the process.
  static bool CheckOnlyRunn(const std::string& aMutexKey);
  static void Log(const std::string& aLog, bool aIsLog = false);

  // --- Process helpers --- (nv_lib_process.cpp)
#ifdef NV_UPDATER_BUILD
  static bool IsDebug();
  static int64_t GetFileSize(const std::string& FileName);
  static std::string GetFileTime(const std::string& FileName, int FileDateType);
  static bool SetFileDateTime(const std::string& sFile, TDateTime MdDatetime, TDateTime CrDatetime);
  static std::string ProcFile(int ProcessID);
  static int ProcFind(const std::string& aProcFile);
  static bool ProcClose(const std::string& aProcFile);
  static bool ProcCreate(const std::string& aProcFile);
  static bool ProcShellEx(const std::string& aProcFile);
#endif
};

}  // namespace nv
