/*
 * Reads whole files and replaces them so that readers never see a partial write: the new content
 * goes to a temporary file in the same folder, is flushed, and is then renamed over the target.
 * PathMutex gives each normalised path one process-wide mutex, which callers hold around a read, a
 * change and WriteFileAtomic.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace nv::platform {

namespace {

std::string ErrnoText(const char* aWhat, const std::string& aPath) {
  return std::string(aWhat) + " " + aPath + ": " + std::strerror(errno);
}

// Loops because write may take only part of the buffer; a call interrupted by a signal is retried
// rather than treated as a failure.
bool WriteAll(int aFd, const std::string& aData) {
  size_t done = 0;
  while (done < aData.size()) {
    ssize_t n = ::write(aFd, aData.data() + done, aData.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool ReadWholeFile(const std::string& aPath, std::string& aOut) {
  aOut.clear();
  std::ifstream in(aPath, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  aOut = ss.str();
  return !in.bad();
}

bool WriteFileAtomic(const std::string& aPath, const std::string& aData, std::string& aErro) {
  aErro.clear();
  // The temporary file sits beside the target, so the final rename stays on one filesystem and
  // replaces the target in a single step.
  std::string tmpl = aPath + ".tmpXXXXXX";
  int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) {
    aErro = ErrnoText("cannot create", tmpl);
    return false;
  }
  struct stat st {};
  mode_t mode = 0644;
  if (::stat(aPath.c_str(), &st) == 0) mode = st.st_mode & 07777;
  if (::fchmod(fd, mode) != 0) {
    // mkostemp's 0600 stays; the file is still usable by its owner.
  }
  bool ok = WriteAll(fd, aData);
  if (!ok) aErro = ErrnoText("cannot write", tmpl);
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    aErro = ErrnoText("cannot flush", tmpl);
  }
  // A close failure only counts when every earlier step succeeded, so the first error message is
  // the one kept.
  if (::close(fd) != 0 && ok) {
    ok = false;
    aErro = ErrnoText("cannot close", tmpl);
  }
  if (ok && ::rename(tmpl.c_str(), aPath.c_str()) != 0) {
    ok = false;
    aErro = ErrnoText("cannot replace", aPath);
  }
  if (!ok) ::unlink(tmpl.c_str());
  return ok;
}

std::mutex& PathMutex(const std::string& aPath) {
  static std::mutex gMapMutex;
  static std::map<std::string, std::unique_ptr<std::mutex>> gMutexes;
  std::error_code ec;
  // Relative and absolute spellings of one file map to the same mutex. Entries are never erased,
  // so the returned reference stays valid for the life of the program.
  std::string key = std::filesystem::absolute(aPath, ec).lexically_normal().string();
  if (ec) key = aPath;
  std::lock_guard<std::mutex> lock(gMapMutex);
  auto& slot = gMutexes[key];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

}  // namespace nv::platform
