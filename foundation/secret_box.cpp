/*
 * Seals secrets with AES-256-GCM under a key kept in a per-installation file, and opens them
 * again. Seal and Open both get the key from InstallationKey, which works out the key's place,
 * serves it from a per-process cache, and otherwise moves an older key, checks permissions, then
 * reads or creates the file. The sealed bytes are nonce, cipher text and tag in that order, turned
 * into Base64 by the EVP block coder and prefixed with kPrefix. Open hands any unprefixed value to
 * TnvLib::AESDecrypt, so older values still open.
 */
#include "foundation/secret_box.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "foundation/nv_lib.h"
#include "foundation/text.h"
#include "platform/atomic_file.h"

namespace nv {

namespace {

namespace fs = std::filesystem;

// A 32-byte key is what AES-256 needs; GCM here uses a 12-byte nonce and a 16-byte tag. The cipher
// text is as long as the plain text, so a sealed value's raw length is its plain length plus 28.
constexpr size_t kKeyBytes = 32, kNonceBytes = 12, kTagBytes = 16;

// Guards gKeys and is held across the whole lookup-or-create in InstallationKey, so threads of one
// process make at most one key per file.
std::mutex gKeyLock;
// Entries are never dropped, so a key file replaced on disk is not read again while the process
// runs; a different NV_SECRET_KEY_FILE gives a different entry.
std::map<std::string, std::string> gKeys;  // key file -> key bytes, once read

// The file holds hex text; after trimming it must decode to exactly 32 bytes (64 hex digits), or
// the key is refused with a message naming the file.
bool ReadKey(const std::string& aFile, std::string& aKey, std::string& aErro) {
  std::string text;
  if (!platform::ReadWholeFile(aFile, text)) {
    aErro = "无法读取密钥文件" + aFile;
    return false;
  }
  std::string bytes;
  if (!HexToBytes(Trim(text), bytes) || bytes.size() != kKeyBytes) {
    aErro = "密钥文件" + aFile + "内容无效";
    return false;
  }
  aKey = bytes;
  return true;
}

// Writes a new key under a temporary name and links it into place, so a process that starts at
// the same moment either wins with its own key or reads the one that won; nobody reads half a key.
bool CreateKey(const std::string& aFile, std::string& aKey, std::string& aErro) {
  // A missing folder is created and then narrowed to 0700; a folder that already exists is left as
  // it is here.
  const fs::path folder = fs::path(aFile).parent_path();
  std::error_code ec;
  if (!folder.empty() && !fs::exists(folder, ec)) {
    fs::create_directories(folder, ec);
    if (ec) {
      aErro = "无法创建密钥目录" + folder.string() + "：" + ec.message();
      return false;
    }
    ::chmod(folder.c_str(), 0700);
  }
  unsigned char raw[kKeyBytes];
  if (RAND_bytes(raw, sizeof raw) != 1) {
    aErro = "无法生成密钥";
    return false;
  }
  const std::string bytes(reinterpret_cast<char*>(raw), sizeof raw);
  std::string tmpl = (folder / ".secret.key.XXXXXX").string();
  // mkstemp replaces the six X's in tmpl with the name it picked, which the later unlink calls
  // rely on.
  const int fd = ::mkstemp(tmpl.data());  // mode 0600
  if (fd < 0) {
    aErro = "无法写入密钥文件" + aFile + "：" + std::strerror(errno);
    return false;
  }
  const std::string text = BytesToHex(bytes, false) + "\n";
  // Only a complete write that also reached the disk through fsync counts; a short write leaves no
  // temporary file behind.
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written) {
    ::unlink(tmpl.c_str());
    aErro = "无法写入密钥文件" + aFile;
    return false;
  }
  // Unlike rename, link fails with EEXIST when aFile already exists, so a key that another process
  // published first is never overwritten. errno is saved before unlink can change it.
  const int linked = ::link(tmpl.c_str(), aFile.c_str());
  const int linkErr = errno;
  ::unlink(tmpl.c_str());
  if (linked == 0) {
    aKey = bytes;
    return true;
  }
  // Another process won the race; its key is read so both processes seal with the same key.
  if (linkErr == EEXIST) return ReadKey(aFile, aKey, aErro);
  aErro = "无法写入密钥文件" + aFile + "：" + std::strerror(linkErr);
  return false;
}

// Keeps only the permission bits and prints them as four octal digits; for example, 0100644
// becomes "0644".
std::string ModeText(mode_t aMode) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(aMode & 07777));
  return buf;
}

