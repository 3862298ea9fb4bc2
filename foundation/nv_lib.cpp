/*
 * Implements the TnvLib helpers for two builds chosen by NV_UPDATER_BUILD: the client build
 * (configuration into GConfig, registry, digests, AES and DES text ciphers, Base64 and escape
 * coding, timestamps, padding, random values, pictures, upgrade launch) and the updater build (INI
 * options that can write defaults, path resolving, file hashing, file dates and process control).
 * INI access always goes through ResolveIniFile, so bare names land in the application folder. Log
 * checks DebugOn, which reads GConfig in the client build, so ReadConfig must run first there, and
 * the INI file on every call in the updater build. The ciphers share one path: normalise the text,
 * derive the key, run EvpCrypt or DesCbc, then encode as hex or Base64.
 */
#include "foundation/nv_lib.h"

// Single DES through the classic DES functions: OpenSSL 3 keeps single DES in its legacy
// provider only, while the classic functions are still part of libcrypto.
#define OPENSSL_SUPPRESS_DEPRECATED

#include <fcntl.h>
#include <openssl/des.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>

#include "foundation/logger.h"
#include "foundation/nv_const.h"
#include "foundation/text.h"
#include "platform/app_dir.h"
#include "platform/ini_file.h"
#include "platform/named_mutex.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/user_process.h"

#ifndef NV_UPDATER_BUILD
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>
#endif

#ifndef NV_APP_VERSION
// Used when the build does not define a version; GetVersion parses it as four dotted numbers.
#define NV_APP_VERSION "0.0.0.0"
#endif

