/*
 * Gives the setup engine its system layer on Linux. It detects the places to write to from the
 * environment, the XDG folders and the registry's shell folders, all under an optional system
 * root. It also checks paths, finds and ends processes, runs programs, and handles services,
 * desktop entries, fonts, components and small file tasks. Services go through systemd when the
 * live root runs it and systemctl is present; otherwise they use unit and pid files the code keeps
 * itself. A root process acting for a sudo or pkexec user starts programs as that user.
 */
#include "setup/setup_sys.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "foundation/text.h"
#include "platform/app_dir.h"
#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/process.h"
#include "platform/registry.h"

namespace fs = std::filesystem;

namespace nv::setup {

namespace {

// Appends "/" unless it is already there; an empty folder becomes "/".
std::string WithSlash(std::string aDir) {
  if (aDir.empty() || aDir.back() != '/') aDir += '/';
  return aDir;
}

std::string Env(const char* aName) {
  const char* v = std::getenv(aName);
  return v ? std::string(v) : std::string();
}

// XDG_DESKTOP_DIR from user-dirs.dirs ("$HOME/桌面"), else empty.
std::string UserDesktopDir(const std::string& aConfigHome, const std::string& aHome) {
  // A missing file, or a value that is not absolute, gives an empty result, and Detect then falls
  // back to Home + "Desktop/".
  std::ifstream in(aConfigHome + "user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (!StartsWith(line, "XDG_DESKTOP_DIR=")) continue;
    std::string v = line.substr(16);
    // Worked: XDG_DESKTOP_DIR="$HOME/Desk" loses its quotes, then the five characters "$HOME" are
    // replaced by aHome.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    if (StartsWith(v, "$HOME")) v = aHome + v.substr(5);
    if (v.empty() || v[0] != '/') return "";
    return WithSlash(v);
  }
  return "";
}

// A missing key or value leaves the result empty.
std::string RegValue(platform::THive aHive, const std::string& aName) {
  platform::TRegistry reg(aHive);
  std::string value;
  if (reg.OpenKeyReadOnly("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"))
    reg.ReadString(aName, value);
  return value;
}

bool Writable(const std::string& aDir) {
  std::error_code ec;
  // The folder is created first, so the test also tells whether it could be made; a created folder
  // stays.
  fs::create_directories(aDir, ec);
  return ::access(aDir.c_str(), W_OK | X_OK) == 0;
}

// The desktop user when a root program runs for one (sudo, pkexec).
bool DesktopUser(uid_t& aUid, gid_t& aGid, std::string& aHome) {
  // Only a root process switches user. The uid comes from SUDO_UID, else from PKEXEC_UID, and must
  // be a positive number.
  if (::geteuid() != 0) return false;
  std::string uid = Env("SUDO_UID");
  if (uid.empty()) uid = Env("PKEXEC_UID");
  int u = 0;
  if (uid.empty() || !TryStrToInt(uid, u) || u <= 0) return false;
  struct passwd* pw = ::getpwuid(static_cast<uid_t>(u));
  aUid = static_cast<uid_t>(u);
  // The group comes from the passwd record, else it equals the uid number; SUDO_GID overrides both
  // when it is positive. Without a record, home stays empty.
  aGid = pw ? pw->pw_gid : static_cast<gid_t>(u);
  int g = 0;
  if (TryStrToInt(Env("SUDO_GID"), g) && g > 0) aGid = static_cast<gid_t>(g);
  aHome = pw && pw->pw_dir ? pw->pw_dir : "";
  return true;
}

std::string SearchPath(const std::string& aName) {
  // A name with a slash is used as given. Empty PATH entries mean the current folder.
  if (aName.find('/') != std::string::npos) return aName;
  std::string path = Env("PATH");
  if (path.empty()) path = "/usr/local/bin:/usr/bin:/bin";
  for (const std::string& dir : SplitString(path, ":")) {
    std::string full = (dir.empty() ? "." : dir) + "/" + aName;
    if (::access(full.c_str(), X_OK) == 0) return full;
  }
  return "";
}

std::string ReadFileText(const std::string& aFile) {
  std::string text;
  platform::ReadWholeFile(aFile, text);
  return text;
}

}  // namespace

// Worked: root "/mnt/sys" and "/etc/" give "/mnt/sys/etc/"; with a root of "" or "/", aPath comes
// back unchanged.
std::string UnderRoot(const std::string& aRoot, const std::string& aPath) {
  if (aRoot.empty() || aRoot == "/") return aPath;
  std::string rel = aPath;
  while (!rel.empty() && rel[0] == '/') rel.erase(0, 1);
  return WithSlash(aRoot) + rel;
}

TSetupPlaces TSetupPlaces::Detect() {
  TSetupPlaces p;
  p.SysRoot = WithSlash(platform::SysRoot());
  std::string home = Env("HOME");
  if (home.empty()) {
    struct passwd* pw = ::getpwuid(::getuid());
    home = pw && pw->pw_dir ? pw->pw_dir : "/root";
  }
  // HOME is read as a path of the target system, so it is placed under SysRoot like the XDG
  // values.
  p.Home = WithSlash(UnderRoot(p.SysRoot, home));
  auto xdg = [&](const char* aVar, const std::string& aDefault) {
    std::string v = Env(aVar);
    // A relative or unset XDG variable is ignored in favour of the default beneath Home.
    return WithSlash(v.empty() || v[0] != '/' ? aDefault : UnderRoot(p.SysRoot, v));
  };
  const std::string dataHome = xdg("XDG_DATA_HOME", p.Home + ".local/share");
  const std::string configHome = xdg("XDG_CONFIG_HOME", p.Home + ".config");
  const std::string cacheHome = xdg("XDG_CACHE_HOME", p.Home + ".cache");
  p.SysPath = UnderRoot(p.SysRoot, "/usr/lib/");
  p.WinPath = UnderRoot(p.SysRoot, "/etc/");
  p.ProgramPath = UnderRoot(p.SysRoot, "/opt/");
  std::string desktop = UserDesktopDir(configHome, p.Home);
  p.DesktopPath = desktop.empty() ? p.Home + "Desktop/" : desktop;
  p.StartMenuPath = dataHome + "applications/";
  p.AutostartPath = configHome + "autostart/";
  p.FontsPath = dataHome + "fonts/";
  // The registry's shell folders win, all users first, as the package expects.
  std::string v = RegValue(platform::THive::LocalMachine, "Common Desktop");
  if (v.empty()) v = RegValue(platform::THive::CurrentUser, "Desktop");
  // Only absolute registry values replace the XDG-derived desktop; the same holds for the start
  // menu below.
  if (!v.empty() && v[0] == '/') p.DesktopPath = WithSlash(v);
  v = RegValue(platform::THive::LocalMachine, "Common Start Menu");
  if (v.empty()) v = RegValue(platform::THive::CurrentUser, "Start Menu");
  if (!v.empty() && v[0] == '/') p.StartMenuPath = WithSlash(v);
  const std::string varCache = UnderRoot(p.SysRoot, "/var/cache/");
  // /var/cache under the root is used when it is writable (after being created), otherwise the
  // user's cache home.
  p.CacheBase = Writable(varCache) ? varCache : cacheHome;
  return p;
}

// Symlinks in the existing part of the path are resolved; on error the path is only normalised
// lexically. Trailing slashes are dropped, except for "/" itself.
static std::string Normal(const std::string& aPath) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::path(aPath), ec);
  if (ec) p = fs::path(aPath).lexically_normal();
  std::string s = p.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// Strictly inside: the folder does not count as inside itself. Worked: "/opt/app2/x" against