// An existing key file (aMode 0600) or key folder (0700) that others may read is narrowed when it
// is ours; one of another user is refused: a key others can read protects nothing.
bool KeepPrivate(const std::string& aPath, mode_t aMode, const char* aWhat, std::string& aErro) {
  struct stat st {};
  // A path that cannot be stat'ed, or that has no group or other bits, passes; a missing file is
  // left for ReadKey or CreateKey to report.
  if (::stat(aPath.c_str(), &st) != 0 || (st.st_mode & 0077) == 0) return true;
  // Narrowing is tried only for a path owned by the effective user; a failed chmod falls through
  // to refusal.
  if (st.st_uid == ::geteuid() && ::chmod(aPath.c_str(), aMode) == 0) {
    TnvLib::Log(
        std::string(aWhat) + aPath + "可被其他用户访问（权限" + ModeText(st.st_mode) + "），已改为" + ModeText(aMode),
        true);
    return true;
  }
  aErro = std::string(aWhat) + aPath + "可被其他用户访问（权限" + ModeText(st.st_mode) +
          "），且不属于当前用户，拒绝使用：请由其所有者把权限改为" + ModeText(aMode);
  return false;
}

// Where the key lives, and whether its folder is one of the key's own (kept 0700). A folder named
// by NV_SECRET_KEY_FILE is the operator's and is left as it is.
struct TKeyPlace {
  // Full path of the key file.
  std::string File;
  // False when the path came from NV_SECRET_KEY_FILE; KeepPrivate is then skipped for the folder.
  bool OwnFolder = true;
};

TKeyPlace KeyPlace() {
  if (const char* f = std::getenv("NV_SECRET_KEY_FILE"); f && *f) return {f, false};
  return {TSecretBox::KeyFile(), true};
}

// Without a home folder the key went to the program's shared "data/" folder in earlier versions;
// it moves into the private folder, so values sealed with it still open.
void MoveOlderKey(const std::string& aFile) {
  // Runs only when neither XDG_CONFIG_HOME nor HOME is set, that is, only when KeyFile falls back
  // to the folder beside the program.
  for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
    if (const char* v = std::getenv(name); v && *v) return;
  }
  const std::string older = TnvLib::GetCurrPath() + "data/secret.key";
  std::error_code ec;
  // Nothing to move when both paths are the same, a key is already in place, or there is no older
  // key.
  if (aFile == older || fs::exists(aFile, ec) || !fs::exists(older, ec)) return;
  const fs::path folder = fs::path(aFile).parent_path();
  fs::create_directories(folder, ec);
  ::chmod(folder.c_str(), 0700);
  // A failed rename is silent; the next steps then create a fresh key, which cannot open values
  // sealed with the older one.
  if (::rename(older.c_str(), aFile.c_str()) == 0) TnvLib::Log("密钥文件已移到" + aFile, true);
}

// Fills aKey with the 32-byte key, making it on first use. Only successful results are cached; a
// failure is tried again at the next call.
bool InstallationKey(std::string& aKey, std::string& aErro) {
  const TKeyPlace place = KeyPlace();
  const std::string& file = place.File;
  std::lock_guard<std::mutex> lock(gKeyLock);
  auto it = gKeys.find(file);
  if (it != gKeys.end()) {
    aKey = it->second;
    return true;
  }
  // The folder is checked before the file, so a readable folder stops the key from being used even
  // when the file itself is 0600.
  if (place.OwnFolder) {
    MoveOlderKey(file);
    const std::string folder = fs::path(file).parent_path().string();
    if (!folder.empty() && !KeepPrivate(folder, 0700, "密钥目录", aErro)) return false;
  }
  std::error_code ec;
  bool ok;
  // An error from exists leaves it false, which leads to CreateKey; that then fails or falls back
  // to ReadKey on EEXIST.
  if (fs::exists(file, ec)) {
    ok = KeepPrivate(file, 0600, "密钥文件", aErro) && ReadKey(file, aKey, aErro);
  } else {
    ok = CreateKey(file, aKey, aErro);
  }
  if (ok) gKeys[file] = aKey;
  return ok;
}

using TCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Base64 of raw bytes (the utility library's form works on texts).
std::string Base64Bytes(const std::string& aBytes) {
  // EVP_EncodeBlock writes a terminating NUL after its output, hence the extra byte; it returns
  // the length without it. For example, 33 raw bytes give 44 characters.
  std::string out(4 * ((aBytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(aBytes.data()), static_cast<int>(aBytes.size()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

bool BytesOfBase64(const std::string& aText, std::string& aBytes) {
  // Only unbroken Base64 is taken: empty text, or text whose length is not a multiple of 4, is
  // refused before decoding.
  if (aText.empty() || aText.size() % 4 != 0) return false;
  std::string out(aText.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(aText.data()), static_cast<int>(aText.size()));
  if (n < 0) return false;
  // The block decoder counts the padding as zero bytes.
  size_t len = static_cast<size_t>(n);
  // One byte is removed for each trailing '='; for example, "QUI=" decodes to 3 bytes and is cut
  // back to 2.
  for (size_t i = aText.size(); i > 0 && aText[i - 1] == '=' && len > 0; --i) --len;
  out.resize(len);
  aBytes = std::move(out);
  return true;
}

}  // namespace

// Order: NV_SECRET_KEY_FILE, then XDG_CONFIG_HOME, then HOME, each only when set and non-empty.
std::string TSecretBox::KeyFile() {
  if (const char* f = std::getenv("NV_SECRET_KEY_FILE"); f && *f) return f;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return (fs::path(x) / "nvwm" / "secret.key").string();
  if (const char* h = std::getenv("HOME"); h && *h) return (fs::path(h) / ".config" / "nvwm" / "secret.key").string();
  // A folder of its own beside the program (mode 0700), not the program's shared data folder.
  return TnvLib::GetCurrPath() + "private/secret.key";
}

// True only for the "nv1:" form; Open sends everything else to the legacy decryption.
bool TSecretBox::IsSealed(const std::string& aStored) {
  return StartsWith(aStored, kPrefix);
}

bool TSecretBox::Seal(const std::string& aPlain, std::string& aSealed, std::string& aErro) {
  aSealed.clear();
  // Empty plain text seals to empty without reading or creating the key.
  if (aPlain.empty()) return true;
  std::string key;
  if (!InstallationKey(key, aErro)) return false;
  unsigned char nonce[kNonceBytes];
  // A fresh nonce per call, so sealing the same text twice gives different results; reusing a
  // nonce under one GCM key would break the cipher.
  if (RAND_bytes(nonce, sizeof nonce) != 1) {
    aErro = "无法生成随机数";
    return false;
  }
  TCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  // Laid out as nonce, cipher text, then tag. In GCM, EncryptFinal writes no bytes, so the tag
  // lands right after aPlain.size() cipher bytes.
  std::string out(kNonceBytes + aPlain.size() + kTagBytes, '\0');
  std::memcpy(out.data(), nonce, kNonceBytes);
  int len = 0, fin = 0;
  auto* dst = reinterpret_cast<unsigned char*>(out.data()) + kNonceBytes;
  const bool ok =
      ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()), nonce) == 1 &&
      EVP_EncryptUpdate(ctx.get(), dst, &len, reinterpret_cast<const unsigned char*>(aPlain.data()),
                        static_cast<int>(aPlain.size())) == 1 &&
      EVP_EncryptFinal_ex(ctx.get(), dst + len, &fin) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, dst + aPlain.size()) == 1;
  if (!ok) {
    aErro = "加密失败";
    return false;
  }
  aSealed = kPrefix + Base64Bytes(out);
  return true;
}

bool TSecretBox::Open(const std::string& aStored, const std::string& aLegacyKey, std::string& aPlain,
                      std::string& aErro) {
  aPlain.clear();
  // An empty stored value opens to empty text and always succeeds.
  if (aStored.empty()) return true;
  if (!IsSealed(aStored)) {
    // The legacy path always reports success; whatever AESDecrypt returns is taken as the plain
    // text.
    aPlain = TnvLib::AESDecrypt(aStored, aLegacyKey);
    return true;
  }
  std::string raw;
  // Fewer than 28 raw bytes cannot hold a nonce and a tag.
  if (!BytesOfBase64(aStored.substr(std::strlen(kPrefix)), raw) || raw.size() < kNonceBytes + kTagBytes) {
    aErro = "密文无效";
    return false;
  }
  std::string key;
  if (!InstallationKey(key, aErro)) return false;
  // Length of the cipher text, which is also the plain text's length.
  const size_t n = raw.size() - kNonceBytes - kTagBytes;
  const auto* src = reinterpret_cast<const unsigned char*>(raw.data());
  std::string plain(n, '\0');
  TCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  int len = 0, fin = 0;
  std::string tag = raw.substr(kNonceBytes + n);
  // The tag is set before DecryptFinal, which fails when the tag does not match, so a wrong key or
  // any altered byte ends in an error rather than in wrong text.
  const bool ok =
      ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()), src) == 1 &&
      EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len, src + kNonceBytes,
                        static_cast<int>(n)) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) == 1 &&
      EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len, &fin) == 1;
  if (!ok) {
    // The message names the key file, because a value sealed by another installation or user fails
    // here.
    aErro = "密文无法用本机密钥解开（密钥文件" + KeyFile() + "）";
    return false;
  }
  aPlain = plain;
  return true;
}

}  // namespace nv
