// TnvLib: file dates and sizes, and processes (the updater build only; foundation/CMakeLists.txt
// lists this file for nv_foundation_updater).
#include "foundation/nv_lib.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <filesystem>

#include "foundation/nv_lib_internal.h"
#include "foundation/text.h"
#include "platform/process.h"
#include "platform/user_process.h"

namespace nv {

using nvlib_detail::SlashPath;

bool TnvLib::IsDebug() {
  return StrToIntDef(IniOptRead("IsDebug", "0", true), 0) == 1;
}

int64_t TnvLib::GetFileSize(const std::string& FileName) {
  struct stat st {};
  if (::stat(SlashPath(FileName).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<int64_t>(st.st_size);
}

std::string TnvLib::GetFileTime(const std::string& FileName, int FileDateType) {
  std::string name = SlashPath(FileName);
  if (StartsWith(name, "./")) name = GetCurrPath() + name.substr(2);
  struct statx stx {};
  if (::statx(AT_FDCWD, name.c_str(), 0, STATX_BTIME | STATX_ATIME | STATX_MTIME, &stx) != 0) return std::string();
  int64_t seconds = 0;
  switch (FileDateType) {
    case 0:  // creation; file systems without a birth time give the last write
      seconds = (stx.stx_mask & STATX_BTIME) ? stx.stx_btime.tv_sec : stx.stx_mtime.tv_sec;
      break;
    case 1:
      seconds = stx.stx_atime.tv_sec;
      break;
    case 2:
      seconds = stx.stx_mtime.tv_sec;
      break;
    default:
      return std::string();
  }
  seconds -= ((seconds % 2) + 2) % 2;  // two-second precision, as file dates in DOS format
  return FormatDateTime("yyyy-mm-dd hh:nn:ss", FromTimeT(seconds));
}

bool TnvLib::SetFileDateTime(const std::string& sFile, TDateTime MdDatetime, TDateTime CrDatetime) {
  try {
    // File dates with two-second precision cover 1980 to 2107.
    const TDateTime low = EncodeDate(1980, 1, 1), high = EncodeDate(2108, 1, 1);
    if (MdDatetime < low || MdDatetime >= high || CrDatetime < low || CrDatetime >= high) {
      Log("[设置文件时间]时间转换失败");
      return false;
    }
    int64_t t = ToTimeT(MdDatetime);
    t -= ((t % 2) + 2) % 2;
    // Linux keeps no settable creation time; access and last write time are set.
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(t);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    const bool ok = ::utimensat(AT_FDCWD, SlashPath(sFile).c_str(), times, 0) == 0;
    Log(std::string("[设置文件时间]SetFileTime") + (ok ? "成功" : "失败") + "：" + sFile);
    return ok;
  } catch (const std::exception& e) {
    Log(std::string("[设置文件时间]出错：") + e.what());
    return false;
  }
}

std::string TnvLib::ProcFile(int ProcessID) {
  return platform::ProcFile(ProcessID);
}

int TnvLib::ProcFind(const std::string& aProcFile) {
  return platform::ProcFind(SlashPath(aProcFile));
}

bool TnvLib::ProcClose(const std::string& aProcFile) {
  return platform::ProcClose(SlashPath(aProcFile));
}

bool TnvLib::ProcCreate(const std::string& aProcFile) {
  // Started as the logged-on user, never as root: an elevated updater must not hand root to the
  // programs it starts.
  platform::TRunUser user;
  if (!platform::SessionUser(GetCurrPath(), user)) {
    Log("打开程序失败，未找到登录用户", true);
    return false;
  }
  const std::string file = SlashPath(aProcFile);
  platform::TSpawnOptions options;
  options.Detached = true;
  options.WorkDir = std::filesystem::path(file).parent_path().string();
  int pid = 0;
  std::string erro;
  if (platform::StartProcessAs({file}, options, user, pid, erro)) return true;
  Log("打开文件时出错：" + erro);
  return false;
}

bool TnvLib::ProcShellEx(const std::string& aProcFile) {
  std::string erro;
  return platform::ShellOpen(SlashPath(aProcFile), erro);
}

}  // namespace nv
