// Small test helpers: a temporary folder removed at the end, whole-file read/write, waiting for a
// file another process writes.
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

namespace nv::testing {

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

}  // namespace nv::testing