namespace nv {

namespace {

// Paths from configuration and from the Windows program's conventions may use "\".
[[maybe_unused]] std::string SlashPath(std::string aPath) {
  // aPath is taken by value, so only the copy is rewritten, e.g. "a\\b" becomes "a/b".
  for (char& c : aPath)
    if (c == '\\') c = '/';
  return aPath;
}

[[maybe_unused]] std::string WithSlash(std::string aDir) {
  // An empty folder stays empty instead of turning into the root "/"; "dir" becomes "dir/" and
  // "dir/" is kept.
  if (!aDir.empty() && aDir.back() != '/') aDir += '/';
  return aDir;
}

[[maybe_unused]] bool ReadFileBytes(const std::string& aFile, std::string& aOut) {
  aOut.clear();
  std::ifstream in(aFile, std::ios::binary);
  // An empty file succeeds with an empty aOut; only a failed open or a bad stream returns false.
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  aOut = ss.str();
  return !in.bad();
}

[[maybe_unused]] std::string EnsureFolder(const std::string& aDir) {
  std::error_code ec;
  // Returns the same text so the path getters can create and return a folder in one expression.
  std::filesystem::create_directories(aDir, ec);  // errors ignored: the caller finds out on use
  return aDir;
}

// Every line break ("\r\n", "\n\r", "\r", "\n") becomes aBreak.
[[maybe_unused]] std::string NormalizeLineBreaks(const std::string& aText, const char* aBreak) {
  std::string out;
  out.reserve(aText.size());
  for (size_t i = 0; i < aText.size(); ++i) {
    char c = aText[i];
    if (c == '\r' || c == '\n') {
      char other = c == '\r' ? '\n' : '\r';
      // A CR LF or LF CR pair counts as one break, so "a\r\n\nb" with "\n" gives "a\n\nb": the
      // pair collapses and the lone LF is a second break.
      if (i + 1 < aText.size() && aText[i + 1] == other) ++i;
      out += aBreak;
    } else {
      out += c;
    }
  }
  return out;
}

[[maybe_unused]] std::string OpenSslError(const char* aWhat) {
  // Takes the oldest queued error and clears the rest, so the next failure reports its own cause;
  // with nothing queued only aWhat is returned.
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return aWhat;
  char buf[256];
  ERR_error_string_n(code, buf, sizeof buf);
  return std::string(aWhat) + ": " + buf;
}

[[maybe_unused]] std::string Digest(const EVP_MD* aMd, const std::string& aData) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // Any failure gives an empty string rather than a partial digest; MD5 yields 16 bytes, which
  // become 32 hex digits.
  if (EVP_Digest(aData.data(), aData.size(), md, &len, aMd, nullptr) != 1) return std::string();
  return BytesToHex(std::string(reinterpret_cast<char*>(md), len));
}

// A symbol's index is its 6-bit value; Base64Decode builds its reverse table from this same
// string.
const char kBase64Chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

[[maybe_unused]] std::string Base64Encode(const std::string& aBytes) {
  std::string out;
  // Every started group of 3 bytes becomes 4 symbols, e.g. 5 bytes reserve 8 characters.
  out.reserve((aBytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Only whole 3-byte groups are handled here; writing the test as i + 2 < size avoids underflow
  // on short input.
  for (; i + 2 < aBytes.size(); i += 3) {
    uint32_t v = (static_cast<unsigned char>(aBytes[i]) << 16) | (static_cast<unsigned char>(aBytes[i + 1]) << 8) |
                 static_cast<unsigned char>(aBytes[i + 2]);
    out += kBase64Chars[(v >> 18) & 63];
    out += kBase64Chars[(v >> 12) & 63];
    out += kBase64Chars[(v >> 6) & 63];
    out += kBase64Chars[v & 63];
  }
  // One leftover byte gives two symbols and "==", two give three symbols and "=". For "M" (0x4D),
  // v is 0x4D0000, giving 19 and 16, i.e. "TQ==".
  if (size_t rest = aBytes.size() - i; rest > 0) {
    uint32_t v = static_cast<unsigned char>(aBytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(aBytes[i + 1]) << 8;
    out += kBase64Chars[(v >> 18) & 63];
    out += kBase64Chars[(v >> 12) & 63];
    out += rest == 2 ? kBase64Chars[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Decodes Base64. Blanks and line breaks are skipped; with aStrict any other character outside the
// alphabet, or a length that does not fit, is an error, otherwise such characters are skipped.
[[maybe_unused]] bool Base64Decode(const std::string& aText, std::string& aOut, bool aStrict) {
  // Value of each byte: 0..63 a symbol, -1 not in the alphabet, -2 padding, -3 blank or control.
  static const auto kValues = [] {
    std::array<signed char, 256> t{};
    // Every byte up to the space, NUL and controls included, is skippable (-3); bytes from 128 up
    // stay -1.
    for (int c = 0; c < 256; ++c) t[c] = c <= ' ' ? -3 : -1;
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kBase64Chars[i])] = static_cast<signed char>(i);
    t['='] = -2;
    return t;
  }();
  aOut.clear();
  // A capacity guess only; Base64 yields 3 bytes per 4 symbols.
  aOut.reserve(aText.size() / 4 * 3 + 3);
  uint32_t acc = 0;
  int bits = 0;
  size_t symbols = 0, pads = 0;
  for (char c : aText) {
    const int v = kValues[static_cast<unsigned char>(c)];
    // Padding is only counted, unknown characters fail in strict mode alone, and blanks are always
    // skipped.
    if (v < 0) {
      if (v == -2) {
        ++pads;
      } else if (v == -1 && aStrict) {
        return false;
      }
      continue;
    }
    // In lenient mode a symbol after "=" is still decoded as data.
    if (pads > 0 && aStrict) return false;  // data after the padding
    ++symbols;
    // Bits above the pending ones are shifted out of the 32-bit value and never read, since at
    // most 12 undelivered bits exist after a symbol.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // For "TQ==": T (19) gives 6 bits, Q (16) makes acc 1232 and 12 bits, so 1232 >> 4 = 77
      // ('M') is emitted and the 4 zero bits left over are dropped.
      aOut += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  // A last group of one symbol cannot form a byte, more than two "=" is invalid, and padded input
  // must total a multiple of 4; unpadded input such as "TQ" is accepted.
  if (aStrict && (symbols % 4 == 1 || pads > 2 || (pads > 0 && (symbols + pads) % 4 != 0))) return false;
  return true;
}

#ifndef NV_UPDATER_BUILD

// Passed to the updater as one of its arguments in CheckUpgrade.
const char kAppTitle[] = "青禾外卖平台助手";
// Fallback for the UpdateUrl option when CheckUpgrade reads it.
const char kDefaultUpdateUrl[] = "http://127.0.0.1:8080/down/nvwm_service/";

// Each UTF-16 unit of the text as one byte: ASCII as is, anything else '?' (the ASCII encoding).
std::string AsciiBytes(const std::string& aText) {
  std::string out;
  // Going through UTF-16 means a character outside the BMP yields two '?', one per surrogate unit.
  for (char16_t u : Utf8ToUtf16(aText)) out += u < 0x80 ? static_cast<char>(u) : '?';
  return out;
}

// One-shot encryption or decryption. Only key and IV pointers reach OpenSSL, so aKey must hold at
// least the cipher's key length; an empty aIv passes null, as ECB needs. On failure aErro names
// the step and aOut stays empty.
bool EvpCrypt(const EVP_CIPHER* aCipher, const std::string& aKey, const std::string& aIv, const std::string& aIn,
              bool aEncrypt, bool aPadding, std::string& aOut, std::string& aErro) {
  aOut.clear();
  // The context is freed on every return path, failures included.
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!ctx) {
    aErro = OpenSslError("EVP_CIPHER_CTX_new");
    return false;
  }
  const auto* key = reinterpret_cast<const unsigned char*>(aKey.data());
  const auto* iv = aIv.empty() ? nullptr : reinterpret_cast<const unsigned char*>(aIv.data());
  if (EVP_CipherInit_ex(ctx.get(), aCipher, nullptr, key, iv, aEncrypt ? 1 : 0) != 1) {
    aErro = OpenSslError("EVP_CipherInit_ex");
    return false;
  }
  // With padding off, input that is not a whole number of blocks makes the final step fail.
  EVP_CIPHER_CTX_set_padding(ctx.get(), aPadding ? 1 : 0);
  // Input plus two blocks covers the most that update and final can write together, padding
  // included.
  std::string out(aIn.size() + 2 * EVP_MAX_BLOCK_LENGTH, '\0');
  int n1 = 0, n2 = 0;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_CipherUpdate(ctx.get(), o, &n1, reinterpret_cast<const unsigned char*>(aIn.data()),
                       static_cast<int>(aIn.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), o + n1, &n2) != 1) {
    aErro = OpenSslError(aEncrypt ? "encrypt" : "decrypt");
    return false;
  }
  // Shrinks the buffer to the bytes actually written by both steps.
  out.resize(static_cast<size_t>(n1 + n2));
  aOut = std::move(out);
  return true;
}

// Codes 0, 1, 3 and 4 pick their hives; 2 and any other value fall to LocalMachine.
platform::THive RootOf(int aRoot) {
  switch (aRoot) {
    case 0:
      return platform::THive::ClassesRoot;
    case 1:
      return platform::THive::CurrentUser;
    case 3:
      return platform::THive::Users;
    case 4:
      return platform::THive::CurrentConfig;
    default:
      return platform::THive::LocalMachine;
  }
}

#endif  // !NV_UPDATER_BUILD

// The updater build reads the INI option on every call (and may write its default); the client
// build uses the flag loaded by ReadConfig.
bool DebugOn() {
#ifdef NV_UPDATER_BUILD
  return TnvLib::IsDebug();
#else
  return GConfig.IsDebug;
#endif
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Configuration and registry

std::string TnvLib::ConfigFileName() {
#ifdef NV_UPDATER_BUILD
  return "NVUpdata.ini";
#else
  return "NVWMConfig.ini";
#endif
}

std::string TnvLib::OptionSection() {
#ifdef NV_UPDATER_BUILD
  return "Options";
#else
  return "Option";
#endif
}

// Empty means the build's default file in the application folder; a bare name (no slash after
// conversion) is joined to GetCurrPath() without adding a separator; anything with a slash is used
// as given.
std::string TnvLib::ResolveIniFile(const std::string& aIniFile) {
  if (aIniFile.empty()) return GetCurrPath() + ConfigFileName();
  std::string file = SlashPath(aIniFile);
  if (file.find('/') == std::string::npos) return GetCurrPath() + file;
  return file;
}

#ifndef NV_UPDATER_BUILD
// Fills GConfig from the default INI, with defaults for missing keys.
void TnvLib::ReadConfig() {
  platform::TIniFile ini(ResolveIniFile(""));
  // Only the value 1 turns debugging on, and a missing key counts as 1; IsDebug=0 or 2 both give
  // false.
  GConfig.IsDebug = ini.ReadInteger("Main", "IsDebug", 1) == 1;
  GConfig.softver = ini.ReadString("Main", "SoftVer", "");
  GConfig.HTTPUseContrlType = ini.ReadInteger("NetConfig", "HTTPUseContrlType", 1);
  GConfig.HTTPIsSyncRequest = ini.ReadInteger("NetConfig", "HTTPIsSyncRequest", 1);
  GConfig.HTTPConnectTimeout = ini.ReadInteger("NetConfig", "HTTPConnectTimeout", 15000);
  GConfig.HTTPReadTimeout = ini.ReadInteger("NetConfig", "HTTPReadTimeout", 300000);
  // Read as text and parsed as 64-bit so a large handle value fits; a non-numeric value gives 0.
  GConfig.HostAppRevMSGHandle =
      static_cast<uintptr_t>(StrToInt64Def(ini.ReadString("HostApp", "RevMSGHandle", "0"), 0));
  // Make the keys visible for editing; a read-only folder is no reason to fail.
  if (!ini.ValueExists("Main", "IsSDKDebug")) ini.WriteString("Main", "IsSDKDebug", "1");
  // Writes back the values just read, so the file shows the effective defaults; existing keys are
  // never overwritten, and SoftVer and HTTPUseContrlType are not written back.
  if (!ini.ValueExists("NetConfig", "HTTPIsSyncRequest"))
    ini.WriteInteger("NetConfig", "HTTPIsSyncRequest", GConfig.HTTPIsSyncRequest);
  if (!ini.ValueExists("NetConfig", "HTTPConnectTimeout"))
    ini.WriteInteger("NetConfig", "HTTPConnectTimeout", GConfig.HTTPConnectTimeout);
  if (!ini.ValueExists("NetConfig", "HTTPReadTimeout"))
    ini.WriteInteger("NetConfig", "HTTPReadTimeout", GConfig.HTTPReadTimeout);
}
#endif

#ifdef NV_UPDATER_BUILD
// With aIsWriteDef, a missing key is created with aDefValue, which is returned without reading the
// file again; an existing key, even an empty one, is read normally.
std::string TnvLib::IniRead(const std::string& aSect, const std::string& aName, const std::string& aIniFile,
                            const std::string& aDefValue, bool aIsWriteDef) {
  platform::TIniFile ini(ResolveIniFile(aIniFile));
  if (aIsWriteDef && !ini.ValueExists(aSect, aName)) {
    ini.WriteString(aSect, aName, aDefValue);
    return aDefValue;
  }
  return ini.ReadString(aSect, aName, aDefValue);
}

std::string TnvLib::IniOptRead(const std::string& aName, const std::string& aDefValue, bool aIsWriteDef,
                               const std::string& aIniFile) {
  return IniRead(OptionSection(), aName, aIniFile, aDefValue, aIsWriteDef);
}
#else
// The client build only reads; missing keys are never created here.
std::string TnvLib::IniRead(const std::string& aSect, const std::string& aName, const std::string& aIniFile,
                            const std::string& aDefValue) {
  return platform::TIniFile(ResolveIniFile(aIniFile)).ReadString(aSect, aName, aDefValue);
}

std::string TnvLib::IniOptRead(const std::string& aName, const std::string& aDefValue, const std::string& aIniFile) {
  return IniRead(OptionSection(), aName, aIniFile, aDefValue);
}
#endif

bool TnvLib::IniWrite(const std::string& aSect, const std::string& aName, const std::string& aIniFile,
                      const std::string& aValue) {
  // Each call opens the file anew, so no INI state is kept between calls.
  platform::TIniFile ini(ResolveIniFile(aIniFile));
  bool ok = ini.WriteString(aSect, aName, aValue);
#ifdef NV_UPDATER_BUILD
  return ok;
#else
  (void)ok;  // the client build reports success whatever happened
  return true;
#endif
}

bool TnvLib::IniOptWrite(const std::string& aName, const std::string& aValue, const std::string& aIniFile) {
  return IniWrite(OptionSection(), aName, aIniFile, aValue);
}

#ifndef NV_UPDATER_BUILD
// Tries a read-only open first, then a normal open that does not create the key; a missing key
// returns aDefValue silently.
std::string TnvLib::RegRead(const std::string& aKey, const std::string& aName, int aRoot,
                            const std::string& aDefValue) {
  platform::TRegistry reg(RootOf(aRoot));
  if (!reg.OpenKeyReadOnly(aKey) && !reg.OpenKey(aKey, false)) return aDefValue;
  std::string value;
  if (reg.ReadString(aName, value)) return value;
  // Logs only when the value exists but could not be read as a string; an absent value is not an
  // error.
  if (reg.ValueExists(aName)) Log("读取注册表[" + aKey + "]字段“" + aName + "”值失败：" + reg.LastError());
  return aDefValue;
}

bool TnvLib::RegWrite(const std::string& aKey, const std::string& aName, int aRoot, const std::string& aValue) {
  // Writes through the 64-bit registry view and does not create the key, so writing under a
  // missing key fails and is logged.
  platform::TRegistry reg(RootOf(aRoot), platform::TRegView::View64);
  if (reg.OpenKey(aKey, false) && reg.WriteString(aName, aValue)) return true;
  Log("写入注册表[" + aKey + "]字段“" + aName + "”字符串“" + aValue + "”失败：" + reg.LastError());
  return false;
}
#endif

// ---------------------------------------------------------------------------------------------
// Paths

std::string TnvLib::GetCurrPath() {
  return platform::AppDir();
}

#ifdef NV_UPDATER_BUILD
// Resolves aPath against aCurrPath: every "../" anywhere in aPath is removed and each takes one
// folder off the base. With "../../x/y" and "/opt/app/bin/", the base becomes "/opt/app" and then
// "/opt", giving "/opt/x/y".
std::string TnvLib::GetABSPath(const std::string& aPath, const std::string& aCurrPath) {
  std::string path = SlashPath(aPath);
  std::string base = SlashPath(aCurrPath);
  // Each "../" takes one folder off the base.
  int up = 0;
  for (size_t pos; (pos = path.find("../")) != std::string::npos;) {
    path.erase(pos, 3);
    ++up;
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  for (int i = 0; i < up; ++i) {
    size_t slash = base.rfind('/');
    // A relative base with no slash left is used up, and the path is returned relative.
    if (slash == std::string::npos) {
      base.clear();
      break;
    }
    // A slash at position 0 keeps the root, so going up from "/opt" gives "/", and the loop stops
    // there.
    base.erase(slash == 0 ? 1 : slash);
    if (base == "/") break;
  }
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (base.empty()) return path;
  return WithSlash(base) + path;
}

std::string TnvLib::GetTempPath() {
  // The folder is created on each call, so callers can use the path at once.
  return EnsureFolder(GetCurrPath() + "temp/");
}
std::string TnvLib::GetBackupPath() {
  return EnsureFolder(GetCurrPath() + "Backup/");
}
std::string TnvLib::GetSliderPath() {
  return EnsureFolder(GetCurrPath() + "temp/Slider/");
}

std::string TnvLib::GetUrlFileName(const std::string& aUrl) {
  // Everything after the last '/' is kept, so "a/b.zip" gives "b.zip" and a trailing slash gives
  // an empty name.
  size_t slash = aUrl.rfind('/');
  return slash == std::string::npos ? aUrl : aUrl.substr(slash + 1);
}

bool TnvLib::DirExists(const std::string& aPath) {
  std::error_code ec;
  std::string dir = SlashPath(aPath);
  // Returns true for an existing folder, and otherwise tries to create the whole chain and reports
  // whether it now exists.
  if (std::filesystem::is_directory(dir, ec)) return true;
  std::filesystem::create_directories(dir, ec);
  return std::filesystem::is_directory(dir, ec);
}

bool TnvLib::CheckFileDir(const std::string& aFile) {
  std::string dir = std::filesystem::path(SlashPath(aFile)).parent_path().string();
  // A bare file name has no parent folder, so there is nothing to create and the check passes.
  if (dir.empty()) return true;
  return DirExists(dir);
}
#endif

// ---------------------------------------------------------------------------------------------
// Digests and ciphers

#ifndef NV_UPDATER_BUILD
std::string TnvLib::GetMd5(const std::string& aSrc) {
  return Digest(EVP_md5(), aSrc);
}

// HMAC-MD5 of aSrc under aKey, as hex; an empty string on failure.
std::string TnvLib::GetHMd5(const std::string& aSrc, const std::string& aKey) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!HMAC(EVP_md5(), aKey.data(), static_cast<int>(aKey.size()), reinterpret_cast<const unsigned char*>(aSrc.data()),
            aSrc.size(), md, &len))
    return std::string();
  return BytesToHex(std::string(reinterpret_cast<char*>(md), len));
}

std::string TnvLib::StrSha1(const std::string& aSrc) {
  return Digest(EVP_sha1(), aSrc);
}
std::string TnvLib::StrSha2(const std::string& aSrc) {
  return Digest(EVP_sha256(), aSrc);
}

// Line breaks become LF, Utf8ToAnsi converts the text, and the result is zero-filled to a 16-byte
// multiple and encrypted with AES-128-ECB without padding, then hex encoded. For example, 20 bytes
// become 32 bytes and 64 hex digits; empty text gives an empty result.
std::string TnvLib::AESEncrypt(const std::string& aData, const std::string& aKey) {
  try {
    std::string data = Utf8ToAnsi(NormalizeLineBreaks(aData, "\n"));
    if (data.empty()) return std::string();
    data.resize((data.size() + 15) / 16 * 16, '\0');  // zero fill, no extra block
    std::string key = AsciiBytes(aKey);
    // Keys are cut or zero-filled to 16 bytes, so a 20-character key uses its first 16 characters.
    key.resize(16, '\0');
    std::string cipher, erro;
    if (!EvpCrypt(EVP_aes_128_ecb(), key, "", data, true, false, cipher, erro)) throw std::runtime_error(erro);
    return BytesToHex(cipher, true);
  } catch (const std::exception& e) {
    Log(std::string("AESEncrypt出错：") + e.what());
    return std::string();
  }
}

// Reverses AESEncrypt: the hex is decoded, checked for whole 16-byte blocks and decrypted without
// padding; the zero fill is not removed explicitly, and Trim runs on the converted text.
std::string TnvLib::AESDecrypt(const std::string& aData, const std::string& aKey) {
  try {
    std::string bytes;
    if (!HexToBytes(aData, bytes)) throw std::runtime_error("无效的十六进制文本");
    // Checked before OpenSSL so the log gives a readable cause instead of a cipher error.
    if (bytes.size() % 16 != 0) throw std::runtime_error("数据长度不是16字节的整数倍");
    std::string key = AsciiBytes(aKey);
    key.resize(16, '\0');
    std::string plain, erro;
    if (!EvpCrypt(EVP_aes_128_ecb(), key, "", bytes, false, false, plain, erro)) throw std::runtime_error(erro);
    return Trim(AnsiToUtf8(plain));
  } catch (const std::exception& e) {
    Log(std::string("AESDecrypt出错：") + e.what());
    return std::string();
  }
}

namespace {

// The 24-byte key of the triple-DES engine and the IV. A key under 24 bytes means single DES with
// its first 8 bytes, which is triple DES with three equal keys (and avoids OpenSSL's legacy provider).
void DesKeyAndIv(const std::string& aKey, std::string& aKey24, std::string& aIv) {
  // Keys of 24 bytes or more use their first 24 bytes; shorter ones use the first 8 bytes,
  // zero-filled, three times. "abc" gives key and IV "abc" plus five zero bytes.
  if (aKey.size() >= 24) {
    aKey24 = aKey.substr(0, 24);
  } else {
    std::string k = aKey.substr(0, 8);
    k.resize(8, '\0');
    aKey24 = k + k + k;
  }
  // The IV comes from the ASCII form of the key, while the key uses its raw bytes; for ASCII keys
  // the first 8 bytes agree.
  aIv = AsciiBytes(aKey).substr(0, 8);
  aIv.resize(8, '\0');
}

// DES-CBC under the key of DesKeyAndIv. Three equal keys are single DES, run by the classic DES
// functions (a third of the work of triple DES); other keys go through EVP's triple DES. Padding:
// PKCS#7 on encryption only, as EVP does it.
bool DesCbc(const std::string& aKey24, const std::string& aIv, const std::string& aIn, bool aEncrypt, bool aPadding,
            std::string& aOut, std::string& aErro) {
  // Any difference among the three 8-byte parts means real triple DES through EVP.
  if (aKey24.compare(0, 8, aKey24, 8, 8) != 0 || aKey24.compare(0, 8, aKey24, 16, 8) != 0)
    return EvpCrypt(EVP_des_ede3_cbc(), aKey24, aIv, aIn, aEncrypt, aPadding, aOut, aErro);
  std::string in = aIn;
  // PKCS#7: 5 bytes get three 0x03 bytes; a full 8-byte block still gets eight 0x08 bytes, so
  // padding is always present.
  if (aEncrypt && aPadding) in.append(8 - in.size() % 8, static_cast<char>(8 - in.size() % 8));
  // Decryption gets no padding, so ciphertext that is not whole blocks is refused here.
  if (in.size() % 8 != 0) {
    aErro = aEncrypt ? "encrypt: data not a multiple of the block length" : "decrypt: wrong final block length";
    return false;
  }
  DES_cblock key, iv;
  std::memcpy(key, aKey24.data(), 8);
  std::memcpy(iv, aIv.data(), 8);
  DES_key_schedule schedule;
  // Parity and weak keys are not checked, so any 8 bytes work as a key.
  DES_set_key_unchecked(&key, &schedule);
  aOut.assign(in.size(), '\0');
  // The call updates iv as it chains, which is why it uses a local copy of aIv.
  DES_ncbc_encrypt(reinterpret_cast<const unsigned char*>(in.data()), reinterpret_cast<unsigned char*>(aOut.data()),
                   static_cast<long>(in.size()), &schedule, &iv, aEncrypt ? DES_ENCRYPT : DES_DECRYPT);
  return true;
}

}  // namespace

// Trims the text, makes every line break CR LF, encrypts with DES-CBC and PKCS#7 padding, and
// returns Base64; errors are logged and give an empty string.
std::string TnvLib::DESEncrypt(const std::string& aData, const std::string& aKey) {
  try {
    std::string data = NormalizeLineBreaks(Trim(aData), "\r\n");
    std::string key, iv, cipher, erro;
    DesKeyAndIv(aKey, key, iv);
    if (!DesCbc(key, iv, data, true, true, cipher, erro)) throw std::runtime_error(erro);
    return Base64Encode(cipher);
  } catch (const std::exception& e) {
    Log(std::string("NVEncryptHelper.DESEncrypt出错：") + e.what());
    return std::string();
  }
}

std::string TnvLib::DESDecrypt(const std::string& aData, const std::string& aKey) {
  try {
    std::string bytes;
    // Strict decoding, so stray characters or a bad length fail instead of yielding garbage.
    if (!Base64Decode(aData, bytes, true)) throw std::runtime_error("无效的Base64文本");
    if (bytes.size() % 8 != 0) throw std::runtime_error("数据长度不是8字节的整数倍");
    std::string key, iv, plain, erro;
    DesKeyAndIv(aKey, key, iv);
    if (!DesCbc(key, iv, bytes, false, false, plain, erro)) throw std::runtime_error(erro);
    if (!plain.empty()) {
      // The padding length is read from the last byte only, without checking the others; a last
      // byte 0x03 removes three bytes.
      unsigned count = static_cast<unsigned char>(plain.back());
      if (count >= 1 && count <= 8) plain.resize(plain.size() - count);  // above 8: no padding
    }
    // FixUtf8 is applied to the decrypted bytes before the breaks become CR LF again.
    return NormalizeLineBreaks(FixUtf8(plain), "\r\n");
  } catch (const std::exception& e) {
    Log(std::string("NVEncryptHelper.DESDecry出错：") + e.what());
    return std::string();
  }
}
#endif

#ifdef NV_UPDATER_BUILD
// Hashes the file in 64 KiB chunks so large files are not loaded whole; an open or read failure
// gives an empty string, and an empty file gives the MD5 of no data.
std::string TnvLib::GetFileMD5(const std::string& sFile) {
  std::ifstream in(sFile, std::ios::binary);
  if (!in) return std::string();
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) return std::string();
  char buf[65536];
  while (in) {
    in.read(buf, sizeof buf);
    // The last short read sets eof, but its gcount bytes are still hashed before the loop ends.
    if (in.gcount() > 0) EVP_DigestUpdate(ctx.get(), buf, static_cast<size_t>(in.gcount()));
  }
  if (in.bad()) return std::string();
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx.get(), md, &len) != 1) return std::string();
  return BytesToHex(std::string(reinterpret_cast<char*>(md), len));
}
#endif

// ---------------------------------------------------------------------------------------------
// Encodings, time and text

#ifndef NV_UPDATER_BUILD
std::string TnvLib::ToBase64(const std::string& aData) {
  return Base64Encode(aData);
}

// Lenient decoding: unknown characters are skipped and errors are never reported, and FixUtf8 is
// applied to the result.
std::string TnvLib::FoBase64(const std::string& aBase64) {
  std::string bytes;
  Base64Decode(aBase64, bytes, false);
  return FixUtf8(bytes);
}

std::string TnvLib::AnsiToUnicode(const std::string& aAnsiStr) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (char16_t u : Utf8ToUtf16(aAnsiStr)) {
    out += "\\u";
    out += kHex[(u >> 12) & 15];
    out += kHex[(u >> 8) & 15];
    out += kHex[(u >> 4) & 15];
    out += kHex[u & 15];
  }
  return out;
}

