// Small test helpers: a temporary folder removed at the end, a temporary program folder, whole-file
// read/write, waiting for a file another process writes, an environment variable for a scope.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/app_dir.h"

namespace nv::test {

class TTempDir {
 public:
  TTempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "nvtest-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    FPath = tmpl + "/";
  }
  ~TTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  // The folder with a trailing "/".
  const std::string& Path() const { return FPath; }
  std::string operator/(const std::string& aName) const { return FPath + aName; }

 private:
  std::string FPath;
};

inline void WriteText(const std::string& aFile, const std::string& aText, bool aExecutable = false) {
  {
    std::ofstream out(aFile, std::ios::binary | std::ios::trunc);
    out << aText;
  }
  if (aExecutable) ::chmod(aFile.c_str(), 0755);
}

inline std::string ReadText(const std::string& aFile) {
  std::ifstream in(aFile, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Waits until aFile exists and ends with a line break (written completely by another process).
inline bool WaitForFile(const std::string& aFile, int aTimeoutMs = 10000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(aTimeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    std::string text = ReadText(aFile);
    if (!text.empty() && text.back() == '\n') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A temporary folder that is the program folder (platform::AppDir) for the life of the object:
// NVWMConfig.ini, data/, log/ and the store file of a test go there.
class TProgramDir : public TTempDir {
 public:
  TProgramDir() { platform::SetAppDirOverride(Path()); }
  ~TProgramDir() { platform::SetAppDirOverride(""); }

  // aText into the file aRelative of the folder, creating its folders.
  void WriteFile(const std::string& aRelative, const std::string& aText) const {
    const std::filesystem::path p(Path() + aRelative);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << aText;
  }
  void WriteIni(const std::string& aText) const { WriteFile("NVWMConfig.ini", aText); }

#ifdef NV_TEST_BIN_DIR
  // The upgrade packages the build made (data/99999.dat, data/sqlite/99999.dat, ...).
  void CopyPackages() const {
    namespace fs = std::filesystem;
    fs::copy(fs::path(NV_TEST_BIN_DIR) / "data", fs::path(Path()) / "data",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
#endif
};

// Sets an environment variable for the life of the object.
class TScopedEnv {
 public:
  TScopedEnv(const char* aName, const std::string& aValue) : FName(aName) {
    if (const char* old = std::getenv(aName)) {
      FHad = true;
      FOld = old;
    }
    ::setenv(aName, aValue.c_str(), 1);
  }
  ~TScopedEnv() {
    if (FHad) {
      ::setenv(FName.c_str(), FOld.c_str(), 1);
    } else {
      ::unsetenv(FName.c_str());
    }
  }
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

 private:
  std::string FName;
  std::string FOld;
  bool FHad = false;
};

}  // namespace nv::test