// "/opt/app" fails because the next character is "2", not "/". Relative paths are never inside.
bool IsInsideFolder(const std::string& aPath, const std::string& aFolder) {
  if (aPath.empty() || aFolder.empty() || aPath[0] != '/' || aFolder[0] != '/') return false;
  const std::string path = Normal(aPath);
  const std::string folder = Normal(aFolder);
  if (folder == "/") return path != "/";
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// An empty or relative folder is protected outright. Otherwise a folder counts when, after
// normalising, it equals a system folder (plain or under SysRoot) or one of the user's places.
bool IsProtectedFolder(const std::string& aFolder, const TSetupPlaces& aPlaces) {
  if (aFolder.empty() || aFolder[0] != '/') return true;
  const std::string dir = Normal(aFolder);
  static const char* kSystem[] = {"/",        "/bin",      "/boot",  "/dev",    "/etc",       "/home",
                                  "/lib",     "/lib32",    "/lib64", "/libx32", "/media",     "/mnt",
                                  "/opt",     "/proc",     "/root",  "/run",    "/sbin",      "/srv",
                                  "/sys",     "/tmp",      "/usr",   "/var",    "/usr/local", "/usr/local/share",
                                  "/var/lib", "/var/cache"};
  std::vector<std::string> bad;
  for (const char* s : kSystem) {
    bad.push_back(s);
    bad.push_back(UnderRoot(aPlaces.SysRoot, s));
  }
  for (const std::string& s :
       {aPlaces.Home, aPlaces.DesktopPath, aPlaces.StartMenuPath, aPlaces.AutostartPath, aPlaces.FontsPath,
        aPlaces.Home + ".local", aPlaces.Home + ".local/share", aPlaces.Home + ".config", Env("HOME")}) {
    if (!s.empty()) bad.push_back(s);
  }
  for (const std::string& b : bad) {
    if (Normal(b) == dir) return true;
  }
  // Direct children of /usr, /var and /usr/local are the system's own too.
  const std::string parent = Normal(fs::path(dir).parent_path().string());
  for (const char* s : {"/usr", "/var", "/usr/local", "/usr/share", "/usr/lib"}) {
    if (parent == Normal(s) || parent == Normal(UnderRoot(aPlaces.SysRoot, s))) return true;
  }
  return false;
}

// A process matches by executable file name, compared without regard to case, and also by folder
// when aPath holds a "/". Non-numeric /proc entries, this process and processes whose executable
// path comes back empty are skipped.
std::vector<int> FindProcesses(const std::string& aPath) {
  std::vector<int> found;
  const fs::path want(aPath);
  const std::string name = want.filename().string();
  const bool hasDir = aPath.find('/') != std::string::npos;
  const std::string dir = hasDir ? Normal(want.parent_path().string()) : std::string();
  const int self = static_cast<int>(::getpid());
  DIR* d = ::opendir("/proc");
  if (!d) return found;
  while (struct dirent* e = ::readdir(d)) {
    int pid = 0;
    if (!TryStrToInt(e->d_name, pid) || pid <= 0 || pid == self) continue;
    std::string exe = platform::ProcFile(pid);
    if (exe.empty()) continue;
    const fs::path p(exe);
    if (!SameText(p.filename().string(), name)) continue;
    if (hasDir && !SameText(Normal(p.parent_path().string()), dir)) continue;
    found.push_back(pid);
  }
  ::closedir(d);
  return found;
}

bool IsProcessRunning(const std::string& aPath) {
  return !FindProcesses(aPath).empty();
}

bool EndProcess(int aPid, int aGraceMs) {
  if (aPid <= 0) return false;
  // A failed SIGTERM counts as success only when the process no longer exists (ESRCH); other
  // errors, such as a lack of permission, return false.
  if (::kill(aPid, SIGTERM) != 0) return errno == ESRCH;
  auto gone = [&] {
    // A child of ours is reaped here; another process is gone when kill() finds it no more.
    int st = 0;
    if (::waitpid(aPid, &st, WNOHANG) == aPid) return true;
    if (::kill(aPid, 0) != 0) return true;
    std::string stat = ReadFileText("/proc/" + std::to_string(aPid) + "/stat");
    size_t rp = stat.rfind(')');
    // The state letter follows ") " after the command name, and rfind is used because the name
    // itself may contain ")". A zombie counts as gone.
    return rp != std::string::npos && rp + 2 < stat.size() && stat[rp + 2] == 'Z';
  };
  // Worked: an aGraceMs of 3000 gives up to 60 checks 50 ms apart before SIGKILL; after that, 40
  // more checks (about 2 seconds) decide the result.
  for (int waited = 0; waited < aGraceMs; waited += 50) {
    if (gone()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(aPid, SIGKILL);
  for (int i = 0; i < 40; ++i) {
    if (gone()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Double quotes group blanks into one argument and are removed; inside quotes, "" gives a literal
// quote. Worked: a "b c" "" gives three arguments: a, b c and an empty one, because a quote alone
// marks an argument as present.
std::vector<std::string> SplitCommandLine(const std::string& aLine) {
  std::vector<std::string> args;
  std::string cur;
  bool inQuote = false;
  bool have = false;
  for (size_t i = 0; i < aLine.size(); ++i) {
    const char c = aLine[i];
    if (c == '"') {
      if (inQuote && i + 1 < aLine.size() && aLine[i + 1] == '"') {
        cur += '"';
        ++i;
      } else {
        inQuote = !inQuote;
      }
      have = true;
    } else if (!inQuote && (c == ' ' || c == '\t')) {
      if (have) args.push_back(cur);
      cur.clear();
      have = false;
    } else {
      cur += c;
      have = true;
    }
  }
  if (have) args.push_back(cur);
  return args;
}

bool RunProgram(const std::vector<std::string>& aArgv, const TRunOptions& aOptions, int& aExitCode,
                std::string& aErro) {
  aExitCode = -1;
  if (aArgv.empty() || aArgv[0].empty()) {
    aErro = "没有要运行的程序";
    return false;
  }
  const std::string prog = SearchPath(aArgv[0]);
  if (prog.empty() || ::access(prog.c_str(), X_OK) != 0) {
    aErro = "程序不存在或不能运行：" + aArgv[0];
    return false;
  }
  // execv needs mutable char*, so the arguments are copied and pointed into. These strings, and
  // homeEnv, must live until the exec in the child.
  std::vector<std::string> args = aArgv;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  uid_t uid = 0;
  gid_t gid = 0;
  std::string home;
  const bool drop = DesktopUser(uid, gid, home);
  std::string homeEnv = "HOME=" + home;
  int errPipe[2];
  // The close-on-exec pipe reports start failures: a successful exec closes the write end, so the
  // parent reads nothing, while a failure writes one int.
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    aErro = "pipe failed";
    return false;
  }
  // Everything the child needs is prepared above: between fork and exec it only calls
  // async-signal-safe functions.
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(errPipe[0]);
    ::close(errPipe[1]);
    aErro = "fork failed";
    return false;
  }
  if (pid == 0) {
    auto fail = [&](int aStep) {
      // Worked: a chdir failing with ENOENT (2) writes 2002, and the parent prints strerror(2002 %
      // 1000).
      int code = aStep * 1000 + errno;
      (void)!::write(errPipe[1], &code, sizeof(code));
      ::_exit(127);
    };
    // Without Wait, the child starts a new session and forks again. The intermediate child exits
    // at once and is the one reaped below. The grandchild holds the pipe's write end until its
    // exec, so the parent's read still waits for the outcome.
    if (!aOptions.Wait) {
      ::setsid();
      // A second fork leaves the program to init, so nobody has to reap it.
      const pid_t inner = ::fork();
      if (inner < 0) fail(1);
      if (inner > 0) ::_exit(0);
    }
    ::signal(SIGPIPE, SIG_DFL);
    if (aOptions.Hidden) {
      int nul = ::open("/dev/null", O_RDWR);
      if (nul >= 0) {
        ::dup2(nul, 0);
        ::dup2(nul, 1);
        ::dup2(nul, 2);
        if (nul > 2) ::close(nul);
      }
    }
    if (!aOptions.WorkDir.empty() && ::chdir(aOptions.WorkDir.c_str()) != 0) fail(2);
    if (drop) {
      // Groups, then gid, then uid: once the uid is dropped, the process could no longer change
      // its groups or gid.
      if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) fail(3);
      // putenv keeps the pointer itself, which is why the string was built before the fork and
      // must stay alive.
      if (!home.empty()) ::putenv(homeEnv.data());
    }
    ::execv(prog.c_str(), argv.data());
    fail(4);
  }
  ::close(errPipe[1]);
  int code = 0;
  ssize_t n;
  do {
    n = ::read(errPipe[0], &code, sizeof(code));
  } while (n < 0 && errno == EINTR);
  ::close(errPipe[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A full int means the child failed before or at exec; an empty read means the program started.
  if (n == static_cast<ssize_t>(sizeof(code))) {
    aErro = "程序不能启动：" + aArgv[0] + "，" + std::strerror(code % 1000);
    return false;
  }
  if (aOptions.Wait) {
    // The result is the program's exit status, or 128 plus the signal number when a signal ended
    // it. Without Wait only the intermediate child was waited for, so the code is 0.
    aExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
  } else {
    aExitCode = 0;
  }
  return true;
}

// --- Services ---

bool IsValidServiceName(const std::string& aName) {
  // Names of 1 to 200 characters drawn from letters, digits, "_", ".", "@" and "-", not starting
  // with "." or "-", so each can serve as a unit file name and a systemctl argument.
  if (aName.empty() || aName.size() > 200 || aName[0] == '.' || aName[0] == '-') return false;
  for (char c : aName) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.' && c != '@' && c != '-') return false;
  }
  return true;
}

// Every component from the resolved program up to "/" must belong to root or aServiceUid. None may
// be writable by group or others, except a sticky folder above the program.
bool IsSafeServiceProgram(const std::string& aProgram, uint32_t aServiceUid, std::string& aWhy) {
  std::error_code ec;
  fs::path p = fs::canonical(aProgram, ec);
  if (ec) {
    aWhy = "服务程序不存在：" + aProgram;
    return false;
  }
  for (fs::path cur = p;; cur = cur.parent_path()) {
    struct stat st {};
    if (::stat(cur.c_str(), &st) != 0) {
      aWhy = "不能检查：" + cur.string();
      return false;
    }
    // A sticky folder (/tmp) lets nobody replace the entries of others.
    const bool sticky = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) && cur != p;
    if ((st.st_uid != 0 && st.st_uid != aServiceUid) || (!sticky && (st.st_mode & (S_IWGRP | S_IWOTH)))) {
      aWhy = "服务程序所在位置可被其他用户修改：" + cur.string();
      return false;
    }
    // The root folder is its own parent, which ends the walk.
    if (cur == cur.parent_path()) break;
  }
  return true;
}

TServiceControl::TServiceControl(const TSetupPlaces& aPlaces) : FPlaces(aPlaces) {
  // systemd is used only for the live system (no other SysRoot), and only when /run/systemd/system
  // exists and systemctl is on PATH.
  FSystemd = (aPlaces.SysRoot == "/" || aPlaces.SysRoot.empty()) && DirExists("/run/systemd/system") &&
             !SearchPath("systemctl").empty();
}

std::string TServiceControl::UnitFile(const std::string& aName) const {
  if (FSystemd) return "/etc/systemd/system/" + aName + ".service";
  return UnderRoot(FPlaces.SysRoot, "/etc/nvsetup/services/") + aName + ".service";
}

std::string TServiceControl::PidFile(const std::string& aName) const {
  return UnderRoot(FPlaces.SysRoot, "/run/nvsetup/") + aName + ".pid";
}

// Returns systemctl's exit code, or -1 when it could not be run.
static int Systemctl(const std::vector<std::string>& aArgs) {
  std::vector<std::string> argv{"systemctl"};
  argv.insert(argv.end(), aArgs.begin(), aArgs.end());
  int code = -1;
  std::string erro;
  TRunOptions o;
  o.Wait = true;
  o.Hidden = true;
  if (!RunProgram(argv, o, code, erro)) return -1;
  return code;
}

bool TServiceControl::Exists(const std::string& aName) const {
  if (!IsValidServiceName(aName)) return false;
  // A unit that lies outside /etc/systemd/system is found through systemctl cat.
  if (FSystemd) return FileExists(UnitFile(aName)) || Systemctl({"cat", aName + ".service"}) == 0;
  return FileExists(UnitFile(aName));
}

bool TServiceControl::IsRunning(const std::string& aName) const {
  if (!IsValidServiceName(aName)) return false;
  if (FSystemd) return Systemctl({"is-active", "--quiet", aName + ".service"}) == 0;
  // Without systemd, a pid file counts only when that process is alive and its executable equals
  // the unit's Program, so a reused pid does not count as running.
  int pid = StrToIntDef(Trim(ReadFileText(PidFile(aName))), 0);
  if (pid <= 0 || ::kill(pid, 0) != 0) return false;
  platform::TIniFile unit(UnitFile(aName));
  const std::string program = unit.ReadString("Service", "Program", "");
  return !program.empty() && Normal(platform::ProcFile(pid)) == Normal(program);
}

bool TServiceControl::Install(const std::string& aName, const std::string& aTitle, const std::string& aProgram,
                              const std::string& aParams, std::string& aErro) {
  if (!IsValidServiceName(aName)) {
    aErro = "服务名称不正确：" + aName;
    return false;
  }
  // Under systemd the program's places must belong to root; otherwise to root or the current
  // effective user.
  const uint32_t serviceUid = FSystemd ? 0 : static_cast<uint32_t>(::geteuid());
  if (!IsSafeServiceProgram(aProgram, serviceUid, aErro)) return false;
  std::string text;
  if (FSystemd) {
    // The program and each parameter are quoted with backslash escapes, and each "%" is doubled
    // because systemd expands % specifiers. Line breaks in the title become blanks, so it stays on
    // one line.
    std::string exec = "\"" + ReplaceAll(ReplaceAll(aProgram, "\\", "\\\\"), "\"", "\\\"") + "\"";
    for (const std::string& a : SplitCommandLine(aParams))
      exec += " \"" + ReplaceAll(ReplaceAll(a, "\\", "\\\\"), "\"", "\\\"") + "\"";
    exec = ReplaceAll(exec, "%", "%%");
    text = "[Unit]\nDescription=" + ReplaceAll(ReplaceAll(aTitle, "\n", " "), "\r", " ") +
           "\n\n[Service]\nExecStart=" + exec + "\nRestart=on-failure\n\n[Install]\nWantedBy=multi-user.target\n";
  } else {
    text = "[Service]\nName=" + aName + "\nTitle=" + ReplaceAll(ReplaceAll(aTitle, "\n", " "), "\r", " ") +
           "\nProgram=" + aProgram + "\nParams=" + ReplaceAll(ReplaceAll(aParams, "\n", " "), "\r", " ") + "\n";
  }
  ForceDirectories(fs::path(UnitFile(aName)).parent_path().string());
  if (!platform::WriteFileAtomic(UnitFile(aName), text, aErro)) return false;
  if (FSystemd) {
    // daemon-reload makes systemd read the new file, and enabling ties the unit to
    // multi-user.target; neither exit code is checked.
    Systemctl({"daemon-reload"});
    Systemctl({"enable", aName + ".service"});
  }
  return true;
}

bool TServiceControl::Start(const std::string& aName, std::string& aErro) {
  if (!Exists(aName)) {
    aErro = "服务不存在：" + aName;
    return false;
  }
  // A service that is already running counts as started.
  if (IsRunning(aName)) return true;
  if (FSystemd) {
    if (Systemctl({"start", aName + ".service"}) == 0) return true;
    aErro = "服务启动失败：" + aName;
    return false;
  }
  platform::TIniFile unit(UnitFile(aName));
  const std::string program = unit.ReadString("Service", "Program", "");
  std::string why;
  // The unit file's Program is checked again at each start, against the current user.
  if (!IsSafeServiceProgram(program, static_cast<uint32_t>(::geteuid()), why)) {
    aErro = why;
    return false;
  }
  std::vector<std::string> argv{program};
  for (const std::string& a : SplitCommandLine(unit.ReadString("Service", "Params", ""))) argv.push_back(a);
  platform::TSpawnOptions o;
  o.Hidden = true;
  o.Detached = true;
  o.WorkDir = fs::path(program).parent_path().string();
  int pid = 0;
  if (!platform::StartProcess(argv, o, pid, aErro)) return false;
  // The pid written here is what IsRunning and Stop read later.
  ForceDirectories(fs::path(PidFile(aName)).parent_path().string());
  return platform::WriteFileAtomic(PidFile(aName), std::to_string(pid) + "\n", aErro);
}

bool TServiceControl::Stop(const std::string& aName, std::string& aErro) {
  if (!Exists(aName)) {
    aErro = "服务不存在：" + aName;
    return false;
  }
  if (FSystemd) {
    if (Systemctl({"stop", aName + ".service"}) == 0) return true;
    aErro = "服务停止失败：" + aName;
    return false;
  }
  // The recorded process gets 3 seconds before SIGKILL. A pid file of a dead or foreign process is
  // simply removed.
  if (IsRunning(aName)) {
    int pid = StrToIntDef(Trim(ReadFileText(PidFile(aName))), 0);
    if (!EndProcess(pid, 3000)) {
      aErro = "服务停止失败：" + aName;
      return false;
    }
  }
  std::remove(PidFile(aName).c_str());
  return true;
}

bool TServiceControl::Remove(const std::string& aName, std::string& aErro) {
  // A missing service counts as removed. A failed stop is ignored, so the unit file is still
  // deleted.
  if (!Exists(aName)) return true;
  std::string ignored;
  Stop(aName, ignored);
  if (FSystemd) Systemctl({"disable", aName + ".service"});
  // A unit file that is already gone is not an error.
  if (std::remove(UnitFile(aName).c_str()) != 0 && errno != ENOENT) {
    aErro = "删除服务失败：" + aName;
    return false;
  }
  if (FSystemd) Systemctl({"daemon-reload"});
  return true;
}

// --- Desktop entries, fonts, components ---

namespace {

// Quoting of one Exec argument, then the escaping every string value of a desktop entry gets.
std::string ExecArg(const std::string& aArg) {
  // Worked: a$b becomes "a\$b" after quoting, then "a\\$b" once each backslash is doubled for the
  // string value; each "%" becomes "%%", so no field code is expanded.
  std::string q = "\"";
  for (char c : aArg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') q += '\\';
    q += c;
  }
  q += '"';
  q = ReplaceAll(q, "%", "%%");
  return ReplaceAll(q, "\\", "\\\\");
}

std::string OneLine(const std::string& aText) {
  std::string s;
  // Tabs and line breaks become blanks, so a value cannot start a new key line.
  for (char c : aText) s += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
  return s;
}

}  // namespace

std::string DesktopFileName(const std::string& aName) {
  std::string s;
  for (char c : aName) s += (c == '/' || static_cast<unsigned char>(c) < 0x20) ? '_' : c;
  // "/" and control characters became "_" above; "", "." and ".." get a leading "_", so the result
  // is always a plain file name.
  if (s.empty() || s == "." || s == "..") s = "_" + s;
  return s;
}

bool WriteDesktopEntry(const std::string& aFile, const std::string& aName, const std::string& aComment,
                       const std::string& aTarget, const std::string& aParams, const std::string& aIcon, bool aIsUrl,
                       std::string& aErro) {
  std::string text = "[Desktop Entry]\n";
  text += "Version=1.0\n";
  // A URL becomes a Link entry with URL=; a program becomes an Application entry whose Path is the
  // target's folder.
  text += aIsUrl ? "Type=Link\n" : "Type=Application\n";
  text += "Name=" + OneLine(aName) + "\n";
  if (!aComment.empty()) text += "Comment=" + OneLine(aComment) + "\n";
  if (aIsUrl) {
    text += "URL=" + OneLine(aTarget) + "\n";
  } else {
    std::string exec = ExecArg(aTarget);
    for (const std::string& a : SplitCommandLine(aParams)) exec += " " + ExecArg(a);
    text += "Exec=" + OneLine(exec) + "\n";
    text += "Path=" + OneLine(fs::path(aTarget).parent_path().string()) + "\n";
    text += "Terminal=false\n";
  }
  if (!aIcon.empty()) text += "Icon=" + OneLine(aIcon) + "\n";
  ForceDirectories(fs::path(aFile).parent_path().string());
  if (!platform::WriteFileAtomic(aFile, text, aErro)) return false;
  // Desktops start launchers only when they may run.
  ::chmod(aFile.c_str(), 0755);
  return true;
}

bool InstallFontFile(const std::string& aFont, const std::string& aFontsDir, std::string& aErro) {
  std::string data;
  if (!platform::ReadWholeFile(aFont, data)) {
    aErro = "字体文件不能读取：" + aFont;
    return false;
  }
  ForceDirectories(aFontsDir);
  // The font keeps its file name and replaces one of the same name in the fonts folder.
  const std::string target = WithSlash(aFontsDir) + fs::path(aFont).filename().string();
  if (!platform::WriteFileAtomic(target, data, aErro)) return false;
  ::chmod(target.c_str(), 0644);
  // The font cache is refreshed only when fc-cache is on PATH, and its result is ignored.
  if (!SearchPath("fc-cache").empty()) {
    int code = 0;
    std::string erro;
    TRunOptions o;
    o.Wait = true;
    o.Hidden = true;
    RunProgram({"fc-cache", "-f", aFontsDir}, o, code, erro);
  }
  return true;
}

bool RegisterComponent(const std::string& aLibrary, std::string& aErro) {
  void* lib = ::dlopen(aLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char* e = ::dlerror();
    aErro = std::string("组件不能加载：") + (e ? e : aLibrary);
    return false;
  }
  using TRegister = int (*)();
  // The library's DllRegisterServer must return 0. Once the library has loaded, it is closed in
  // every case.
  auto fn = reinterpret_cast<TRegister>(::dlsym(lib, "DllRegisterServer"));
  bool ok = false;
  if (!fn) {
    aErro = "组件没有注册函数DllRegisterServer：" + aLibrary;
  } else {
    const int rc = fn();
    ok = rc == 0;
    if (!ok) aErro = "组件注册返回" + std::to_string(rc) + "：" + aLibrary;
  }
  ::dlclose(lib);
  return ok;
}

bool MakePrivateDir(const std::string& aDir, std::string& aErro) {
  // mkdir fails on an existing folder, so success means the folder is new; chmod then sets exactly
  // 0700, whatever the umask removed.
  if (::mkdir(aDir.c_str(), 0700) != 0) {
    aErro = "创建文件夹失败：" + aDir + "，" + std::strerror(errno);
    return false;
  }
  ::chmod(aDir.c_str(), 0700);
  return true;
}

bool ForceDirectories(const std::string& aDir) {
  std::error_code ec;
  // Success is judged by the folder existing afterwards, so a folder that was already there counts
  // too.
  fs::create_directories(aDir, ec);
  return DirExists(aDir);
}

bool SetFileMTime(const std::string& aFile, int64_t aUnixTime) {
  struct timespec ts[2];
  // UTIME_OMIT leaves the access time alone, and AT_SYMLINK_NOFOLLOW sets a link's own time rather
  // than its target's.
  ts[0].tv_sec = 0;
  ts[0].tv_nsec = UTIME_OMIT;
  ts[1].tv_sec = static_cast<time_t>(aUnixTime);
  ts[1].tv_nsec = 0;
  return ::utimensat(AT_FDCWD, aFile.c_str(), ts, AT_SYMLINK_NOFOLLOW) == 0;
}

int64_t FileMTime(const std::string& aFile) {
  struct stat st {};
  // -1 when the file cannot be examined.
  if (::stat(aFile.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_mtime);
}

bool FileExists(const std::string& aFile) {
  struct stat st {};
  // Links are followed, and a folder does not count as a file.
  return ::stat(aFile.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirExists(const std::string& aDir) {
  struct stat st {};
  return ::stat(aDir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace nv::setup
