// What the setup engine needs from the system, on Linux: the places the package's placeholders name,
// processes found by file name, programs started with an argument list, services (systemd, or a
// file-backed stand-in where systemd does not run), desktop entries, fonts and component libraries.
// Every system place is rooted at NV_SYSROOT.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nv::setup {

// Folders end with "/".
struct TSetupPlaces {
  std::string SysRoot;        // "/" or $NV_SYSROOT
  std::string Home;           // the user's home (inside the sysroot)
  std::string SysPath;        // <sys_path>: shared libraries
  std::string WinPath;        // <win_path>: machine configuration
  std::string ProgramPath;    // <program_path>, <program64_path>
  std::string DesktopPath;    // <desktop_path>
  std::string StartMenuPath;  // <start_menu_path>: the menu's applications folder
  std::string AutostartPath;  // start-up entries (the Run key)
  std::string FontsPath;      // fonts of the user
  std::string CacheBase;      // where "NVInstCache/" is made

  // From the environment ($HOME, XDG variables, user-dirs.dirs) and the registry's "Shell Folders".
  static TSetupPlaces Detect();
};

// Joins a sysroot and an absolute path.
std::string UnderRoot(const std::string& aRoot, const std::string& aPath);

// aPath lies inside aFolder (after resolving "..", and symbolic links of the parts that exist).
bool IsInsideFolder(const std::string& aPath, const std::string& aFolder);
// "/", the home folder, the sysroot and the system's own folders (and the XDG places): folders the
// uninstaller never empties. aPlaces may carry a sysroot; both the plain and the rooted forms count.
bool IsProtectedFolder(const std::string& aFolder, const TSetupPlaces& aPlaces);

// --- Processes ---
// Running processes whose executable has the file name of aPath (letter case ignored) and, when aPath
// has a folder, lies in that folder. The calling process is left out.
std::vector<int> FindProcesses(const std::string& aPath);
bool IsProcessRunning(const std::string& aPath);
// SIGTERM, then SIGKILL after aGraceMs. True when the process is gone.
bool EndProcess(int aPid, int aGraceMs = 2000);

// A command line split into arguments: blanks separate, double quotes group ("" inside quotes is one
// quote). No shell ever sees it.
std::vector<std::string> SplitCommandLine(const std::string& aLine);

struct TRunOptions {
  bool Wait = false;    // wait for the end; the exit code is returned
  bool Hidden = false;  // standard input and output to /dev/null
  std::string WorkDir;  // empty: unchanged
};
// Starts aArgv (aArgv[0] looked up in PATH when it has no "/"). When run as root for a desktop user
// (sudo, pkexec), the program runs as that user. Returns false when it could not start; with Wait,
// aExitCode holds its exit code (128 + signal when killed).
bool RunProgram(const std::vector<std::string>& aArgv, const TRunOptions& aOptions, int& aExitCode, std::string& aErro);

// --- Services ---
// systemd when it runs the machine (and no sysroot is set); otherwise units kept as files under
// <sysroot>/etc/nvsetup/services/ with their running process in <sysroot>/run/nvsetup/.
class TServiceControl {
 public:
  explicit TServiceControl(const TSetupPlaces& aPlaces);
  bool UsesSystemd() const { return FSystemd; }
  bool Exists(const std::string& aName) const;
  bool IsRunning(const std::string& aName) const;
  bool Install(const std::string& aName, const std::string& aTitle, const std::string& aProgram,
               const std::string& aParams, std::string& aErro);
  bool Start(const std::string& aName, std::string& aErro);
  bool Stop(const std::string& aName, std::string& aErro);
  bool Remove(const std::string& aName, std::string& aErro);
  // The unit file of a service (systemd or stand-in).
  std::string UnitFile(const std::string& aName) const;

 private:
  std::string PidFile(const std::string& aName) const;
  TSetupPlaces FPlaces;
  bool FSystemd = false;
};
// Service names: letters, digits and "._@-" only (they become file names).
bool IsValidServiceName(const std::string& aName);
// A service's program and every folder above it must be writable only by root or the service's own
// user (no group or other write bit), so nobody else can swap what the service runs.
bool IsSafeServiceProgram(const std::string& aProgram, uint32_t aServiceUid, std::string& aWhy);

// --- Desktop entries, fonts, components ---
// Writes a .desktop file: a launcher of aTarget (argument aParams), or a link when aIsUrl.
bool WriteDesktopEntry(const std::string& aFile, const std::string& aName, const std::string& aComment,
                       const std::string& aTarget, const std::string& aParams, const std::string& aIcon, bool aIsUrl,
                       std::string& aErro);
// A file name for a shortcut name: "/" and control characters become "_".
std::string DesktopFileName(const std::string& aName);
// Copies a font file into aFontsDir and refreshes the font cache (fc-cache) when present.
bool InstallFontFile(const std::string& aFont, const std::string& aFontsDir, std::string& aErro);
// Loads a library, calls its "DllRegisterServer" (no arguments, int result) and unloads it. True when the
// function exists and returns 0.
bool RegisterComponent(const std::string& aLibrary, std::string& aErro);

// Creates a folder private to the caller: mode 0700, failing when it exists already.
bool MakePrivateDir(const std::string& aDir, std::string& aErro);
// Creates the folder and the missing ones above it (0755).
bool ForceDirectories(const std::string& aDir);
// Sets a file's modification time (seconds since the epoch, local day-count converted by the caller).
bool SetFileMTime(const std::string& aFile, int64_t aUnixTime);
int64_t FileMTime(const std::string& aFile);  // -1 when missing
bool FileExists(const std::string& aFile);
bool DirExists(const std::string& aDir);

}  // namespace nv::setup
