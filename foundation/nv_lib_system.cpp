// TnvLib: program version, host, the updater's start, single instance and the log.
#include "foundation/nv_lib.h"
#include "foundation/settings.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "foundation/logger.h"
#include "foundation/nv_const.h"
#include "platform/named_mutex.h"
#include "platform/process.h"

#ifndef NV_APP_VERSION
#define NV_APP_VERSION "0.0.0.0"
#endif

namespace nv {

namespace {

#ifndef NV_UPDATER_BUILD
const char kAppTitle[] = "青禾外卖平台助手";
#endif

bool DebugOn() {
#ifdef NV_UPDATER_BUILD
  return TnvLib::IsDebug();
#else
  return GConfig.IsDebug;
#endif
}

}  // namespace

#ifndef NV_UPDATER_BUILD
std::string TnvLib::GetVersion() {
  // The program version is built in (there are no version resources in Linux executables).
  int part[4] = {0, 0, 0, 0};
  std::sscanf(NV_APP_VERSION, "%d.%d.%d.%d", &part[0], &part[1], &part[2], &part[3]);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", part[0] & 0xFFFF, part[1] & 0xFFFF, part[2] & 0xFFFF, part[3] & 0xFFFF);
  return buf;
}

std::string TnvLib::GetAppVersion() {
  return GetVersion();
}

std::string TnvLib::GetHostName() {
  return platform::HostName();
}

std::string TnvLib::GetLocalIP() {
  return platform::LocalIPv4();
}

// The system's locale formats are not ours to change on Linux, and every date-time text this
// program writes uses an explicit pattern, so there is nothing to set.
void TnvLib::SetSysDateFormat() {}

bool TnvLib::CheckUpgrade(std::string& aErro) {
  aErro.clear();
  const std::string updater = GetCurrPath() + "NVUpdata";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(updater, ec)) {
    aErro = "未找到升级程序";
    return false;
  }
  const std::string url = ReadSetting(setting::UpdateUrl);
  const std::vector<std::string> argv = {
      updater, "-" + url, "-0", "-0", std::string("-") + kAppTitle, "-" + GetAppVersion()};
  platform::TSpawnOptions options;
  options.Hidden = true;
  options.Detached = true;
  options.WorkDir = GetCurrPath();
  int pid = 0;
  std::string erro;
  if (!platform::StartProcess(argv, options, pid, erro)) {
    aErro = "运行升级程序出错：" + erro;
    return false;
  }
  return true;
}

bool TnvLib::OpenUrl(const std::string& aUrl) {
  std::string erro;
  if (platform::ShellOpen(aUrl, erro)) return true;
  Log("打开网址失败：" + erro);
  return false;
}
#endif

// Every date-time text of this program is written with an explicit pattern ("yyyy-MM-dd",
// "HH:mm:ss", see FormatDateTime), so there is no process-wide format to set.
void TnvLib::SetDateFormat() {}

bool TnvLib::CheckOnlyRunn(const std::string& aMutexKey) {
  return !platform::TNamedMutex::TryAcquire(aMutexKey);
}

void TnvLib::Log(const std::string& aLog, bool aIsLog) {
  try {
    std::shared_ptr<TLogger> logger = GLoggerShared();
    if (!logger) return;
    if (aIsLog || DebugOn()) logger->WriteLog(aLog, 0);
  } catch (...) {
    // Logging never stops the program.
  }
}

}  // namespace nv