std::string TnvLib::UnicodeToAnsi(const std::string& aSubUnicode) {
  auto hexValue = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::u16string units;
  std::string plain;  // text between escapes, converted when an escape follows or at the end
  // Plain text is buffered and converted as whole runs, so multibyte UTF-8 sequences are never
  // split.
  auto flushPlain = [&] {
    std::u16string u = Utf8ToUtf16(plain);
    units += u;
    plain.clear();
  };
  for (size_t i = 0; i < aSubUnicode.size();) {
    if (aSubUnicode.compare(i, 2, "\\u") == 0) {
      flushPlain();
      int v = 0;
      // An escape needs six characters; a shorter tail fails the check.
      bool ok = i + 6 <= aSubUnicode.size();
      for (size_t k = 0; ok && k < 4; ++k) {
        int d = hexValue(aSubUnicode[i + 2 + k]);
        ok = d >= 0;
        // A failed digit ends the loop through ok, and the value computed with it is discarded.
        v = v * 16 + d;
      }
      if (ok) units += static_cast<char16_t>(v);
      // A malformed escape ("\u" and what should have been its four digits) is dropped.
      i = std::min(aSubUnicode.size(), i + 6);
    } else {
      plain += aSubUnicode[i++];
    }
  }
  flushPlain();
  return Utf16ToUtf8(units);
}

