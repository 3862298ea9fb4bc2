#include "updater/update_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "foundation/text.h"

namespace fs = std::filesystem;

namespace nv {

namespace {

std::string ErrnoText(const std::string& aWhat) {
  return aWhat + ": " + std::strerror(errno);
}

struct TFd {
  int Fd = -1;
  explicit TFd(int aFd) : Fd(aFd) {}
  ~TFd() {
    if (Fd >= 0) ::close(Fd);
  }
};

}  // namespace

bool ManifestRelPath(const std::string& aManifestPath, std::string& aRel, std::string& aErro) {
  aRel.clear();
  std::string p = ReplaceAll(Trim(aManifestPath), "\\", "/");
  if (p.size() >= 2 && p[1] == ':') {
    aErro = "不允许绝对路径：" + aManifestPath;
    return false;
  }
  if (!p.empty() && p[0] == '/') {
    aErro = "不允许绝对路径：" + aManifestPath;
    return false;
  }
  std::string rel;
  for (const std::string& part : SplitString(p, "/")) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      aErro = "不允许“..”路径：" + aManifestPath;
      return false;
    }
    if (!rel.empty()) rel += '/';
    rel += part;
  }
  if (rel.empty()) {
    aErro = "路径为空：" + aManifestPath;
    return false;
  }
  aRel = rel;
  return true;
}

bool IsInside(const std::string& aRoot, const std::string& aPath) {
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(aRoot, ec);
  if (ec) return false;
  // Every link on the way is followed, also one whose target does not exist (yet).
  fs::path cur;
  int links = 0;
  for (const fs::path& part : fs::path(aPath).lexically_normal()) {
    cur /= part;
    if (!fs::is_symlink(fs::symlink_status(cur, ec))) continue;
    if (++links > 40) return false;
    fs::path target = fs::read_symlink(cur, ec);
    if (ec) return false;
    if (target.is_relative()) target = cur.parent_path() / target;
    cur = fs::weakly_canonical(target, ec);
    if (ec) return false;
  }
  const fs::path path = fs::weakly_canonical(cur, ec);
  if (ec) return false;
  const std::string r = root.string(), p = path.string();
  return p.size() > r.size() && p.compare(0, r.size(), r) == 0 && (r.back() == '/' || p[r.size()] == '/');
}

bool ResolveInside(const std::string& aRoot, const std::string& aManifestPath, std::string& aOut, std::string& aErro) {
  aOut.clear();
  std::string rel;
  if (!ManifestRelPath(aManifestPath, rel, aErro)) return false;
  std::string root = aRoot;
  if (root.empty() || root.back() != '/') root += '/';
  const std::string path = root + rel;
  if (!IsInside(root, path)) {
    aErro = "路径经链接指向程序目录以外：" + aManifestPath;
    return false;
  }
  aOut = path;
  return true;
}

bool StatMeta(const std::string& aPath, TFileMeta& aMeta) {
  struct stat st {};
  if (::stat(aPath.c_str(), &st) != 0) return false;
  aMeta.Mode = st.st_mode & 07777;
  aMeta.HasOwner = true;
  aMeta.Uid = st.st_uid;
  aMeta.Gid = st.st_gid;
  return true;
}

bool IsProgramContent(const std::string& aPath) {
  if (EndsText(".exe", aPath)) return true;
  TFd fd(::open(aPath.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Fd < 0) return false;
  char head[4] = {};
  const ssize_t n = ::read(fd.Fd, head, sizeof head);
  if (n == 4 && std::memcmp(head,
                            "\x7f"
                            "ELF",
                            4) == 0)
    return true;
  return n >= 2 && head[0] == '#' && head[1] == '!';
}

TFileMeta MetaForTarget(const std::string& aTarget, const std::string& aContent) {
  TFileMeta meta;
  if (StatMeta(aTarget, meta)) return meta;
  meta.Mode = IsProgramContent(aContent) ? 0755 : 0644;
  TFileMeta folder;
  if (StatMeta(fs::path(aTarget).parent_path().string(), folder)) {
    meta.HasOwner = true;
    meta.Uid = folder.Uid;
    meta.Gid = folder.Gid;
  }
  return meta;
}

bool CopyFileAtomic(const std::string& aSrc, const std::string& aDst, const TFileMeta& aMeta, std::string& aErro) {
  aErro.clear();
  TFd in(::open(aSrc.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat src {};
  if (in.Fd < 0 || ::fstat(in.Fd, &src) != 0) {
    aErro = ErrnoText("无法读取 " + aSrc);
    return false;
  }
  if (!S_ISREG(src.st_mode)) {
    aErro = "不是文件：" + aSrc;
    return false;
  }
  std::string tmp = aDst + ".nvup-XXXXXX";
  TFd out(::mkostemp(tmp.data(), O_CLOEXEC));
  if (out.Fd < 0) {
    aErro = ErrnoText("无法创建 " + tmp);
    return false;
  }
  auto fail = [&](const std::string& aWhat) {
    aErro = ErrnoText(aWhat);
    ::unlink(tmp.c_str());
    return false;
  };
  std::vector<char> buf(1 << 20);
  while (true) {
    ssize_t n = ::read(in.Fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("无法读取 " + aSrc);
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out.Fd, buf.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return fail("无法写入 " + tmp);
      done += w;
    }
  }
  // Root keeps the files of the program folder with their user, so that user can update them.
  if (aMeta.HasOwner && ::geteuid() == 0 && ::fchown(out.Fd, aMeta.Uid, aMeta.Gid) != 0)
    return fail("无法设置所有者 " + tmp);
  if (::fchmod(out.Fd, aMeta.Mode) != 0) return fail("无法设置权限 " + tmp);
  const struct timespec times[2] = {src.st_atim, src.st_mtim};
  if (::futimens(out.Fd, times) != 0) return fail("无法设置时间 " + tmp);
  if (::fsync(out.Fd) != 0) return fail("无法写入磁盘 " + tmp);
  const int fd = out.Fd;
  out.Fd = -1;
  if (::close(fd) != 0) return fail("无法写入 " + tmp);
  if (::rename(tmp.c_str(), aDst.c_str()) != 0) return fail("无法替换 " + aDst);
  TFd dir(::open(fs::path(aDst).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Fd >= 0) ::fsync(dir.Fd);  // the rename itself reaches the disk
  return true;
}

}  // namespace nv
