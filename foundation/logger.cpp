#include "foundation/logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "foundation/text.h"
#include "platform/app_dir.h"

namespace nv {

namespace {

const char kDirError[] = "日志路径错误，日志类对象不能被创建";

std::string LevelTag(int aLevel) {
  switch (aLevel) {
    case 0:
      return "[消息] ";
    case 1:
      return "[提示] ";
    case 2:
      return "[警告] ";
    case 3:
      return "[错误] ";
    default:
      return std::string();
  }
}

std::string WithSlash(std::string aDir) {
  if (!aDir.empty() && aDir.back() != '/') aDir += '/';
  return aDir;
}

// Creates the folder when missing (the last level for the owner and group only); false when it
// neither exists nor can be made.
bool EnsureDir(const std::string& aDir) {
  std::error_code ec;
  if (std::filesystem::is_directory(aDir, ec)) return true;
  std::filesystem::create_directories(aDir, ec);
  if (!std::filesystem::is_directory(aDir, ec)) return false;
  ::chmod(aDir.c_str(), 0750);
  return true;
}

// Opens a log file for appending. The log holds order numbers and the shop's business: it is made
// readable by the owner and group only, and a file made earlier with a wider mode is narrowed.
std::FILE* OpenLogFile(const std::string& aPath) {
  // Never through a link planted under the log's name (the updater runs as root in the shop's folder).
  const int fd = ::open(aPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0640);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 0037) != 0)
    ::fchmod(fd, st.st_mode & 0740);
  std::FILE* f = ::fdopen(fd, "a");
  if (!f) ::close(fd);
  return f;
}

void WriteBytes(std::FILE* aFile, const std::string& aBytes, const std::string& aName) {
  if (std::fwrite(aBytes.data(), 1, aBytes.size(), aFile) != aBytes.size() || std::fflush(aFile) != 0)
    throw std::runtime_error("写日志文件失败：" + aName);
}

}  // namespace

TLogger::TLogger() {
  SetLogFileDir(platform::AppDir() + "log/");
}

TLogger::~TLogger() {
  std::lock_guard<std::mutex> lock(FCSLock);
  if (FFileStream) std::fclose(FFileStream);
  FFileStream = nullptr;
}

void TLogger::WriteLog(const std::string& aLog, int aLogLevel) {
  std::lock_guard<std::mutex> lock(FCSLock);
  if (!FEnabled) return;
  const TDateTime now = FClock ? FClock() : Now();
  // One entry is one line: line breaks and terminal sequences in a text (ours or from outside)
  // are written visibly, so no text can add or disguise a line.
  const std::string text = EscapeControls(aLog);
  if (FLogShower) FLogShower->ShowLogLine(FormatDateTime("hh:nn:ss", now), aLogLevel, text);
  if (aLogLevel < 0) return;

  const std::string name = FLogFileDir + FLogNamePer + FormatDateTime("yyyymmdd", now) + ".log";
  if (name != FLogName || !FFileStream) {
    // A new day (or folder, or prefix): close the old file, append to or create the new one.
    if (FFileStream) std::fclose(FFileStream);
    FFileStream = nullptr;
    FLogName = name;
    FFileStream = OpenLogFile(name);
    if (!FFileStream) throw std::runtime_error("无法打开日志文件：" + name);
  }
  std::string line;
  if (!text.empty()) line = FormatDateTime("hh:nn:ss.zzz", now) + " " + LevelTag(aLogLevel) + text;
  line += "\r\n";
  // Append mode already writes at the end, also when another process appended meanwhile.
  WriteBytes(FFileStream, line, FLogName);
}

void TLogger::WriteLogFmt(int aLogLevel, const char* aFormat, ...) {
  va_list args;
  va_start(args, aFormat);
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, aFormat, copy);
  va_end(copy);
  std::string text;
  if (n > 0) {
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), aFormat, args);
    text.assign(buf.data(), static_cast<size_t>(n));
  }
  va_end(args);
  WriteLog(text, aLogLevel);
}

void TLogger::WriteSplit() {
  WriteLog(std::string(), 0);
}

void TLogger::WriteFile(const std::string& aFile, const std::string& aText) {
  std::lock_guard<std::mutex> lock(FCFLock);
  const size_t slash = aFile.rfind('/');
  const std::string namePart = slash == std::string::npos ? aFile : aFile.substr(slash + 1);
  if (namePart.empty()) return;
  std::string path = aFile;
  if (slash == std::string::npos) path = LogFileDir() + aFile;
  std::FILE* f = OpenLogFile(path);
  if (!f) throw std::runtime_error("无法打开文件：" + path);
  try {
    WriteBytes(f, aText + "\r\n", path);
  } catch (...) {
    std::fclose(f);
    throw;
  }
  std::fclose(f);
}

bool TLogger::Enabled() const {
  std::lock_guard<std::mutex> lock(FCSLock);
  return FEnabled;
}

void TLogger::SetEnabled(bool aEnabled) {
  std::lock_guard<std::mutex> lock(FCSLock);
  FEnabled = aEnabled;
}

std::string TLogger::LogFileDir() const {
  std::lock_guard<std::mutex> lock(FCSLock);
  return FLogFileDir;
}

void TLogger::SetLogFileDir(const std::string& aDir) {
  const std::string dir = WithSlash(aDir);
  if (dir.empty() || !EnsureDir(dir)) throw std::runtime_error(kDirError);
  std::lock_guard<std::mutex> lock(FCSLock);
  FLogFileDir = dir;
}

std::string TLogger::LogFilenamePer() const {
  std::lock_guard<std::mutex> lock(FCSLock);
  return FLogNamePer;
}

void TLogger::SetLogFilenamePer(const std::string& aPrefix) {
  std::lock_guard<std::mutex> lock(FCSLock);
  FLogNamePer = aPrefix;
}

void TLogger::SetLogShower(ILogShower* aShower) {
  std::lock_guard<std::mutex> lock(FCSLock);
  FLogShower = aShower;
}

std::string TLogger::LogName() const {
  std::lock_guard<std::mutex> lock(FCSLock);
  return FLogName;
}

void TLogger::SetClock(std::function<TDateTime()> aClock) {
  std::lock_guard<std::mutex> lock(FCSLock);
  FClock = std::move(aClock);
}

namespace {
std::mutex gLoggerMutex;
std::shared_ptr<TLogger> gLogger;
}  // namespace

TLogger* GLogger() {
  std::lock_guard<std::mutex> lock(gLoggerMutex);
  return gLogger.get();
}

std::shared_ptr<TLogger> GLoggerShared() {
  std::lock_guard<std::mutex> lock(gLoggerMutex);
  return gLogger;
}

bool InitLogging(const std::string& aPrefix) {
  std::shared_ptr<TLogger> logger;
  try {
    logger = std::make_shared<TLogger>();
    logger->SetLogFilenamePer(aPrefix);
    logger->SetEnabled(true);
    logger->WriteSplit();
  } catch (const std::exception& e) {
    // Without a usable log folder the program runs without a log rather than not at all.
    std::fprintf(stderr, "%s (%s)\n", e.what(), aPrefix.c_str());
  }
  std::lock_guard<std::mutex> lock(gLoggerMutex);
  gLogger = std::move(logger);
  return gLogger != nullptr;
}

void DoneLogging() {
  std::shared_ptr<TLogger> old;
  {
    std::lock_guard<std::mutex> lock(gLoggerMutex);
    old.swap(gLogger);
  }
  // Freed here, or by the last thread still writing through GLoggerShared().
}

}  // namespace nv