int64_t TnvLib::GetTimestampValue(const std::string& aPlatformId) {
  // Now() counts days; taking off kUnixEpochDays and scaling gives milliseconds since the Unix
  // epoch, rounded.
  const int64_t ms = std::llround((Now() - kUnixEpochDays) * static_cast<double>(kMsPerDay));
  if (aPlatformId == "10") {
    int64_t seconds = ms / 1000;
    // Floors instead of truncating: -1500 ms gives -2 seconds, not -1.
    if (ms % 1000 < 0) --seconds;  // whole seconds, also before 1970
    return seconds - 28800;        // the service's fixed UTC+8
  }
  return ms;
}

std::string TnvLib::GetTimestamp(const std::string& aPlatformId) {
  return IntToStr(GetTimestampValue(aPlatformId));
}

// Expects the seconds form: it adds the 28800 back and divides by the seconds in a day, so 0 gives
// the epoch plus a third of a day.
TDateTime TnvLib::GetDatetime(int64_t aTimestamp) {
  return kUnixEpochDays + static_cast<double>(aTimestamp + 28800) / 86400.0;
}

// Right-aligns in a width counted in UTF-16 units: text too long keeps its last aWidth units,
// ("12345",3) gives "345", and ("7",3,"0") gives "007"; only the first unit of aChar is used.
std::string TnvLib::FormatLeft(const std::string& aStr, int aWidth, const std::string& aChar) {
  if (aWidth <= 0) return std::string();
  const size_t width = static_cast<size_t>(aWidth);
  const size_t len = Utf16Length(aStr);
  if (len >= width) return Utf16Copy(aStr, len - width, width);
  const std::string fill = aChar.empty() ? std::string(" ") : Utf16Copy(aChar, 0, 1);
  std::string out;
  for (size_t i = len; i < width; ++i) out += fill;
  return out + aStr;
}

