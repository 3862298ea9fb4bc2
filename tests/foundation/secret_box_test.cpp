// Saved secrets: sealed with a key made for the installation, older values under the built-in key
// still read, and a value sealed elsewhere refused instead of opened into garbage.
#include "foundation/secret_box.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "foundation/nv_lib.h"
#include "tests/foundation/foundation_fixture.h"

namespace nv {
namespace {

using test::FoundationTest;
using test::TScopedEnv;

class SecretBoxTest : public FoundationTest {
 protected:
  std::string KeyFile(const std::string& aName) { return FDir / ("keys/" + aName + "/secret.key"); }
};

TEST_F(SecretBoxTest, SealedValuesOpenOnlyWithTheInstallationsKey) {
  TScopedEnv key("NV_SECRET_KEY_FILE", KeyFile("a"));
  std::string sealed, again, plain, err;
  ASSERT_TRUE(TSecretBox::Seal("p@ss 密码", sealed, err)) << err;
  ASSERT_TRUE(TSecretBox::Seal("p@ss 密码", again, err)) << err;
  EXPECT_TRUE(TSecretBox::IsSealed(sealed));
  EXPECT_NE(sealed, again) << "a fresh nonce each time";
  EXPECT_EQ(sealed.find("p@ss"), std::string::npos);
  ASSERT_TRUE(TSecretBox::Open(sealed, "unused", plain, err)) << err;
  EXPECT_EQ(plain, "p@ss 密码");

  // The key file was made on first use and only its user can read it.
  struct stat st {};
  ASSERT_EQ(::stat(KeyFile("a").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((FDir / "keys/a").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Another installation's key does not open it; a damaged value does not either.
  {
    TScopedEnv other("NV_SECRET_KEY_FILE", KeyFile("b"));
    EXPECT_FALSE(TSecretBox::Open(sealed, "unused", plain, err));
    EXPECT_TRUE(plain.empty());
  }
  std::string damaged = sealed;
  damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == 'A' ? 'B' : 'A';
  EXPECT_FALSE(TSecretBox::Open(damaged, "unused", plain, err));
}

TEST_F(SecretBoxTest, OlderValuesUnderTheBuiltInKeyStayReadable) {
  TScopedEnv key("NV_SECRET_KEY_FILE", KeyFile("c"));
  const std::string legacy = TnvLib::AESEncrypt("123456", "Vb3$kQ8&Rt1%Yh6=");
  std::string plain, err;
  ASSERT_TRUE(TSecretBox::Open(legacy, "Vb3$kQ8&Rt1%Yh6=", plain, err)) << err;
  EXPECT_EQ(plain, "123456");
  ASSERT_TRUE(TSecretBox::Open("", "x", plain, err));
  EXPECT_EQ(plain, "");
  std::string sealed;
  ASSERT_TRUE(TSecretBox::Seal("", sealed, err));
  EXPECT_EQ(sealed, "");
}

}  // namespace
}  // namespace nv
