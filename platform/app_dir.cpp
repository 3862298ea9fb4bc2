/*
 * Finds the program folder and the system root used to build paths. AppDir tries, in order, a
 * folder set within the process, a non-empty NV_APPDIR, and then the folder of the executable read
 * from /proc/self/exe. Each of these results ends in "/".
 */
#include "platform/app_dir.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <mutex>

namespace nv::platform {

namespace {
std::mutex gMutex;
std::string gOverride;

std::string WithSlash(std::string aDir) {
  if (aDir.empty() || aDir.back() != '/') aDir += '/';
  return aDir;
}
}  // namespace

std::string ExePath() {
  char buf[PATH_MAX];
  // readlink does not add a '\0', so one byte is kept free for it. A failure gives an empty path,
  // which AppDir turns into "./".
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  buf[n] = '\0';
  return buf;
}

std::string AppDir() {
  {
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gOverride.empty()) return WithSlash(gOverride);
  }
  if (const char* env = std::getenv("NV_APPDIR"); env && *env) return WithSlash(env);
  std::string exe = ExePath();
  auto pos = exe.rfind('/');
  if (pos == std::string::npos) return "./";
  return exe.substr(0, pos + 1);
}

void SetAppDirOverride(const std::string& aDir) {
  std::lock_guard<std::mutex> lock(gMutex);
  gOverride = aDir;
}

std::string SysRoot() {
  const char* env = std::getenv("NV_SYSROOT");
  return WithSlash(env && *env ? env : "/");
}

}  // namespace nv::platform