// Left-aligns: text too long keeps its first aWidth units, and ("ab",4,"*") gives "ab**".
std::string TnvLib::FormatRight(const std::string& aStr, int aWidth, const std::string& aChar) {
  if (aWidth <= 0) return std::string();
  const size_t width = static_cast<size_t>(aWidth);
  const size_t len = Utf16Length(aStr);
  if (len >= width) return Utf16Copy(aStr, 0, width);
  const std::string fill = aChar.empty() ? std::string(" ") : Utf16Copy(aChar, 0, 1);
  std::string out = aStr;
  for (size_t i = len; i < width; ++i) out += fill;
  return out;
}

int TnvLib::GetRandom(int aRange, int aMin) {
  // One well-seeded generator per thread: reseeding from the clock at every call would repeat values
  // for calls within the same clock tick.
  thread_local std::mt19937 gen{std::random_device{}()};
  if (aRange < 1) return 1;
  // The result lies in [low, aRange]; an aMin of 1 or less, or not below aRange, means low 1.
  // (10,3) gives 3..10, while (10,10) gives 1..10.
  const int low = (aMin < aRange && aMin > 1) ? aMin : 1;
  return std::uniform_int_distribution<int>(low, aRange)(gen);
}

std::string TnvLib::GetRandom(int aSize) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 gen{std::random_device{}()};
  // sizeof counts the trailing NUL, so minus 2 gives indices 0..61 over the 62 characters; aSize
  // of 0 or less gives an empty string.
  std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kChars) - 2);
  std::string out;
  for (int i = 0; i < aSize; ++i) out += kChars[pick(gen)];
  return out;
}

