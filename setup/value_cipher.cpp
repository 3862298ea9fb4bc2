/*
 * Turns configuration values into their stored hexadecimal form and back. EncryptSetupValue
 * converts the text to GBK, writes its byte length as a clear 4-byte head, fills the text to whole
 * blocks and enciphers them through Crypt. DecryptSetupValue checks the shape, deciphers what
 * follows the head and removes the fill. Both take their key from KeyBytes.
 */
#include "setup/value_cipher.h"

#include <openssl/evp.h>

#include <cstdint>
#include <memory>

#include "foundation/text.h"

namespace nv::setup {

namespace {

std::string KeyBytes(const std::string& aKey) {
  std::string key = Utf8ToAnsi(aKey);
  // Longer keys are cut to 16 bytes and shorter ones filled with zero bytes, giving AES-128 its
  // exact key length.
  key.resize(16, '\0');
  return key;
}

// One pass of AES-128-ECB over whole blocks, no padding.
bool Crypt(const std::string& aIn, const std::string& aKey, bool aEncrypt, std::string& aOut) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!ctx) return false;
  const auto* key = reinterpret_cast<const unsigned char*>(aKey.data());
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key, nullptr, aEncrypt ? 1 : 0) != 1) return false;
  // With padding off, input that is not a multiple of 16 bytes makes the final step fail, so
  // callers must pass whole blocks.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  // One spare block of room, since update and final together may write up to a block more than the
  // input.
  aOut.assign(aIn.size() + 16, '\0');
  int len = 0;
  int fin = 0;
  if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(aOut.data()), &len,
                       reinterpret_cast<const unsigned char*>(aIn.data()), static_cast<int>(aIn.size())) != 1)
    return false;
  if (EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(aOut.data()) + len, &fin) != 1) return false;
  aOut.resize(static_cast<size_t>(len + fin));
  return true;
}

}  // namespace

std::string EncryptSetupValue(const std::string& aPlain, const std::string& aKey) {
  std::string plain = Utf8ToAnsi(aPlain);
  const uint32_t n = static_cast<uint32_t>(plain.size());
  std::string head(4, '\0');
  for (int i = 0; i < 4; ++i) head[static_cast<size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
  // For example, 20 bytes grow to 32, 16 stay 16, and empty text stays empty, so its result is
  // only the hex of the 4-byte head.
  if (plain.size() % 16 != 0) plain.resize((plain.size() / 16 + 1) * 16, '\0');
  std::string body;
  // An empty result marks a cipher failure.
  if (!Crypt(plain, KeyBytes(aKey), true, body)) return "";
  return BytesToHex(head + body, true);
}

bool DecryptSetupValue(const std::string& aHex, const std::string& aKey, std::string& aPlain) {
  aPlain.clear();
  std::string bytes;
  // The 4-byte head is skipped and never compared with the deciphered length.
  if (!HexToBytes(aHex, bytes) || bytes.size() < 4 || (bytes.size() - 4) % 16 != 0) return false;
  std::string plain;
  if (!Crypt(bytes.substr(4), KeyBytes(aKey), false, plain)) return false;
  // Cutting at the first zero byte removes the fill, and a zero byte inside the text also ends it
  // there.
  size_t end = plain.find('\0');
  if (end != std::string::npos) plain.resize(end);
  aPlain = AnsiToUtf8(plain);
  return true;
}

}  // namespace nv::setup
