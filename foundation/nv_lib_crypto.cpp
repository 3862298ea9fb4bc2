// TnvLib: digests and ciphers (OpenSSL's libcrypto).
#include "foundation/nv_lib.h"

// Single DES through the classic DES functions: OpenSSL 3 keeps single DES in its legacy
// provider only, while the classic functions are still part of libcrypto.
#define OPENSSL_SUPPRESS_DEPRECATED

#include <openssl/des.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "foundation/nv_lib_internal.h"
#include "foundation/text.h"

namespace nv {

#ifndef NV_UPDATER_BUILD
namespace {

using nvlib_detail::Base64Decode;
using nvlib_detail::Base64Encode;

// Every line break ("\r\n", "\n\r", "\r", "\n") becomes aBreak.
std::string NormalizeLineBreaks(const std::string& aText, const char* aBreak) {
  // "\r\n" and "\n\r" each count as one break, but "\r\r" and "\n\n" count as two. For example,
  // "a\r\n\nb" with "\n" gives "a\n\nb".
  std::string out;
  out.reserve(aText.size());
  for (size_t i = 0; i < aText.size(); ++i) {
    char c = aText[i];
    if (c == '\r' || c == '\n') {
      char other = c == '\r' ? '\n' : '\r';
      if (i + 1 < aText.size() && aText[i + 1] == other) ++i;
      out += aBreak;
    } else {
      out += c;
    }
  }
  return out;
}

std::string OpenSslError(const char* aWhat) {
  // ERR_get_error takes the earliest queued error, and ERR_clear_error drops the rest, so a later
  // call does not report stale errors. Code 0 yields only the label.
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return aWhat;
  char buf[256];
  ERR_error_string_n(code, buf, sizeof buf);
  return std::string(aWhat) + ": " + buf;
}

std::string Digest(const EVP_MD* aMd, const std::string& aData) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // Returns an empty string when hashing fails. Otherwise it returns two hex characters per digest
  // byte: 32 for MD5, 40 for SHA-1 and 64 for SHA-256.
  if (EVP_Digest(aData.data(), aData.size(), md, &len, aMd, nullptr) != 1) return std::string();
  return BytesToHex(std::string(reinterpret_cast<char*>(md), len));
}

// Each UTF-16 unit of the text as one byte: ASCII as is, anything else '?' (the ASCII encoding).
std::string AsciiBytes(const std::string& aText) {
  std::string out;
  // The text is iterated as UTF-16 units, so a character outside the BMP becomes two '?'. For
  // example, "ké" gives "k?".
  for (char16_t u : Utf8ToUtf16(aText)) out += u < 0x80 ? static_cast<char>(u) : '?';
  return out;
}

bool EvpCrypt(const EVP_CIPHER* aCipher, const std::string& aKey, const std::string& aIv, const std::string& aIn,
              bool aEncrypt, bool aPadding, std::string& aOut, std::string& aErro) {
  aOut.clear();
  // The context is freed on every return path, including the early error returns.
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!ctx) {
    aErro = OpenSslError("EVP_CIPHER_CTX_new");
    return false;
  }
  const auto* key = reinterpret_cast<const unsigned char*>(aKey.data());
  // An empty IV is passed as nullptr, which is what the ECB callers use.
  const auto* iv = aIv.empty() ? nullptr : reinterpret_cast<const unsigned char*>(aIv.data());
  if (EVP_CipherInit_ex(ctx.get(), aCipher, nullptr, key, iv, aEncrypt ? 1 : 0) != 1) {
    aErro = OpenSslError("EVP_CipherInit_ex");
    return false;
  }
  EVP_CIPHER_CTX_set_padding(ctx.get(), aPadding ? 1 : 0);
  // Room for the input plus two blocks covers both outputs: EVP_CipherUpdate can emit up to one
  // block less than input plus block, and EVP_CipherFinal_ex emits up to one block.
  std::string out(aIn.size() + 2 * EVP_MAX_BLOCK_LENGTH, '\0');
  int n1 = 0, n2 = 0;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_CipherUpdate(ctx.get(), o, &n1, reinterpret_cast<const unsigned char*>(aIn.data()),
                       static_cast<int>(aIn.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), o + n1, &n2) != 1) {
    aErro = OpenSslError(aEncrypt ? "encrypt" : "decrypt");
    return false;
  }
  // The buffer is cut down to the bytes actually produced by the update and final steps.
  out.resize(static_cast<size_t>(n1 + n2));
  aOut = std::move(out);
  return true;
}

}  // namespace

