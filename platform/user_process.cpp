/*
 * Supports starting programs again as the desktop user. ProcSnapshots reads each matching
 * process's command line, working folder and real ids from /proc. SessionUser picks the non-root
 * user to run as. StartProcessAs forks a child that drops to that user and execs the program. The
 * program path, argument and environment arrays and group list are all built in the parent before
 * fork. The child reports a failed setup or exec through a close-on-exec pipe, so the parent knows
 * the outcome before it returns.
 */
#include "platform/user_process.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace nv::platform {

namespace {

bool ReadProcFile(const std::string& aPath, std::string& aOut) {
  std::ifstream in(aPath, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  aOut = ss.str();
  return true;
}

// The real user and group of a process from /proc/<pid>/status ("Uid:" and "Gid:" lines).
bool ProcIds(int aPid, uid_t& aUid, gid_t& aGid) {
  std::ifstream in("/proc/" + std::to_string(aPid) + "/status");
  std::string line;
  bool uid = false, gid = false;
  while (std::getline(in, line)) {
    if (line.rfind("Uid:", 0) == 0) {
      // The Uid: and Gid: lines list the real, effective, saved and filesystem ids; strtoul takes
      // the first, the real one.
      aUid = static_cast<uid_t>(std::strtoul(line.c_str() + 4, nullptr, 10));
      uid = true;
    } else if (line.rfind("Gid:", 0) == 0) {
      aGid = static_cast<gid_t>(std::strtoul(line.c_str() + 4, nullptr, 10));
      gid = true;
    }
  }
  // When the status file cannot be read, neither line is found and the result is false.
  return uid && gid;
}

// A program name without "/" is looked up in PATH, here in the parent, so that the child only runs
// what is safe between fork and exec.
std::string ResolveProgram(const std::string& aName) {
  if (aName.find('/') != std::string::npos) return aName;
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty PATH entry means the current folder.
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + aName;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  // When nothing is found the bare name is kept, and execve then takes it relative to the child's
  // working folder.
  return aName;
}

}  // namespace

std::vector<TProcSnapshot> ProcSnapshots(const std::string& aProcFile) {
  std::vector<TProcSnapshot> out;
  for (int pid : ProcFindAll(aProcFile)) {
    if (pid == static_cast<int>(::getpid())) continue;
    TProcSnapshot s;
    s.Pid = pid;
    s.Exe = ProcFile(pid);
    std::string cmdline;
    if (ReadProcFile("/proc/" + std::to_string(pid) + "/cmdline", cmdline)) {
      size_t start = 0;
      // cmdline separates arguments with NULs and ends with one. The last argument ends there and
      // start moves past the end, so no empty argument is added.
      while (start < cmdline.size()) {
        size_t end = cmdline.find('\0', start);
        if (end == std::string::npos) end = cmdline.size();
        s.Argv.push_back(cmdline.substr(start, end - start));
        start = end + 1;
      }
    }
    char buf[PATH_MAX];
    const std::string cwdLink = "/proc/" + std::to_string(pid) + "/cwd";
    // readlink does not zero-terminate, so the length n is used. A failed read leaves Cwd empty.
    ssize_t n = ::readlink(cwdLink.c_str(), buf, sizeof buf - 1);
    if (n > 0) s.Cwd.assign(buf, static_cast<size_t>(n));
    if (!ProcIds(pid, s.Uid, s.Gid)) continue;  // ended in the meantime
    out.push_back(std::move(s));
  }
  return out;
}

bool SessionUser(const std::string& aOwnedPath, TRunUser& aUser) {
  // Without root no switch is possible, so the effective ids are the answer whatever aOwnedPath
  // is.
  if (::geteuid() != 0) {
    aUser.Uid = ::geteuid();
    aUser.Gid = ::getegid();
    return true;
  }
  auto fromEnv = [&](const char* aUidName, const char* aGidName) {
    const char* u = std::getenv(aUidName);
    if (!u || !*u) return false;
    char* end = nullptr;
    unsigned long uid = std::strtoul(u, &end, 10);
    // Non-numeric text and uid 0 are rejected, so sudo run from a root shell does not give root.
    if (*end != '\0' || uid == 0) return false;
    aUser.Uid = static_cast<uid_t>(uid);
    const char* g = aGidName ? std::getenv(aGidName) : nullptr;
    if (g && *g) {
      aUser.Gid = static_cast<gid_t>(std::strtoul(g, nullptr, 10));
    } else {
      struct passwd pw {};
      struct passwd* res = nullptr;
      char buf[4096];
      // Without a group variable, the user's primary group from the passwd database is used, else
      // the uid itself.
      aUser.Gid = (::getpwuid_r(aUser.Uid, &pw, buf, sizeof buf, &res) == 0 && res) ? pw.pw_gid : aUser.Uid;
    }
    return true;
  };
  if (fromEnv("SUDO_UID", "SUDO_GID") || fromEnv("PKEXEC_UID", nullptr)) return true;
  struct stat st {};
  if (!aOwnedPath.empty() && ::stat(aOwnedPath.c_str(), &st) == 0 && st.st_uid != 0) {
    aUser.Uid = st.st_uid;
    aUser.Gid = st.st_gid;
    return true;
  }
  return false;
}

bool StartProcessAs(const std::vector<std::string>& aArgv, const TSpawnOptions& aOptions, const TRunUser& aUser,
                    int& aPid, std::string& aErro) {
  aPid = 0;
  aErro.clear();
  if (aUser.Uid == 0) {
    aErro = "不以root身份启动程序";
    return false;
  }
  if (aUser.Uid == ::geteuid()) return StartProcess(aArgv, aOptions, aPid, aErro);
  if (::geteuid() != 0) {
    aErro = "没有切换用户的权限";
    return false;
  }
  if (aArgv.empty() || aArgv[0].empty()) {
    aErro = "没有指定程序";
    return false;
  }

  // Everything the child needs is prepared here: between fork and exec only async-signal-safe
  // calls are made.
  const std::string program = ResolveProgram(aArgv[0]);
  std::vector<char*> argv;
  for (const auto& a : aArgv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  struct passwd pw {};
  struct passwd* res = nullptr;
  char pwBuf[4096];
  std::vector<gid_t> groups;
  std::vector<std::string> env;
  const bool known = ::getpwuid_r(aUser.Uid, &pw, pwBuf, sizeof pwBuf, &res) == 0 && res;
  if (known) {
    // When 64 entries are too few, getgrouplist fails and sets count to the number needed; the
    // second call uses that size.
    int count = 64;
    groups.resize(static_cast<size_t>(count));
    if (::getgrouplist(pw.pw_name, aUser.Gid, groups.data(), &count) < 0) {
      groups.resize(static_cast<size_t>(count));
      ::getgrouplist(pw.pw_name, aUser.Gid, groups.data(), &count);
    }
    groups.resize(static_cast<size_t>(count));
  } else {
    groups.push_back(aUser.Gid);
  }
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    // For a user with a passwd entry, HOME, USER and LOGNAME are replaced by that user's values
    // below. An unknown uid keeps the caller's values.
    if (known && (v.rfind("HOME=", 0) == 0 || v.rfind("USER=", 0) == 0 || v.rfind("LOGNAME=", 0) == 0)) continue;
    env.push_back(v);
  }
  if (known) {
    env.push_back(std::string("HOME=") + pw.pw_dir);
    env.push_back(std::string("USER=") + pw.pw_name);
    env.push_back(std::string("LOGNAME=") + pw.pw_name);
  }
  std::vector<char*> envp;
  for (auto& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);

  int errPipe[2];
  // O_CLOEXEC closes the write end on a successful execve, so the parent's read sees end of file.
  // Only a failure writes an errno.
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    aErro = std::strerror(errno);
    return false;
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    aErro = std::strerror(errno);
    ::close(errPipe[0]);
    ::close(errPipe[1]);
    return false;
  }
  if (pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // The child inherits the parent's blocked signals and handlers; both are reset so the program
    // starts with defaults.
    for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
    if (aOptions.Detached) ::setsid();
    if (aOptions.Hidden) {
      int in = ::open("/dev/null", O_RDONLY);
      int out = ::open("/dev/null", O_WRONLY);
      if (in >= 0) ::dup2(in, 0);
      if (out >= 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
      }
    }
    int err = 0;
    // Groups and group must change before the uid: once setuid drops root, setgroups and setgid
    // are refused.
    if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(aUser.Gid) != 0 || ::setuid(aUser.Uid) != 0)
      err = errno ? errno : EPERM;
    if (!err && !aOptions.WorkDir.empty() && ::chdir(aOptions.WorkDir.c_str()) != 0) err = errno;
    if (!err) {
      ::execve(program.c_str(), argv.data(), envp.data());
      err = errno;
    }
    ssize_t w = ::write(errPipe[1], &err, sizeof err);
    (void)w;
    ::_exit(127);
  }
  ::close(errPipe[1]);
  // With the parent's write end closed, read returns 0 once the child's copy closes at exec. It
  // returns a full int only when the child failed.
  int childErr = 0;
  ssize_t n;
  do {
    n = ::read(errPipe[0], &childErr, sizeof childErr);
  } while (n < 0 && errno == EINTR);
  ::close(errPipe[0]);
  // The failed child is reaped before the error is returned.
  if (n == static_cast<ssize_t>(sizeof childErr)) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    aErro = std::strerror(childErr);
    return false;
  }
  aPid = pid;
  // A detached child is reaped by a background thread so that it does not linger as a zombie.
  if (aOptions.Detached) {
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
  return true;
}

}  // namespace nv::platform
