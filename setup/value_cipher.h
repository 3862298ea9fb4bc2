// Enciphered configuration values of the setup package ("value_encrypt:1"): AES-128 in ECB mode,
// key = the first 16 bytes of the key text (GBK) filled up with zero bytes. Stored form: the plain
// text's length in bytes as a 4-byte little-endian integer (in the clear), then the GBK plain text
// in 16-byte blocks, the last filled up with zero bytes, each block enciphered; all as upper-case
// hexadecimal. The client reads these values back in this form, so it stays as it is.
#pragma once

#include <string>

namespace nv::setup {

// aPlain and aKey are UTF-8; the cipher works on their GBK bytes.
std::string EncryptSetupValue(const std::string& aPlain, const std::string& aKey);
// False when the text is not such a value (odd length, bad digits, no whole blocks).
bool DecryptSetupValue(const std::string& aHex, const std::string& aKey, std::string& aPlain);

}  // namespace nv::setup