std::string TnvLib::GetGUID() {
  unsigned char b[16];
  // The OS random device is the fallback if OpenSSL cannot supply random bytes.
  if (RAND_bytes(b, sizeof b) != 1) {
    std::random_device rd;
    for (auto& c : b) c = static_cast<unsigned char>(rd());
  }
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // variant
  // 32 hex digits are split 8-4-4-4-12.
  std::string hex = BytesToHex(std::string(reinterpret_cast<char*>(b), 16), true);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20);
}

std::string TnvLib::SqlStr(const std::string& aSql) {
  // Quotes are doubled and the text wrapped, so O'Neil becomes 'O''Neil'.
  return "'" + ReplaceAll(aSql, "'", "''") + "'";
}
#endif

#ifdef NV_UPDATER_BUILD
int64_t TnvLib::DateTimeToMilliseconds(TDateTime ADateTime) {
  // Day 0 of the count is 0001-01-01, which lies 693593 days before 1899-12-30. Before 1899-12-30
  // the day count's whole part is the day and its fraction (taken positive) the time of day.
  const int64_t totalMs = std::llround(ADateTime * static_cast<double>(kMsPerDay));
  // Truncates toward zero: -1.25 gives -108000000 ms, day -1 and 21600000 ms (06:00), matching the
  // day-and-fraction rule.
  const int64_t days = totalMs / kMsPerDay;
  const int64_t msOfDay = totalMs % kMsPerDay < 0 ? -(totalMs % kMsPerDay) : totalMs % kMsPerDay;
  // 1.5 gives day 1 and 43200000 ms, so (693594 * kMsPerDay) + 43200000.
  return (days + 693593) * kMsPerDay + msOfDay;
}

