/*
 * Starts, waits for, finds and ends processes on top of posix_spawn, waitpid and the /proc tree.
 * Finding works by reading each numeric /proc entry's exe link and comparing it with SameName to a
 * normalized path; ProcFind takes the lowest match. ProcClose combines that search with SIGTERM,
 * polling, then SIGKILL. ShellOpen builds on StartProcess.
 */
#include "platform/process.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/same_name.h"

extern char** environ;

namespace nv::platform {

namespace {

// Makes the path absolute against the current folder and drops "." and ".." without resolving
// links, so "bin/../app" run from /opt gives "/opt/app"; on error the path comes back unchanged.
std::string NormalPath(const std::string& aPath) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(aPath, ec);
  if (ec) return aPath;
  return p.lexically_normal().string();
}

}  // namespace

bool StartProcess(const std::vector<std::string>& aArgv, const TSpawnOptions& aOptions, int& aPid, std::string& aErro) {
  aPid = 0;
  aErro.clear();
  if (aArgv.empty() || aArgv[0].empty()) {
    aErro = "没有指定程序";
    return false;
  }
  std::vector<char*> argv;
  // The pointers refer into aArgv, which outlives the spawn call; the trailing nullptr ends the
  // list as exec requires.
  for (const auto& a : aArgv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  if (aOptions.Hidden) {
    // Hidden replaces descriptors 0, 1 and 2 in the child only.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  if (!aOptions.WorkDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, aOptions.WorkDir.c_str());
  // The child starts with a clean signal state whatever this process blocks or ignores.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  // SETSID puts the child in a new session, apart from this process's terminal and process group.
  if (aOptions.Detached) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&attr, flags);

  pid_t pid = 0;
  // Any '/' makes aArgv[0] a path used as given, so "./tool" is not searched for in PATH; a bare
  // name goes through posix_spawnp.
  int rc = aArgv[0].find('/') == std::string::npos ? posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ)
                                                   : posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    // posix_spawn returns its error number instead of setting errno.
    aErro = std::strerror(rc);
    return false;
  }
  aPid = pid;
  if (aOptions.Detached) {
    // A detached child is reaped on a background thread so it does not stay a zombie; the loop
    // repeats only while waitpid is interrupted.
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
  return true;
}