std::string TnvLib::GetMd5(const std::string& aSrc) {
  return Digest(EVP_md5(), aSrc);
}

std::string TnvLib::GetHMd5(const std::string& aSrc, const std::string& aKey) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // The key bytes are used raw, with no ASCII mapping. A failing HMAC yields an empty string
  // rather than a logged error.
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

std::string TnvLib::AESEncrypt(const std::string& aData, const std::string& aKey) {
  try {
    // Line breaks are first normalized to "\n", then the text is converted to ANSI; empty input
    // returns empty without producing any cipher block.
    std::string data = Utf8ToAnsi(NormalizeLineBreaks(aData, "\n"));
    if (data.empty()) return std::string();
    // With padding turned off in EvpCrypt, the data must already be block aligned. For example, 20
    // bytes grow to 32, while 16 bytes stay at 16.
    data.resize((data.size() + 15) / 16 * 16, '\0');  // zero fill, no extra block
    std::string key = AsciiBytes(aKey);
    // The key is mapped to ASCII bytes, then cut or zero-filled to 16 bytes; for example, "abc"
    // becomes "abc" plus 13 zero bytes.
    key.resize(16, '\0');
    std::string cipher, erro;
    if (!EvpCrypt(EVP_aes_128_ecb(), key, "", data, true, false, cipher, erro)) throw std::runtime_error(erro);
    return BytesToHex(cipher, true);
  } catch (const std::exception& e) {
    // All failures end up here, so an empty result means either empty input or an error that was
    // logged.
    Log(std::string("AESEncrypt出错：") + e.what());
    return std::string();
  }
}

std::string TnvLib::AESDecrypt(const std::string& aData, const std::string& aKey) {
  try {
    std::string bytes;
    if (!HexToBytes(aData, bytes)) throw std::runtime_error("无效的十六进制文本");
    // Ciphertext that is not whole 16-byte blocks is rejected before decryption, because padding
    // is off and the final step would fail anyway.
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
  // A key of 24 bytes or more uses its first 24 raw bytes. A shorter key uses its first 8 bytes,
  // zero-filled and repeated three times, so a key of 9 to 23 bytes ignores everything past byte
  // 8. For example, "abc" gives "abc\0\0\0\0\0" three times.
  if (aKey.size() >= 24) {
    aKey24 = aKey.substr(0, 24);
  } else {
    std::string k = aKey.substr(0, 8);
    k.resize(8, '\0');
    aKey24 = k + k + k;
  }
  // The IV comes from the ASCII mapping while the key uses raw bytes, so the two match only for
  // ASCII keys; a non-ASCII character puts '?' into the IV.
  aIv = AsciiBytes(aKey).substr(0, 8);
  aIv.resize(8, '\0');
}

// DES-CBC under the key of DesKeyAndIv. Three equal keys are single DES, run by the classic DES
// functions (a third of the work of triple DES); other keys go through EVP's triple DES. Padding:
// PKCS#7 on encryption only, as EVP does it.
bool DesCbc(const std::string& aKey24, const std::string& aIv, const std::string& aIn, bool aEncrypt, bool aPadding,
            std::string& aOut, std::string& aErro) {
  // Single DES is chosen only when all three 8-byte parts of the key are equal.
  if (aKey24.compare(0, 8, aKey24, 8, 8) != 0 || aKey24.compare(0, 8, aKey24, 16, 8) != 0)
    return EvpCrypt(EVP_des_ede3_cbc(), aKey24, aIv, aIn, aEncrypt, aPadding, aOut, aErro);
  std::string in = aIn;
  // PKCS#7 always adds 1 to 8 bytes, each holding the pad count. For example, 5 bytes gain three
  // 0x03 bytes, and 8 bytes gain a full block of 0x08.
  if (aEncrypt && aPadding) in.append(8 - in.size() % 8, static_cast<char>(8 - in.size() % 8));
  if (in.size() % 8 != 0) {
    aErro = aEncrypt ? "encrypt: data not a multiple of the block length" : "decrypt: wrong final block length";
    return false;
  }
  // DES_ncbc_encrypt updates the IV block it is given, so a local copy is used. aIv is always 8
  // bytes long when it comes from DesKeyAndIv.
  DES_cblock key, iv;
  std::memcpy(key, aKey24.data(), 8);
  std::memcpy(iv, aIv.data(), 8);
  DES_key_schedule schedule;
  // The unchecked variant applies no parity or weak-key test to the key.
  DES_set_key_unchecked(&key, &schedule);
  aOut.assign(in.size(), '\0');
  DES_ncbc_encrypt(reinterpret_cast<const unsigned char*>(in.data()), reinterpret_cast<unsigned char*>(aOut.data()),
                   static_cast<long>(in.size()), &schedule, &iv, aEncrypt ? DES_ENCRYPT : DES_DECRYPT);
  return true;
}

}  // namespace