std::string TnvLib::FMT(const std::string& aFormat, TDateTime aDate) {
  return FormatDateTime(aFormat, aDate);
}

std::string TnvLib::ConvertBytes(int64_t aBytes) {
  static const char* const kUnits[] = {"Bytes", "KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};
  int i = 0;
  long double limit = 1024.0L;
  // The unit steps up only while the value is strictly above the limit, so 1024 stays "Bytes" and
  // 1536 becomes 1.5 "KB"; YB is the last unit.
  while (i < 8 && static_cast<long double>(aBytes) > limit) {
    ++i;
    limit *= 1024.0L;
  }
  const double value = static_cast<double>(static_cast<long double>(aBytes) / std::pow(1024.0L, i));
  return FormatFloat("###0.##", value) + " " + kUnits[i];
}
#endif

// Returns the text between the first aTag1 and the next aTag2 after it, e.g. ("a[b]c","[","]")
// gives "b". An empty aTag1 starts at the beginning, an empty aTag2 runs to the end, and a tag
// that is not found gives an empty string.
std::string TnvLib::GetTagStr(const std::string& aSrc, const std::string& aTag1, const std::string& aTag2) {
  if (aTag1.empty() && aTag2.empty()) return std::string();
  size_t start = 0;
  if (!aTag1.empty()) {
    size_t p = aSrc.find(aTag1);
    if (p == std::string::npos) return std::string();
    start = p + aTag1.size();
  }
  if (aTag2.empty()) return aSrc.substr(start);
  size_t end = aSrc.find(aTag2, start);
  if (end == std::string::npos) return std::string();
  return aSrc.substr(start, end - start);
}

// ---------------------------------------------------------------------------------------------
// Pictures

#ifndef NV_UPDATER_BUILD
std::string TnvLib::GetImgBytes(const std::string& aImgFile) {
  // An empty name returns an empty string without logging.
  if (aImgFile.empty()) return std::string();
  std::string bytes;
  if (!ReadFileBytes(aImgFile, bytes)) {
    Log("GetImgBytes出错：无法读取文件" + aImgFile);
    return std::string();
  }
  std::string out;
  // At most three digits and a comma per byte; bytes FF D8 become "255,216".
  out.reserve(bytes.size() * 4);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(static_cast<unsigned char>(bytes[i]));
  }
  return out;
}

bool TnvLib::GetImgFromBytes(const std::string& aData, const std::string& aImgFile) {
  std::string bytes;
  const std::string data = Trim(aData);
  if (!data.empty()) {
    // Items that do not parse count as 0 and only the low 8 bits are kept, so "256" gives 0 and
    // "-1" gives 255.
    for (const auto& item : SplitString(data, ",")) bytes += static_cast<char>(StrToIntDef(Trim(item), 0) & 0xFF);
  }
  // The file is truncated first, so empty data leaves an empty file and still returns true.
  std::ofstream out(aImgFile, std::ios::binary | std::ios::trunc);
  if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    Log("GetImgFromBytes出错：无法写入文件" + aImgFile);
    return false;
  }
  return true;
}

std::string TnvLib::GetImgBase64(const std::string& aImgFile) {
  std::string bytes;
  if (!ReadFileBytes(aImgFile, bytes)) {
    Log("GetImgBase64出错：无法读取文件" + aImgFile);
    return std::string();
  }
  return Base64Encode(bytes);
}

// Draws the picture stretched into a square whose side is the shorter edge, raised to aMinSize,
// and returns it as a quality-70 JPEG in Base64; the aspect ratio is not kept. Failures throw
// instead of logging.
std::string TnvLib::GetImgBase64(const std::string& aImgFile, int aMinSize, int aFileMaxSize) {
  (void)aFileMaxSize;  // has no effect
  QByteArray jpeg;
  {
    QImage source;
    if (!source.load(QString::fromStdString(aImgFile)))
      throw std::runtime_error("压缩出错，无法读取图片文件" + aImgFile);
    int side = std::min(source.width(), source.height());
    if (side < aMinSize) side = aMinSize;
    if (side <= 0) throw std::runtime_error("压缩出错，图片大小无效");
    QImage square(side, side, QImage::Format_RGB32);
    square.fill(Qt::white);  // transparent parts of the source show white
    {
      // The painter must be destroyed, ending painting, before the square is saved, hence its own
      // scope.
      QPainter painter(&square);
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.drawImage(QRect(0, 0, side, side), source);
    }
    QBuffer buffer(&jpeg);
    if (!buffer.open(QIODevice::WriteOnly) || !square.save(&buffer, "JPG", 70) || jpeg.isEmpty())
      throw std::runtime_error("压缩出错，JPEG编码失败");
  }
  try {
    return Base64Encode(std::string(jpeg.constData(), static_cast<size_t>(jpeg.size())));
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("编码出错，") + e.what());
  }
}
#endif

// ---------------------------------------------------------------------------------------------
// System

#ifndef NV_UPDATER_BUILD
std::string TnvLib::GetVersion() {
  // The program version is built in (there are no version resources in Linux executables).
  int part[4] = {0, 0, 0, 0};
  std::sscanf(NV_APP_VERSION, "%d.%d.%d.%d", &part[0], &part[1], &part[2], &part[3]);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", part[0] & 0xFFFF, part[1] & 0xFFFF, part[2] & 0xFFFF, part[3] & 0xFFFF);
  return buf;
}

std::string TnvLib::GetAppVersion() {
  return GetVersion();
}

std::string TnvLib::GetHostName() {
  return platform::HostName();
}

std::string TnvLib::GetLocalIP() {
  return platform::LocalIPv4();
}

// The system's locale formats are not ours to change on Linux, and every date-time text this
// program writes uses an explicit pattern, so there is nothing to set.
void TnvLib::SetSysDateFormat() {}

