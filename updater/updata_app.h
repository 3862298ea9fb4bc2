// The updater program NVUpdata around the engine: its start arguments, settings and modes (check
// only, interactive, automatic, fully automatic), the single-instance guard named after its path,
// the put-to-database program and the completion of its own replacement at exit. Without a window
// it logs and reports progress on the terminal (a progress bar when standard output is one).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nv {

// Exit codes of the window-less program.
enum TUpdataExit { kUpdataOk = 0, kUpdataFailed = 1, kUpdataBadArgs = 2 };

// The five start arguments, each "-" + value.
struct TUpdataArgs {
  std::string Host;  // update folder URL with "/" separators and a trailing "/"
  bool OnlyCheck = false;
  bool AllAuto = false;
  int64_t AppWinHandle = 0;
  int AppRecMsgId = 0;
  std::string AppTitle;
  std::string AppVer;
};

// Reads the arguments (without the program name). False with a message when the update folder is
// missing or not an http(s) URL, or there are more than five.
bool ParseUpdataArgs(const std::vector<std::string>& aArgs, TUpdataArgs& aOut, std::string& aErro);

// The name of the single-instance mutex: the program file's path with every "/" as "&&&".
std::string UpdataMutexName(const std::string& aOwnFile);

// The restart guard: true when "LastUpgrade" lies at most aCheckSeconds whole seconds from aNow.
bool WithinRestartGuard(double aLastUpgrade, bool aLastUpgradeValid, int aCheckSeconds, double aNow);

// The updater's working folders (log/, temp/, Backup/) of the program folder are plain folders,
// not links; false with a message otherwise (the updater then changes nothing).
bool CheckWorkFolders(const std::string& aProgramDir, std::string& aErro);

// Completes the replacement of the updater's own file when it ends: "_old" goes, and a waiting
// "_New" takes the program's name (the current file becomes "_old").
void FinishSelfReplace(const std::string& aOwnFile);

// Runs the program; the result is the exit code.
int RunUpdata(const std::vector<std::string>& aArgs);

// The usage text.
std::string UpdataUsage();

}  // namespace nv
