/*
 * Tests a registry kept in files: each hive is a JSON file under registry/ in the folder that
 * NV_SYSROOT names. The fixture points NV_SYSROOT at a new temporary folder for every test, so
 * each test starts with no hive files. The tests cover case-insensitive key and value names, reads
 * that check the value's type, read-only and full-access opens, the 32-bit view that redirects
 * SOFTWARE keys of the local machine, listing and deleting, refusing to touch a damaged hive, and
 * forked writers that must not lose each other's values.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "tests/support/temp_dir.h"

namespace nv::platform {
namespace {

using nv::test::ReadText;
using nv::test::TScopedEnv;
using nv::test::TTempDir;
using nv::test::WriteText;

class RegistryTest : public ::testing::Test {
 protected:
  TTempDir FRoot;
  // Members are initialised in declaration order, so the folder exists before the variable points
  // at it. They are destroyed in reverse, so the old value comes back before the folder is
  // removed.
  TScopedEnv FEnv{"NV_SYSROOT", FRoot.Path()};
};

TEST_F(RegistryTest, CreateWriteAndReadBack) {
  TRegistry reg(THive::LocalMachine);
  ASSERT_TRUE(reg.OpenKey("SOFTWARE\\NVSoft\\NVWM", true)) << reg.LastError();
  ASSERT_TRUE(reg.WriteString("InstallDir", "/opt/nvwm"));
  ASSERT_TRUE(reg.WriteInteger("Build", 42));
  ASSERT_TRUE(reg.WriteString("", "default value"));
  EXPECT_EQ(TRegistry::HiveFile(THive::LocalMachine), FRoot / "registry/HKLM.json");

  TRegistry other(THive::LocalMachine);
  // A second object opens the key, so the values must come from the hive and not from the first
  // object's state.
  ASSERT_TRUE(other.OpenKeyReadOnly("software\\nvsoft\\NVWM\\"));  // case and a trailing "\" ignored
  std::string s;
  uint32_t n = 0;
  EXPECT_TRUE(other.ReadString("INSTALLDIR", s));
  EXPECT_EQ(s, "/opt/nvwm");
  EXPECT_TRUE(other.ReadInteger("build", n));
  EXPECT_EQ(n, 42u);
  EXPECT_TRUE(other.ReadString("", s));
  EXPECT_EQ(s, "default value");
  // Type and presence are checked.
  EXPECT_FALSE(other.ReadString("Build", s));
  EXPECT_FALSE(other.LastError().empty());
  EXPECT_FALSE(other.ReadInteger("InstallDir", n));
  EXPECT_FALSE(other.ReadString("Missing", s));
  // A missing value gives the same "cannot find the file" text as a missing key.
  EXPECT_EQ(other.LastError(), "系统找不到指定的文件。");
  // The keys above were created too, and the hives are separate files.
  EXPECT_TRUE(other.KeyExists("SOFTWARE\\NVSoft"));
  // The current-user hive is a separate file, so a key created under the local machine is not
  // visible there.
  EXPECT_FALSE(TRegistry(THive::CurrentUser).KeyExists("SOFTWARE\\NVSoft"));
  // The hive file maps each full key path, spelled as it was first written, to an object of its
  // values.
  auto hive = nlohmann::json::parse(ReadText(FRoot / "registry/HKLM.json"));
  EXPECT_EQ(hive["SOFTWARE\\NVSoft\\NVWM"]["InstallDir"], "/opt/nvwm");
}

TEST_F(RegistryTest, OpenModesAndAccess) {
  TRegistry reg(THive::CurrentUser);
  EXPECT_FALSE(reg.OpenKeyReadOnly("Software\\Missing"));
  EXPECT_EQ(reg.LastError(), "系统找不到指定的文件。");
  // With false the key is opened for full access, but only if it exists; KeyExists afterwards
  // proves nothing was created.
  EXPECT_FALSE(reg.OpenKey("Software\\Missing", false));  // full access, creating nothing
  EXPECT_FALSE(reg.KeyExists("Software\\Missing"));

  ASSERT_TRUE(reg.OpenKey("Software\\Run", true));
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Run"));
  EXPECT_FALSE(reg.WriteString("x", "y"));  // opened read-only
  EXPECT_EQ(reg.LastError(), "拒绝访问。");
  ASSERT_TRUE(reg.OpenKey("Software\\Run", false));
  EXPECT_TRUE(reg.WriteString("x", "y"));
}

// Each case gives a key and its expected mapping in the 32-bit view. Wow6432Node goes after a
// leading SOFTWARE part, whatever its case, keeping the case as written. A key that already has it
// is unchanged, and so are bare SOFTWARE, other roots and the current-user hive.
TEST_F(RegistryTest, ThirtyTwoBitViewOfLocalMachine) {
  TRegistry r32(THive::LocalMachine, TRegView::View32);
  struct Case {
    THive root;
    const char* key;
    const char* mapped;
  } cases[] = {
      {THive::LocalMachine, "SOFTWARE\\NV\\App", "SOFTWARE\\Wow6432Node\\NV\\App"},
      {THive::LocalMachine, "software\\NV", "software\\Wow6432Node\\NV"},
      {THive::LocalMachine, "SOFTWARE\\Wow6432Node\\NV", "SOFTWARE\\Wow6432Node\\NV"},  // not doubled
      {THive::LocalMachine, "SOFTWARE", "SOFTWARE"},
      {THive::LocalMachine, "SYSTEM\\X", "SYSTEM\\X"},
      {THive::CurrentUser, "SOFTWARE\\NV", "SOFTWARE\\NV"},  // only HKLM is redirected
  };
  for (const auto& c : cases) {
    TRegistry r(c.root, TRegView::View32);
    EXPECT_EQ(r.MapKey(c.key), c.mapped) << c.key;
  }
  ASSERT_TRUE(r32.OpenKey("SOFTWARE\\NV\\App", true));
  ASSERT_TRUE(r32.WriteString("Ver", "32"));
  TRegistry r64(THive::LocalMachine, TRegView::View64);
  // The value written through the 32-bit view is stored only under Wow6432Node, so the 64-bit view
  // must name that path to find it.
  EXPECT_FALSE(r64.OpenKeyReadOnly("SOFTWARE\\NV\\App"));
  ASSERT_TRUE(r64.OpenKeyReadOnly("SOFTWARE\\Wow6432Node\\NV\\App"));
  std::string v;
  EXPECT_TRUE(r64.ReadString("Ver", v));
  EXPECT_EQ(v, "32");
}

TEST_F(RegistryTest, EnumerateAndDelete) {
  TRegistry reg(THive::LocalMachine);
  ASSERT_TRUE(reg.OpenKey("SOFTWARE\\A\\B1\\C", true));
  ASSERT_TRUE(reg.OpenKey("SOFTWARE\\A\\B2", true));
  ASSERT_TRUE(reg.WriteString("v1", "1"));
  ASSERT_TRUE(reg.WriteString("v2", "2"));
  // Value names match without regard to case, so "V1" deletes "v1", and a second delete fails
  // because the value is gone.
  ASSERT_TRUE(reg.DeleteValue("V1"));
  EXPECT_FALSE(reg.DeleteValue("v1"));
  EXPECT_EQ(reg.GetValueNames(), std::vector<std::string>{"v2"});
  ASSERT_TRUE(reg.OpenKeyReadOnly("SOFTWARE\\A"));
  // Only direct children are listed: C under B1 is not.
  EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"B1", "B2"}));
  // Deleting a key removes its whole subtree, while sibling B2 stays.
  ASSERT_TRUE(reg.DeleteKey("software\\a\\b1"));
  EXPECT_FALSE(reg.KeyExists("SOFTWARE\\A\\B1\\C"));
  EXPECT_TRUE(reg.KeyExists("SOFTWARE\\A\\B2"));
  EXPECT_FALSE(reg.DeleteKey("SOFTWARE\\A\\B1"));
  EXPECT_EQ(reg.LastError(), "系统找不到指定的文件。");
}

// A hive that is not valid JSON makes the open fail with an error. The file keeps its exact bytes,
// so the damaged data is never replaced by an empty hive.
TEST_F(RegistryTest, DamagedHiveIsNeverOverwritten) {
  std::filesystem::create_directories(FRoot / "registry");
  WriteText(FRoot / "registry/HKCU.json", "{not json");
  TRegistry reg(THive::CurrentUser);
  EXPECT_FALSE(reg.OpenKey("Software\\X", true));
  EXPECT_FALSE(reg.LastError().empty());
  EXPECT_EQ(ReadText(FRoot / "registry/HKCU.json"), "{not json");
}

// Four forked children each write 15 differently named values to one key. All 60 must be present
// afterwards, so no child's write may overwrite another's.
TEST_F(RegistryTest, ConcurrentProcessesLoseNothing) {
  constexpr int kChildren = 4, kValues = 15;
  {
    // The parent creates the key first, so every child can open it without creating it.
    TRegistry reg(THive::CurrentUser);
    ASSERT_TRUE(reg.OpenKey("Software\\Shared", true));
  }
  std::vector<pid_t> children;
  for (int c = 0; c < kChildren; ++c) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      TRegistry reg(THive::CurrentUser);
      bool ok = reg.OpenKey("Software\\Shared", false);
      for (int v = 0; ok && v < kValues; ++v)
        ok = reg.WriteString("c" + std::to_string(c) + "v" + std::to_string(v), std::to_string(v));
      // _exit ends the child at once, without atexit handlers or a return into the test runner,
      // and reports success through the exit code.
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Each child must have exited normally with code 0, meaning it opened the key and finished all
    // 15 writes.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  TRegistry reg(THive::CurrentUser);
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Shared"));
  EXPECT_EQ(reg.GetValueNames().size(), static_cast<size_t>(kChildren * kValues));
}

}  // namespace
}  // namespace nv::platform