int WaitProcess(int aPid) {
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(aPid, &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child killed by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

std::string ProcFile(int aProcessId) {
  if (aProcessId <= 0) return std::string();
  char buf[PATH_MAX];
  std::string link = "/proc/" + std::to_string(aProcessId) + "/exe";
  // readlink adds no terminator; n gives the length, and one byte is kept spare.
  ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  std::string path(buf, static_cast<size_t>(n));
  // A program file replaced while it runs (as the updater does) shows as "<path> (deleted)".
  const std::string deleted = " (deleted)";
  if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
    path.erase(path.size() - deleted.size());
  return path;
}

std::vector<int> ProcFindAll(const std::string& aProcFile) {
  std::vector<int> found;
  if (aProcFile.empty()) return found;
  const std::string want = NormalPath(aProcFile);
  DIR* dir = ::opendir("/proc");
  if (!dir) return found;
  while (dirent* e = ::readdir(dir)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    // Only names made wholly of digits are processes, so "self" or "12abc" are skipped.
    if (pid <= 0 || *end != '\0') continue;
    std::string exe = ProcFile(static_cast<int>(pid));
    if (!exe.empty() && SameName(exe, want)) found.push_back(static_cast<int>(pid));
  }
  ::closedir(dir);
  // Sorted ascending, so ProcFind returns the lowest matching id.
  std::sort(found.begin(), found.end());
  return found;
}

int ProcFind(const std::string& aProcFile) {
  std::vector<int> all = ProcFindAll(aProcFile);
  return all.empty() ? 0 : all.front();
}

namespace {

// True once the process has ended (reaping it when it is our own child).
bool Gone(int aPid, const std::string& aWant) {
  // WNOHANG reaps our own ended child without blocking; for other processes the call just fails. A
  // process counts as gone when its exe link is unreadable or now names another program.
  int status = 0;
  ::waitpid(aPid, &status, WNOHANG);
  std::string exe = ProcFile(aPid);
  return exe.empty() || !SameName(exe, aWant);
}

// Waits up to aMs for the processes to end; removes the ended ones from aPids and counts them.
int WaitGone(std::vector<int>& aPids, const std::string& aWant, int aMs) {
  int ended = 0;
  // Each pass checks every remaining id and sleeps 20 ms, so a 3000 ms grace is about 150 passes;
  // one pass runs even when aMs is 0.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(aMs);
  while (true) {
    for (auto it = aPids.begin(); it != aPids.end();) {
      if (Gone(*it, aWant)) {
        ++ended;
        it = aPids.erase(it);
      } else {
        ++it;
      }
    }
    if (aPids.empty() || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return ended;
}

}  // namespace

bool ProcClose(const std::string& aProcFile, int aGraceMs) {
  // Normalizing once lets the search and every liveness check compare against the same text.
  const std::string want = NormalPath(aProcFile);
  std::vector<int> pids = ProcFindAll(want);
  // Never end the calling process: it would stop in the middle of its own work.
  std::erase(pids, static_cast<int>(::getpid()));
  if (pids.empty()) return true;
  for (int pid : pids) ::kill(pid, SIGTERM);
  int ended = WaitGone(pids, want, aGraceMs);
  if (!pids.empty()) {
    for (int pid : pids) ::kill(pid, SIGKILL);
    ended += WaitGone(pids, want, 2000);
  }
  // With matches present, true needs at least one process gone after SIGTERM or SIGKILL.
  return ended > 0;
}

bool ShellOpen(const std::string& aTarget, std::string& aErro) {
  TSpawnOptions opts;
  opts.Detached = true;
  int pid = 0;
  // A program file named with a '/' is started directly; a bare name or a document goes to
  // xdg-open with its output discarded.
  if (IsProgramFile(aTarget) && aTarget.find('/') != std::string::npos) {
    return StartProcess({aTarget}, opts, pid, aErro);
  }
  opts.Hidden = true;
  return StartProcess({"xdg-open", aTarget}, opts, pid, aErro);
}

std::string HostName() {
  char buf[HOST_NAME_MAX + 1] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return std::string();
  std::string name(buf);
  if (name.size() > 15) name.resize(15);
  return name;
}

std::string LocalIPv4() {
  char buf[HOST_NAME_MAX + 1] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return std::string();
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  // The first IPv4 entry that converts to text wins; res is freed once the lookup succeeded.
  if (::getaddrinfo(buf, nullptr, &hints, &res) != 0 || !res) return std::string();
  std::string ip;
  for (addrinfo* p = res; p; p = p->ai_next) {
    if (p->ai_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    auto* sin = reinterpret_cast<sockaddr_in*>(p->ai_addr);
    if (::inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text)) {
      ip = text;
      break;
    }
  }
  ::freeaddrinfo(res);
  return ip;
}

bool IsProgramFile(const std::string& aPath) {
  // The ".exe" suffix alone qualifies, without reading the file.
  if (aPath.size() >= 4 && SameName(aPath.substr(aPath.size() - 4), ".exe")) return true;
  struct stat st {};
  if (::stat(aPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  char head[4] = {};
  std::ifstream in(aPath, std::ios::binary);
  in.read(head, sizeof head);
  // An ELF file qualifies whatever its permission bits.
  if (in.gcount() == 4 && std::memcmp(head,
                                      "\x7f"
                                      "ELF",
                                      4) == 0)
    return true;
  // A "#!" script needs at least one run bit (user, group or other).
  return in.gcount() >= 2 && head[0] == '#' && head[1] == '!' && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

}  // namespace nv::platform
