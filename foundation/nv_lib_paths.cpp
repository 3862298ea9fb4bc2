// TnvLib: the program folder and the updater's folders and path helpers.
#include "foundation/nv_lib.h"

#include <filesystem>

#include "foundation/nv_lib_internal.h"
#include "platform/app_dir.h"

namespace nv {

namespace nvlib_detail {

// The path is taken by value and every backslash in it is replaced by a slash.
std::string SlashPath(std::string aPath) {
  for (char& c : aPath)
    if (c == '\\') c = '/';
  return aPath;
}

}  // namespace nvlib_detail

using nvlib_detail::SlashPath;

#ifdef NV_UPDATER_BUILD
namespace {

// An empty folder stays empty rather than becoming "/".
std::string WithSlash(std::string aDir) {
  if (!aDir.empty() && aDir.back() != '/') aDir += '/';
  return aDir;
}

std::string EnsureFolder(const std::string& aDir) {
  std::error_code ec;
  std::filesystem::create_directories(aDir, ec);  // errors ignored: the caller finds out on use
  return aDir;
}

}  // namespace
#endif

std::string TnvLib::GetCurrPath() {
  return platform::AppDir();
}

#ifdef NV_UPDATER_BUILD
// Every "../" anywhere in the path is removed and counted, and each one drops the last folder of
// the base. For example, "../../a.txt" on "/opt/app/bin/" gives "/opt/a.txt".
std::string TnvLib::GetABSPath(const std::string& aPath, const std::string& aCurrPath) {
  std::string path = SlashPath(aPath);
  std::string base = SlashPath(aCurrPath);
  // Each "../" takes one folder off the base.
  int up = 0;
  for (size_t pos; (pos = path.find("../")) != std::string::npos;) {
    path.erase(pos, 3);
    ++up;
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  for (int i = 0; i < up; ++i) {
    size_t slash = base.rfind('/');
    // A base with no slash left, such as "C:", is cleared, and the path is then returned without a
    // base.
    if (slash == std::string::npos) {
      base.clear();
      break;
    }
    // A slash at position 0 keeps the root "/", which is never climbed past.
    base.erase(slash == 0 ? 1 : slash);
    if (base == "/") break;
  }
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (base.empty()) return path;
  return WithSlash(base) + path;
}

// The folder is created on every call, so callers may use the result directly.
std::string TnvLib::GetTempPath() {
  return EnsureFolder(GetCurrPath() + "temp/");
}
std::string TnvLib::GetBackupPath() {
  return EnsureFolder(GetCurrPath() + "Backup/");
}
std::string TnvLib::GetSliderPath() {
  return EnsureFolder(GetCurrPath() + "temp/Slider/");
}

std::string TnvLib::GetUrlFileName(const std::string& aUrl) {
  size_t slash = aUrl.rfind('/');
  // Returns the text after the last '/', with any query string kept. For example, "h/f.zip?x=1"
  // gives "f.zip?x=1", and a URL ending in '/' gives an empty string.
  return slash == std::string::npos ? aUrl : aUrl.substr(slash + 1);
}

bool TnvLib::DirExists(const std::string& aPath) {
  std::error_code ec;
  std::string dir = SlashPath(aPath);
  if (std::filesystem::is_directory(dir, ec)) return true;
  // A missing folder is created, so the check returns true after a successful creation as well.
  std::filesystem::create_directories(dir, ec);
  return std::filesystem::is_directory(dir, ec);
}

bool TnvLib::CheckFileDir(const std::string& aFile) {
  std::string dir = std::filesystem::path(SlashPath(aFile)).parent_path().string();
  // A bare file name has no parent folder and passes without touching the file system.
  if (dir.empty()) return true;
  return DirExists(dir);
}
#endif

}  // namespace nv
