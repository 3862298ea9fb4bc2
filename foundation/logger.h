// TLogger: the daily text log ("log/" + prefix + yyyymmdd + ".log"), one line per event.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/date_time.h"

namespace nv {

// The on-screen mirror of the log; a GUI supplies one (no window of the client sets it).
class ILogShower {
 public:
  virtual ~ILogShower() = default;
  virtual void ShowLogLine(const std::string& aTime, int aLevel, const std::string& aText) = 0;
};

class TLogger {
 public:
  TLogger();  // log folder = program folder + "log/"; raises when it cannot be created
  ~TLogger();
  TLogger(const TLogger&) = delete;
  TLogger& operator=(const TLogger&) = delete;

  void WriteLog(const std::string& aLog, int aLogLevel = 0);
  void WriteLogFmt(int aLogLevel, const char* aFormat, ...) __attribute__((format(printf, 3, 4)));
  void WriteSplit();
  void WriteFile(const std::string& aFile, const std::string& aText);

  bool Enabled() const;
  void SetEnabled(bool aEnabled);
  std::string LogFileDir() const;
  void SetLogFileDir(const std::string& aDir);  // raises "日志路径错误，日志类对象不能被创建"
  std::string LogFilenamePer() const;
  void SetLogFilenamePer(const std::string& aPrefix);
  void SetLogShower(ILogShower* aShower);
  std::string LogName() const;  // the open daily file, empty before the first line

  // Clock used for the file date and line time (tests inject one). nullptr: nv::Now().
  void SetClock(std::function<TDateTime()> aClock);

 private:
  mutable std::mutex FCSLock;
  std::mutex FCFLock;
  std::FILE* FFileStream = nullptr;
  ILogShower* FLogShower = nullptr;
  std::string FLogName;
  std::string FLogNamePer;
  bool FEnabled = false;
  std::string FLogFileDir;
  std::function<TDateTime()> FClock;
};

// The process logger (created by InitLogging, freed by DoneLogging). nullptr before/after.
TLogger* GLogger();
// The same logger, held: safe to write through while another thread runs DoneLogging.
std::shared_ptr<TLogger> GLoggerShared();
// Creates the logger with the prefix ("NVWM" or "NVUpdate"), enables it, writes one blank line.
// When the log folder cannot be created the process runs without a logger (GLogger() is nullptr):
// the reason goes to standard error and the result is false.
bool InitLogging(const std::string& aPrefix);
void DoneLogging();

}  // namespace nv
