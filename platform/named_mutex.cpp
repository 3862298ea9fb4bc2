/*
 * Implements the named mutex as a non-blocking exclusive flock on one lock file per name.
 * TryAcquire opens the file, tries the lock and, on success, records the open descriptor in gHeld
 * under gMutex. Release closes every descriptor recorded for the name, which drops its locks.
 */
#include "platform/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

namespace nv::platform {

namespace {

std::mutex gMutex;
std::multimap<std::string, int> gHeld;  // name -> descriptor holding its lock

std::string LockDir() {
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  // The runtime folder is used only when it is set, non-empty, a directory and writable; any
  // failed check falls back to /tmp.
  if (run && *run && ::stat(run, &st) == 0 && S_ISDIR(st.st_mode) && ::access(run, W_OK) == 0) {
    std::string dir(run);
    if (dir.back() != '/') dir += '/';
    return dir;
  }
  return "/tmp/";
}

}  // namespace

std::string TNamedMutex::LockFile(const std::string& aName) {
  std::string file = "nv-mutex-";
  for (unsigned char c : aName) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.') {
      file += static_cast<char>(c);
    } else {
      char buf[4];
      // Every other byte becomes %XX in upper-case hex, so "a b" gives nv-mutex-a%20b.lock; '%'
      // itself is encoded too.
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      file += buf;
    }
  }
  return LockDir() + file + ".lock";
}

bool TNamedMutex::TryAcquire(const std::string& aName) {
  const std::string file = LockFile(aName);
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  // Another user's lock file in a shared folder may be read-only for us; flock works on it anyway.
  if (fd < 0) fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // LOCK_NB makes a held lock fail at once instead of waiting; closing the descriptor leaves
  // nothing open after a failed try.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  std::lock_guard<std::mutex> lock(gMutex);
  gHeld.emplace(aName, fd);
  return true;
}

void TNamedMutex::Release(const std::string& aName) {
  std::lock_guard<std::mutex> lock(gMutex);
  auto range = gHeld.equal_range(aName);
  for (auto it = range.first; it != range.second; ++it) ::close(it->second);
  gHeld.erase(range.first, range.second);
}

}  // namespace nv::platform
