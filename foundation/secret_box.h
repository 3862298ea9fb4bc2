// TSecretBox: the secrets the client keeps in its configuration files (the saved account password,
// the SQL Server password). New values are sealed with a key made for this installation; values
// written by earlier versions under a published built-in key stay readable.
//
// A sealed value is "nv1:" + Base64(12-byte nonce | AES-256-GCM cipher text | 16-byte tag). The key
// (32 random bytes) lives in a file only its user can read (mode 0600, in a folder of mode 0700):
// env NV_SECRET_KEY_FILE, else $XDG_CONFIG_HOME/nvwm/secret.key, else ~/.config/nvwm/secret.key,
// else (no home folder) "private/secret.key" beside the program. It is created on first use;
// several processes starting at once agree on one key. An existing key file (or key folder) that
// others can read is narrowed to 0600 (0700) when it is the user's own and refused otherwise.
#pragma once

#include <string>

namespace nv {

class TSecretBox {
 public:
  static constexpr const char* kPrefix = "nv1:";

  // Seals aPlain (empty stays empty). False with a message when the key cannot be read or made.
  static bool Seal(const std::string& aPlain, std::string& aSealed, std::string& aErro);
  // Opens a sealed value with the installation's key; any other non-empty value is an older one
  // enciphered with TnvLib::AESEncrypt under aLegacyKey. False when a sealed value does not open
  // (another installation's key, or damaged).
  static bool Open(const std::string& aStored, const std::string& aLegacyKey, std::string& aPlain, std::string& aErro);
  static bool IsSealed(const std::string& aStored);
  // Where the installation's key is kept.
  static std::string KeyFile();
};

}  // namespace nv