std::string TnvLib::DESEncrypt(const std::string& aData, const std::string& aKey) {
  try {
    // The input is trimmed first, its breaks are set to CRLF, and the ciphertext is returned as
    // Base64.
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
    // Strict decoding is used, so any stray character outside the Base64 alphabet, other than
    // blanks and line breaks, fails instead of being skipped.
    if (!Base64Decode(aData, bytes, true)) throw std::runtime_error("无效的Base64文本");
    if (bytes.size() % 8 != 0) throw std::runtime_error("数据长度不是8字节的整数倍");
    std::string key, iv, plain, erro;
    DesKeyAndIv(aKey, key, iv);
    if (!DesCbc(key, iv, bytes, false, false, plain, erro)) throw std::runtime_error(erro);
    if (!plain.empty()) {
      // Padding is stripped using only the last byte, without checking the bytes before it. For
      // example, a final 0x03 removes three bytes, and a final 0x00 removes none.
      unsigned count = static_cast<unsigned char>(plain.back());
      if (count >= 1 && count <= 8) plain.resize(plain.size() - count);  // above 8: no padding
    }
    return NormalizeLineBreaks(FixUtf8(plain), "\r\n");
  } catch (const std::exception& e) {
    Log(std::string("NVEncryptHelper.DESDecry出错：") + e.what());
    return std::string();
  }
}
#endif

#ifdef NV_UPDATER_BUILD
std::string TnvLib::GetFileMD5(const std::string& sFile) {
  // An empty string is returned when the file cannot be opened, the context or a digest step
  // fails, or a read error occurs. An empty file yields the MD5 of empty input.
  std::ifstream in(sFile, std::ios::binary);
  if (!in) return std::string();
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) return std::string();
  char buf[65536];
  // The last read is usually short and sets the stream's fail state, so gcount is used to hash
  // that partial chunk before the loop ends.
  while (in) {
    in.read(buf, sizeof buf);
    if (in.gcount() > 0) EVP_DigestUpdate(ctx.get(), buf, static_cast<size_t>(in.gcount()));
  }
  // badbit marks a real I/O error, whereas normal end of file only sets eofbit and failbit.
  if (in.bad()) return std::string();
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx.get(), md, &len) != 1) return std::string();
  return BytesToHex(std::string(reinterpret_cast<char*>(md), len));
}
#endif

}  // namespace nv