// Starts NVUpdata from the application folder, hidden and detached, passing the update URL, two
// "-0" values, the title and the version, each with a "-" prefix. It returns once the process has
// started, without waiting for it.
bool TnvLib::CheckUpgrade(std::string& aErro) {
  aErro.clear();
  const std::string updater = GetCurrPath() + "NVUpdata";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(updater, ec)) {
    aErro = "未找到升级程序";
    return false;
  }
  const std::string url = IniOptRead("UpdateUrl", kDefaultUpdateUrl);
  const std::vector<std::string> argv = {
      updater, "-" + url, "-0", "-0", std::string("-") + kAppTitle, "-" + GetAppVersion()};
  platform::TSpawnOptions options;
  options.Hidden = true;
  options.Detached = true;
  options.WorkDir = GetCurrPath();
  int pid = 0;
  std::string erro;
  if (!platform::StartProcess(argv, options, pid, erro)) {
    aErro = "运行升级程序出错：" + erro;
    return false;
  }
  return true;
}

bool TnvLib::OpenUrl(const std::string& aUrl) {
  std::string erro;
  if (platform::ShellOpen(aUrl, erro)) return true;
  Log("打开网址失败：" + erro);
  return false;
}
#endif

// Every date-time text of this program is written with an explicit pattern ("yyyy-MM-dd",
// "HH:mm:ss", see FormatDateTime), so there is no process-wide format to set.
void TnvLib::SetDateFormat() {}

bool TnvLib::CheckOnlyRunn(const std::string& aMutexKey) {
  // True means the named mutex is already held elsewhere, i.e. another instance is running.
  return !platform::TNamedMutex::TryAcquire(aMutexKey);
}

// Writes when aIsLog is set or debugging is on; with no logger the message is dropped.
void TnvLib::Log(const std::string& aLog, bool aIsLog) {
  try {
    std::shared_ptr<TLogger> logger = GLoggerShared();
    if (!logger) return;
    if (aIsLog || DebugOn()) logger->WriteLog(aLog, 0);
  } catch (...) {
    // Logging never stops the program.
  }
}

// ---------------------------------------------------------------------------------------------
// Process helpers

#ifdef NV_UPDATER_BUILD
bool TnvLib::IsDebug() {
  // Missing, the option is written with "0", so the updater's INI always shows it; any value other
  // than 1 is off.
  return StrToIntDef(IniOptRead("IsDebug", "0", true), 0) == 1;
}

int64_t TnvLib::GetFileSize(const std::string& FileName) {
  struct stat st {};
  // Missing files, folders and other non-regular entries all give 0.
  if (::stat(SlashPath(FileName).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<int64_t>(st.st_size);
}

std::string TnvLib::GetFileTime(const std::string& FileName, int FileDateType) {
  std::string name = SlashPath(FileName);
  // A "./" prefix is resolved against the application folder, not the working directory.
  if (StartsWith(name, "./")) name = GetCurrPath() + name.substr(2);
  struct statx stx {};
  if (::statx(AT_FDCWD, name.c_str(), 0, STATX_BTIME | STATX_ATIME | STATX_MTIME, &stx) != 0) return std::string();
  int64_t seconds = 0;
  // 0 is creation, 1 last access and 2 last write; any other type gives an empty string.
  switch (FileDateType) {
    case 0:  // creation; file systems without a birth time give the last write
      seconds = (stx.stx_mask & STATX_BTIME) ? stx.stx_btime.tv_sec : stx.stx_mtime.tv_sec;
      break;
    case 1:
      seconds = stx.stx_atime.tv_sec;
      break;
    case 2:
      seconds = stx.stx_mtime.tv_sec;
      break;
    default:
      return std::string();
  }
  // The double modulo gives 0 or 1 for negative times too, so odd seconds round down: 13:05:07
  // becomes 13:05:06.
  seconds -= ((seconds % 2) + 2) % 2;  // two-second precision, as file dates in DOS format
  return FormatDateTime("yyyy-mm-dd hh:nn:ss", FromTimeT(seconds));
}

bool TnvLib::SetFileDateTime(const std::string& sFile, TDateTime MdDatetime, TDateTime CrDatetime) {
  try {
    // File dates with two-second precision cover 1980 to 2107.
    const TDateTime low = EncodeDate(1980, 1, 1), high = EncodeDate(2108, 1, 1);
    // Both dates are range-checked, though only MdDatetime is applied below.
    if (MdDatetime < low || MdDatetime >= high || CrDatetime < low || CrDatetime >= high) {
      Log("[设置文件时间]时间转换失败");
      return false;
    }
    int64_t t = ToTimeT(MdDatetime);
    t -= ((t % 2) + 2) % 2;
    // Linux keeps no settable creation time; access and last write time are set.
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(t);
    times[0].tv_nsec = 0;
    // Access time is set equal to the modification time.
    times[1] = times[0];
    const bool ok = ::utimensat(AT_FDCWD, SlashPath(sFile).c_str(), times, 0) == 0;
    Log(std::string("[设置文件时间]SetFileTime") + (ok ? "成功" : "失败") + "：" + sFile);
    return ok;
  } catch (const std::exception& e) {
    Log(std::string("[设置文件时间]出错：") + e.what());
    return false;
  }
}

std::string TnvLib::ProcFile(int ProcessID) {
  return platform::ProcFile(ProcessID);
}

int TnvLib::ProcFind(const std::string& aProcFile) {
  return platform::ProcFind(SlashPath(aProcFile));
}

bool TnvLib::ProcClose(const std::string& aProcFile) {
  return platform::ProcClose(SlashPath(aProcFile));
}

bool TnvLib::ProcCreate(const std::string& aProcFile) {
  // Started as the logged-on user, never as root: an elevated updater must not hand root to the
  // programs it starts.
  platform::TRunUser user;
  // Fails if no logged-on user can be found, rather than falling back to the current user.
  if (!platform::SessionUser(GetCurrPath(), user)) {
    Log("打开程序失败，未找到登录用户", true);
    return false;
  }
  const std::string file = SlashPath(aProcFile);
  platform::TSpawnOptions options;
  options.Detached = true;
  // The program runs in its own folder, as the working directory.
  options.WorkDir = std::filesystem::path(file).parent_path().string();
  int pid = 0;
  std::string erro;
  if (platform::StartProcessAs({file}, options, user, pid, erro)) return true;
  Log("打开文件时出错：" + erro);
  return false;
}

bool TnvLib::ProcShellEx(const std::string& aProcFile) {
  std::string erro;
  return platform::ShellOpen(SlashPath(aProcFile), erro);
}
#endif

}  // namespace nv
