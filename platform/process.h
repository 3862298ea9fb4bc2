// Programs and processes: starting programs with an argument list (never through a shell), finding
// and ending running programs by executable path, opening documents and URLs with the desktop's
// handler, and the host's name and address.
#pragma once

#include <string>
#include <vector>

namespace nv::platform {

struct TSpawnOptions {
  // No console: standard input and output go to /dev/null (a Windows program started hidden).
  bool Hidden = false;
  // Its own session; the process is never waited for (a background thread reaps it when it ends).
  bool Detached = false;
  // Working folder; empty keeps the caller's.
  std::string WorkDir;
};

// Starts aArgv[0] with the arguments aArgv[1..]; a name without '/' is looked up in PATH. True when
// the program was started (aPid set); false with a message when it could not be (missing, not
// executable...). Descriptors opened with close-on-exec (all of ours) are not inherited.
bool StartProcess(const std::vector<std::string>& aArgv, const TSpawnOptions& aOptions, int& aPid, std::string& aErro);
// Waits for a program started without Detached; its exit code, 128 + signal, or -1.
int WaitProcess(int aPid);

// The full executable path of a running process; empty when it cannot be read. A replaced or deleted
// executable still gives its path.
std::string ProcFile(int aProcessId);
// The id of the first running process whose executable path equals aProcFile (letter case ignored,
// as the Windows program did); 0 when none.
int ProcFind(const std::string& aProcFile);
std::vector<int> ProcFindAll(const std::string& aProcFile);
// Ends every running process of aProcFile except the calling one: SIGTERM, then SIGKILL for those
// still running after aGraceMs. True when none ran or at least one was ended; false only when
// matches existed and none could be ended.
bool ProcClose(const std::string& aProcFile, int aGraceMs = 3000);

// Opens a document or URL with the desktop's handler ("xdg-open", started detached with an argument
// list); a program file is started directly. True when the handler or program was started.
bool ShellOpen(const std::string& aTarget, std::string& aErro);

// The host name cut to 15 characters (the length of a Windows computer name); empty on failure.
std::string HostName();
// The first IPv4 address of the host name in dotted decimal; empty on any failure.
std::string LocalIPv4();

// "Is a program file": a name ending in ".exe" (any case); an ELF file; or a script ("#!") with a
// run bit set.
bool IsProgramFile(const std::string& aPath);

}  // namespace nv::platform
