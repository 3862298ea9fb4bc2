// Saved secrets: sealed with a key made for the installation, older values under the built-in key
// still read, and a value sealed elsewhere refused instead of opened into garbage.
#include "foundation/secret_box.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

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

mode_t ModeOf(const std::string& aPath) {
  struct stat st {};
  EXPECT_EQ(::stat(aPath.c_str(), &st), 0) << aPath;
  return st.st_mode & 07777;
}

// A key others can read protects nothing: an existing key file (and the key's own folder) made
// readable by others is narrowed when it is the user's, and refused with a message when it is
// another user's. The key itself stays the same, so sealed values still open.
TEST_F(SecretBoxTest, AKeyOthersCanReadIsNarrowedOrRefused) {
  TScopedEnv noFile("NV_SECRET_KEY_FILE", "");
  TScopedEnv config("XDG_CONFIG_HOME", FDir / "config");
  StartLog();
  std::string sealed, plain, err;
  ASSERT_TRUE(TSecretBox::Seal("口令", sealed, err)) << err;
  const std::string file = FDir / "config/nvwm/secret.key";
  ASSERT_EQ(TSecretBox::KeyFile(), file);
  ::chmod(file.c_str(), 0644);
  ::chmod((FDir / "config/nvwm").c_str(), 0755);
  {
    // Another process (a new run) finds the key that way.
    TScopedEnv moved("XDG_CONFIG_HOME", FDir / "config2");
    std::filesystem::create_directories(FDir / "config2");
    std::filesystem::rename(FDir / "config/nvwm", FDir / "config2/nvwm");
    ASSERT_TRUE(TSecretBox::Open(sealed, "unused", plain, err)) << err;
    EXPECT_EQ(plain, "口令");
    EXPECT_EQ(ModeOf(FDir / "config2/nvwm/secret.key"), 0600u);
    EXPECT_EQ(ModeOf(FDir / "config2/nvwm"), 0700u);
    EXPECT_TRUE(LogHas("已改为0600"));
  }

  // A key file of another user that others can read is not used. (As root, a file is made
  // another user's; otherwise a file of the system is one.)
  std::string foreign = FDir / "foreign.key";
  if (::geteuid() == 0) {
    test::WriteText(foreign, std::string(64, 'a') + "\n");
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    ::chmod(foreign.c_str(), 0644);
  } else {
    foreign = "/etc/passwd";
  }
  TScopedEnv other("NV_SECRET_KEY_FILE", foreign);
  EXPECT_FALSE(TSecretBox::Seal("口令", sealed, err));
  EXPECT_NE(err.find("不属于当前用户，拒绝使用"), std::string::npos) << err;
  EXPECT_NE(err.find(foreign), std::string::npos) << err;
  EXPECT_EQ(ModeOf(foreign), 0644u);
}

// Without a home folder the key goes into a private folder beside the program, not into its
// shared data folder; a key an earlier version left there moves along and still opens its values.
TEST_F(SecretBoxTest, WithoutAHomeTheKeyGoesToAPrivateFolder) {
  TScopedEnv noFile("NV_SECRET_KEY_FILE", "");
  TScopedEnv noConfig("XDG_CONFIG_HOME", "");
  TScopedEnv noHome("HOME", "");
  EXPECT_EQ(TSecretBox::KeyFile(), FDir / "private/secret.key");

  // The earlier place: a key made there (under NV_SECRET_KEY_FILE) sealed a value.
  std::filesystem::create_directories(FDir / "data");
  ::chmod((FDir / "data").c_str(), 0755);
  std::string sealed, plain, err;
  {
    TScopedEnv older("NV_SECRET_KEY_FILE", FDir / "data/secret.key");
    ASSERT_TRUE(TSecretBox::Seal("旧口令", sealed, err)) << err;
  }
  ASSERT_TRUE(TSecretBox::Open(sealed, "unused", plain, err)) << err;
  EXPECT_EQ(plain, "旧口令");
  EXPECT_FALSE(std::filesystem::exists(FDir / "data/secret.key"));
  EXPECT_EQ(ModeOf(FDir / "private"), 0700u);
  EXPECT_EQ(ModeOf(FDir / "private/secret.key"), 0600u);
  EXPECT_EQ(ModeOf(FDir / "data"), 0755u) << "the program's data folder is left as it is";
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
