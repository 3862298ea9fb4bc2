/*
 * Confines the updater's file work to folder trees through directory descriptors. OpenPlace walks
 * a path folder by folder with O_NOFOLLOW from an opened root and returns a TPlace. A TPlace is an
 * owned parent-folder descriptor plus a leaf name, on which stat, open, rename, time setting and
 * removal all use the *at calls. ManifestRelPath and ResolveInside check paths taken from a
 * manifest before use. CopyFileAtomic writes a randomly named sibling, gives it owner, mode and
 * times, syncs it and renames it over the target.
 */
#include "updater/update_files.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "foundation/text.h"

namespace fs = std::filesystem;

namespace nv {

namespace {

std::string ErrnoText(const std::string& aWhat) {
  return aWhat + ": " + std::strerror(errno);
}

// Owns one descriptor and closes it at scope end; Release hands it over without closing.
struct TFd {
  int Fd = -1;
  explicit TFd(int aFd) : Fd(aFd) {}
  ~TFd() {
    if (Fd >= 0) ::close(Fd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Release() {
    const int fd = Fd;
    Fd = -1;
    return fd;
  }
};

bool HasControl(const std::string& aText) {
  // Only bytes below 0x20 and 0x7F count; UTF-8 bytes of 0x80 and above pass.
  for (unsigned char c : aText)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// The parts of a relative path ("a/b/c"), without empty and "." parts.
std::vector<std::string> Parts(const std::string& aRel) {
  // "a//./b" gives "a" and "b"; ".." parts are kept here and refused by the callers.
  std::vector<std::string> out;
  for (const std::string& p : SplitString(aRel, "/"))
    if (!p.empty() && p != ".") out.push_back(p);
  return out;
}

std::string WithSlash(std::string aDir) {
  if (aDir.empty() || aDir.back() != '/') aDir += '/';
  return aDir;
}

// A regular file opened with O_NOFOLLOW, without blocking on a pipe or a device.
int OpenRegular(int aDir, const std::string& aName, int aFlags, mode_t aMode, struct stat& aStat) {
  // O_NONBLOCK keeps the open from hanging on a FIFO with no writer, and O_NOFOLLOW makes a link
  // at the leaf fail with ELOOP. A non-regular file is closed and reported as EINVAL.
  const int fd = ::openat(aDir, aName.c_str(), aFlags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, aMode);
  if (fd < 0) return -1;
  if (::fstat(fd, &aStat) != 0 || !S_ISREG(aStat.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::string RandomSuffix() {
  static thread_local std::mt19937 gen(std::random_device{}());
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s(6, 'x');
  // Six characters from 36 choices; a clash is only by chance, and CopyFileAtomic retries with a
  // new suffix.
  for (char& c : s) c = kChars[gen() % 36];
  return s;
}

}  // namespace

std::string PrintableText(const std::string& aText) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : aText) {
    // Control bytes become "\x" plus two upper-case hex digits: "a\nb" gives "a\x0Ab".
    if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

TPlace::~TPlace() {
  if (FDir >= 0) ::close(FDir);
}

TPlace::TPlace(TPlace&& aOther) noexcept
    : FDir(aOther.FDir),
      FFollowLeaf(aOther.FFollowLeaf),
      FName(std::move(aOther.FName)),
      FPath(std::move(aOther.FPath)) {
  // The moved-from place gives up its descriptor so only one object closes it.
  aOther.FDir = -1;
}

TPlace& TPlace::operator=(TPlace&& aOther) noexcept {
  if (this != &aOther) {
    if (FDir >= 0) ::close(FDir);
    FDir = aOther.FDir;
    FFollowLeaf = aOther.FFollowLeaf;
    FName = std::move(aOther.FName);
    FPath = std::move(aOther.FPath);
    aOther.FDir = -1;
  }
  return *this;
}

TPlace TPlace::Sibling(const std::string& aName) const {
  TPlace p;
  // The duplicate gives the sibling its own descriptor to close. The path swaps the last FName
  // characters: "/p/a/x" with "x.tmp" gives "/p/a/x.tmp".
  p.FDir = FDir >= 0 ? ::fcntl(FDir, F_DUPFD_CLOEXEC, 0) : -1;
  p.FName = aName;
  p.FPath = FPath.substr(0, FPath.size() - FName.size()) + aName;
  return p;
}

bool TPlace::Stat(struct stat& aStat) const {
  // AT_SYMLINK_NOFOLLOW reports a link at the leaf as itself, not its target.
  return FDir >= 0 && ::fstatat(FDir, FName.c_str(), &aStat, AT_SYMLINK_NOFOLLOW) == 0;
}

bool TPlace::Exists() const {
  struct stat st {};
  return Stat(st);
}

bool TPlace::Remove() const {
  if (FDir < 0) return false;
  struct stat st {};
  // A missing entry counts as removed; after a failed unlink, the result is still true if the
  // entry is gone anyway.
  if (!Stat(st)) return true;
  if (::unlinkat(FDir, FName.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) == 0) return true;
  return !Exists();
}

int TPlace::OpenRead(std::string& aErro) const {
  struct stat st {};
  int fd = FDir >= 0 ? OpenRegular(FDir, FName, O_RDONLY, 0, st) : -1;
  // Only InsideRoot places retry through a link at the leaf, since OpenPlace already checked their
  // resolved folders; the target must still be a regular file.
  if (fd < 0 && FFollowLeaf && errno == ELOOP) {
    // A program file may be a link to another file of the program folder.
    fd = ::openat(FDir, FName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
      ::close(fd);
      fd = -1;
    }
  }
  if (fd < 0) aErro = ErrnoText("无法读取 " + FPath);
  return fd;
}

int TPlace::OpenWrite(mode_t aMode, std::string& aErro) const {
  if (FDir < 0) {
    aErro = "无法写入 " + FPath;
    return -1;
  }
  struct stat st {};
  int fd = OpenRegular(FDir, FName, O_WRONLY | O_CREAT, aMode, st);
  // More than one hard link means the same data has another name, so the file is not written in
  // place.
  if (fd >= 0 && st.st_nlink > 1) {
    // A second name of the file may lie outside: writing would change that file too.
    ::close(fd);
    fd = -1;
  }
  if (fd < 0) {
    // Whatever stands under the name (a link, a pipe, a shared file) goes; a new file takes its place.
    if (Exists() && !Remove()) {
      aErro = ErrnoText("无法删除 " + FPath);
      return -1;
    }
    fd = OpenRegular(FDir, FName, O_WRONLY | O_CREAT | O_EXCL, aMode, st);
  }
  if (fd < 0) aErro = ErrnoText("无法写入 " + FPath);
  return fd;
}

bool TPlace::RenameTo(const TPlace& aTo) const {
  return FDir >= 0 && aTo.FDir >= 0 && ::renameat(FDir, FName.c_str(), aTo.FDir, aTo.FName.c_str()) == 0;
}

bool TPlace::SetTime(int64_t aUnixTime) const {
  // Sets access and modification time to the same whole second, on the entry itself rather than a
  // link's target.
  const struct timespec times[2] = {{static_cast<time_t>(aUnixTime), 0}, {static_cast<time_t>(aUnixTime), 0}};
  return FDir >= 0 && ::utimensat(FDir, FName.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool OpenPlace(const std::string& aRoot, const std::string& aPath, TLinks aLinks, bool aCreate, TPlace& aOut,
               std::string& aErro) {
  aOut = TPlace();
  std::string root = WithSlash(aRoot);
  std::string path = aPath;
  // InsideRoot follows links in the root and the file's folders with weakly_canonical and then
  // demands that the result lie under the resolved root. With Refuse the path is used as given,
  // and any link among the folders makes the walk below fail.
  if (aLinks == TLinks::InsideRoot) {
    // The real folder of the file, which must lie inside the real root.
    std::error_code ec;
    const std::string realRoot = WithSlash(fs::weakly_canonical(root, ec).string());
    const fs::path parent = fs::weakly_canonical(fs::path(aPath).parent_path(), ec);
    if (ec) {
      aErro = "无法解析路径：" + aPath;
      return false;
    }
    root = realRoot;
    path = WithSlash(parent.string()) + fs::path(aPath).filename().string();
  }
  // The path must be longer than the root and start with it: root "/p/" and "/p/a/b" give the
  // parts "a" and "b"; "/p/" alone is refused.
  if (path.size() <= root.size() || path.compare(0, root.size(), root) != 0) {
    aErro = "路径不在目录" + aRoot + "内：" + aPath;
    return false;
  }
  std::vector<std::string> parts = Parts(path.substr(root.size()));
  if (parts.empty()) {
    aErro = "路径为空：" + aPath;
    return false;
  }
  const std::string name = parts.back();
  parts.pop_back();
  // The root is opened without O_NOFOLLOW, so the root itself may be reached through a link.
  TFd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Fd < 0) {
    aErro = ErrnoText("无法打开目录 " + root);
    return false;
  }
  std::string walked = root;
  for (const std::string& part : parts) {
    if (part == "..") {
      aErro = "不允许“..”路径：" + aPath;
      return false;
    }
    walked += part + "/";
    // Each folder is opened relative to the previous descriptor with O_NOFOLLOW, so a link put in
    // place of a folder cannot redirect the walk.
    int next = ::openat(dir.Fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && aCreate) {
      // Missing folders are created with 0755 only when aCreate is set; EEXIST is accepted when
      // the folder appears meanwhile.
      if (::mkdirat(dir.Fd, part.c_str(), 0755) != 0 && errno != EEXIST) {
        aErro = ErrnoText("无法创建目录 " + walked);
        return false;
      }
      next = ::openat(dir.Fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (next < 0) {
      struct stat st {};
      if (::fstatat(dir.Fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        aErro = "目录是链接，拒绝使用：" + walked;
      else
        aErro = ErrnoText("无法打开目录 " + walked);
      return false;
    }
    ::close(dir.Fd);
    dir.Fd = next;
  }
  if (name == "..") {
    aErro = "不允许“..”路径：" + aPath;
    return false;
  }
  // The folder descriptor moves into the place, so TFd no longer closes it.
  aOut.FDir = dir.Release();
  aOut.FFollowLeaf = aLinks == TLinks::InsideRoot;
  aOut.FName = name;
  aOut.FPath = walked + name;
  return true;
}

bool ReadPlace(const TPlace& aPlace, std::string& aData) {
  // Reads the whole file, retrying on EINTR; on a read error the result is false and aData may
  // hold part of the file.
  aData.clear();
  std::string erro;
  TFd fd(aPlace.OpenRead(erro));
  if (fd.Fd < 0) return false;
  char buf[65536];
  while (true) {
    const ssize_t n = ::read(fd.Fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    aData.append(buf, static_cast<size_t>(n));
  }
}

bool OpenOwnPlace(const std::string& aProgramDir, const std::string& aPath, bool aCreate, TPlace& aOut,
                  std::string& aErro) {
  const std::string root = WithSlash(aProgramDir);
  // Paths under the program folder are walked from it; any other path is opened from its own
  // parent folder, so only its leaf is checked.
  if (aPath.size() > root.size() && aPath.compare(0, root.size(), root) == 0)
    return OpenPlace(root, aPath, TLinks::Refuse, aCreate, aOut, aErro);
  return OpenPlace(fs::path(aPath).parent_path().string(), aPath, TLinks::Refuse, aCreate, aOut, aErro);
}

std::string PlaceMD5(const TPlace& aPlace) {
  std::string erro;
  TFd fd(aPlace.OpenRead(erro));
  if (fd.Fd < 0) return std::string();
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // Every failure gives an empty string; success gives the MD5 in lower-case hex, 16 bytes as 32
  // characters.
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) return std::string();
  std::vector<char> buf(1 << 16);
  while (true) {
    const ssize_t n = ::read(fd.Fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::string();
    if (n == 0) break;
    EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<size_t>(n));
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx.get(), md, &len);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < len; ++i) {
    out += kHex[md[i] >> 4];
    out += kHex[md[i] & 15];
  }
  return out;
}

int64_t PlaceSize(const TPlace& aPlace) {
  struct stat st {};
  // -1 for a missing entry or anything that is not a regular file.
  return aPlace.Stat(st) && S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : -1;
}

bool ManifestRelPath(const std::string& aManifestPath, std::string& aRel, std::string& aErro) {
  aRel.clear();
  // "sub\.\a.dll" gives "sub/a.dll". A drive form like "C:x" and a leading slash are refused as
  // absolute, "a/../b" is refused for "..", and "./" as a whole is refused as empty.
  std::string p = ReplaceAll(Trim(aManifestPath), "\\", "/");
  if (HasControl(p)) {
    aErro = "路径含控制字符：" + PrintableText(aManifestPath);
    return false;
  }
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
    // A relative link target counts from the folder holding the link.
    if (target.is_relative()) target = cur.parent_path() / target;
    cur = fs::weakly_canonical(target, ec);
    if (ec) return false;
  }
  const fs::path path = fs::weakly_canonical(cur, ec);
  if (ec) return false;
  const std::string r = root.string(), p = path.string();
  // The boundary check keeps "/p/app2" from counting as inside "/p/app", and the root itself is
  // not inside.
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
  // stat follows links; the mode keeps permission, setuid, setgid and sticky bits (07777).
  if (::stat(aPath.c_str(), &st) != 0) return false;
  aMeta.Mode = st.st_mode & 07777;
  aMeta.HasOwner = true;
  aMeta.Uid = st.st_uid;
  aMeta.Gid = st.st_gid;
  return true;
}

bool PlaceMeta(const TPlace& aPlace, TFileMeta& aMeta) {
  struct stat st {};
  if (!aPlace.Stat(st) || !S_ISREG(st.st_mode)) return false;
  aMeta.Mode = st.st_mode & 07777;
  aMeta.HasOwner = true;
  aMeta.Uid = st.st_uid;
  aMeta.Gid = st.st_gid;
  return true;
}

bool IsProgramContent(const std::string& aPath) {
  // Program content is a ".exe" name, an ELF header or a "#!" script start; unreadable or
  // non-regular files are not programs.
  if (EndsText(".exe", aPath)) return true;
  TFd fd(::open(aPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (fd.Fd < 0 || ::fstat(fd.Fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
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
  // An existing target keeps its own mode and owner. A new one gets 0755 for program content and
  // 0644 otherwise, with the owner of its folder.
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

bool CopyFileAtomic(const TPlace& aSrc, const TPlace& aDst, const TFileMeta& aMeta, std::string& aErro) {
  aErro.clear();
  TFd in(aSrc.OpenRead(aErro));
  struct stat src {};
  if (in.Fd < 0 || ::fstat(in.Fd, &src) != 0) return false;
  if (!aDst.Valid()) {
    aErro = "无法写入 " + aDst.Path();
    return false;
  }
  // A new name beside the target, never an existing entry (O_EXCL with O_NOFOLLOW).
  TPlace tmp;
  TFd out(-1);
  // Up to 100 names are tried, and only a clash (EEXIST) leads to another try. Mode 0600 keeps the
  // partial file private until its final mode is set.
  for (int i = 0; i < 100 && out.Fd < 0; ++i) {
    tmp = aDst.Sibling(aDst.Name() + ".nvup-" + RandomSuffix());
    out.Fd = ::openat(tmp.Dir(), tmp.Name().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out.Fd < 0 && errno != EEXIST) break;
  }
  if (out.Fd < 0) {
    aErro = ErrnoText("无法创建 " + aDst.Path() + ".nvup-*");
    return false;
  }
  // Every failure after the temporary file exists removes it again, with the errno text of the
  // failing call.
  auto fail = [&](const std::string& aWhat) {
    aErro = ErrnoText(aWhat);
    tmp.Remove();
    return false;
  };
  std::vector<char> buf(1 << 20);
  while (true) {
    ssize_t n = ::read(in.Fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("无法读取 " + aSrc.Path());
    if (n == 0) break;
    // Short writes are continued until the whole chunk is written.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out.Fd, buf.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return fail("无法写入 " + tmp.Path());
      done += w;
    }
  }
  // Root keeps the files of the program folder with their user, so that user can update them.
  if (aMeta.HasOwner && ::geteuid() == 0 && ::fchown(out.Fd, aMeta.Uid, aMeta.Gid) != 0)
    return fail("无法设置所有者 " + tmp.Path());
  if (::fchmod(out.Fd, aMeta.Mode) != 0) return fail("无法设置权限 " + tmp.Path());
  // The copy keeps the source's access and modification times.
  const struct timespec times[2] = {src.st_atim, src.st_mtim};
  if (::futimens(out.Fd, times) != 0) return fail("无法设置时间 " + tmp.Path());
  // The data is synced before the rename, so the target name never points to unwritten content.
  if (::fsync(out.Fd) != 0) return fail("无法写入磁盘 " + tmp.Path());
  const int fd = out.Release();
  if (::close(fd) != 0) return fail("无法写入 " + tmp.Path());
  // renameat replaces the target in one step; readers see either the old or the new file.
  if (!tmp.RenameTo(aDst)) return fail("无法替换 " + aDst.Path());
  ::fsync(aDst.Dir());  // the rename itself reaches the disk
  return true;
}

bool CopyFileAtomic(const std::string& aSrc, const std::string& aDst, const TFileMeta& aMeta, std::string& aErro) {
  TPlace src, dst;
  // Each path is opened from its own parent folder with links refused and nothing created, so both
  // folders must already exist.
  if (!OpenPlace(fs::path(aSrc).parent_path().string(), aSrc, TLinks::Refuse, false, src, aErro) ||
      !OpenPlace(fs::path(aDst).parent_path().string(), aDst, TLinks::Refuse, false, dst, aErro))
    return false;
  return CopyFileAtomic(src, dst, aMeta, aErro);
}

}  // namespace nv
