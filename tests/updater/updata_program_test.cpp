// The program NVUpdata as a child process against the in-process o2o-sim: start arguments, modes,
// exit codes, the restart guard, the single-instance guard and the replacement of its own file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "foundation/text.h"
#include "platform/named_mutex.h"
#include "tests/updater/updater_fixture.h"
#include "updater/updata_app.h"

extern char** environ;

namespace nv::test {
namespace {

class ProgramTest : public UpdaterTest {
 protected:
  void SetUp() override {
    UpdaterTest::SetUp();
    StartSim();
    fs::copy_file(std::string(NV_TEST_BIN_DIR) + "/NVUpdata", FApp + "NVUpdata");
  }

  // Runs the program of the folder; its exit code (-1 when it did not end within 60 s).
  int Run(const std::vector<std::string>& aArgs) {
    const std::string exe = FApp + "NVUpdata";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string v = *e;
      if (v.rfind("NV_APPDIR=", 0) != 0) env.push_back(v);
    }
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<std::string> args{exe};
    args.insert(args.end(), aArgs.begin(), aArgs.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = FRoot / "out.txt";
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -2;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
  }
  std::string Output() { return ReadText(FRoot / "out.txt"); }
  std::string Ini() { return ReadText(FApp + "NVUpdata.ini"); }
  std::string Arg() { return "-" + Host(); }
  void Put(const std::string& aRel, const std::string& aContent) {
    fs::create_directories(fs::path(FApp + aRel).parent_path());
    WriteText(FApp + aRel, aContent);
  }
  void Version(const std::string& aContent, const std::string& aTime) {
    Publish(json{{"files", json::array({json{{"path", Stage("v" + aTime.substr(0, 4), aContent)},
                                             {"target", ".\\data\\app.dat"},
                                             {"time", aTime}}})}});
  }
};

TEST_F(ProgramTest, ArgumentsAndCheckOnly) {
  EXPECT_EQ(Run({}), kUpdataBadArgs);
  EXPECT_NE(Output().find("用法"), std::string::npos);
  EXPECT_EQ(Run({"-ftp://127.0.0.1/x/"}), kUpdataBadArgs);
  EXPECT_EQ(Run({"--help"}), kUpdataOk);

  Version("v1", "2024-01-01 00:00:00");
  EXPECT_EQ(Run({Arg(), "-CHECK"}), kUpdataOk);
  EXPECT_NE(Output().find("检测到版本有升级."), std::string::npos) << Output();
  EXPECT_FALSE(fs::exists(FApp + "data/app.dat"));
  // Written defaults of the settings file.
  for (const char* key : {"IsDebug=1", "bShow=0", "SkinName=skyblue", "SliderTime=5000", "LastUpgradeCheckTime=10"})
    EXPECT_NE(Ini().find(key), std::string::npos) << key;

  // The update folder cannot be reached: the check fails.
  EXPECT_EQ(Run({"-http://127.0.0.1:1/down/x/", "-check"}), kUpdataFailed);
  EXPECT_NE(Output().find("检测升级失败："), std::string::npos) << Output();

  // Interactive without a window or terminal: found, but nothing is done without a yes.
  EXPECT_EQ(Run({Arg(), "-0", "-0", "-青禾外卖平台助手", "-1.0.0.0"}), kUpdataOk);
  EXPECT_NE(Output().find("本次未更新"), std::string::npos) << Output();
  EXPECT_FALSE(fs::exists(FApp + "data/app.dat"));
  EXPECT_NE(LogText().find("参数4:-青禾外卖平台助手"), std::string::npos);

  // With a signing key configured, an unsigned manifest is refused.
  TnvLib::IniOptWrite("ManifestPubKey", "update-key.pem");
  EXPECT_EQ(Run({Arg(), "-check"}), kUpdataFailed);
  EXPECT_NE(Output().find("升级XML签名验证失败：无法获取签名文件"), std::string::npos) << Output();
}

TEST_F(ProgramTest, AutomaticRunsTheRestartGuardAndExitCodes) {
  Version("v1", "2024-01-01 00:00:00");
  ASSERT_EQ(Run({Arg(), "-auto"}), kUpdataOk) << Output();
  EXPECT_EQ(ReadText(FApp + "data/app.dat"), "v1");
  EXPECT_NE(Output().find("恭喜，版本升级成功！"), std::string::npos) << Output();
  EXPECT_NE(Ini().find("LastUpgrade="), std::string::npos);
  const std::string log = LogText();
  EXPECT_NE(log.find("**********************升级程序开始"), std::string::npos);
  EXPECT_NE(log.find("**********************升级程序结束"), std::string::npos);

  // Started again within "LastUpgradeCheckTime" seconds: not automatic, so nothing happens here.
  Version("v2", "2025-01-01 00:00:00");
  EXPECT_EQ(Run({Arg(), "-auto"}), kUpdataOk);
  EXPECT_EQ(ReadText(FApp + "data/app.dat"), "v1");
  EXPECT_NE(LogText().find("本次不自动升级"), std::string::npos);

  // "AutoUpGrade" 2 updates by itself once the guard has passed.
  TnvLib::IniOptWrite("LastUpgradeCheckTime", "0");
  TnvLib::IniOptWrite("LastUpgrade", "2020-01-01 00:00:00");
  TnvLib::IniOptWrite("AutoUpGrade", "2");
  ASSERT_EQ(Run({Arg()}), kUpdataOk) << Output();
  EXPECT_EQ(ReadText(FApp + "data/app.dat"), "v2");
  EXPECT_EQ(Run({Arg()}), kUpdataOk);
  EXPECT_NE(Output().find("未发现新版本."), std::string::npos) << Output();

  // A version that cannot be installed: 1, and the installed one stays.
  Version("v3", "2026-01-01 00:00:00");
  Faults(json{{"corrupt", 100}});
  TnvLib::IniOptWrite("LastUpgrade", "2020-01-01 00:00:00");
  EXPECT_EQ(Run({Arg()}), kUpdataFailed);
  EXPECT_EQ(ReadText(FApp + "data/app.dat"), "v2");
  EXPECT_NE(Output().find("抱歉，本次升级失败"), std::string::npos);
}

TEST_F(ProgramTest, ASecondInstanceEndsAtOnce) {
  Version("v1", "2024-01-01 00:00:00");
  const std::string name = UpdataMutexName(FApp + "NVUpdata");
  ASSERT_TRUE(platform::TNamedMutex::TryAcquire(name));
  EXPECT_EQ(Run({Arg(), "-auto"}), kUpdataOk);
  EXPECT_FALSE(fs::exists(FApp + "data/app.dat"));
  platform::TNamedMutex::Release(name);
  EXPECT_EQ(Run({Arg(), "-auto"}), kUpdataOk);
  EXPECT_EQ(ReadText(FApp + "data/app.dat"), "v1");
}

// Every entry below aDir: its relative path, kind, mode and content digest (a link: its target).
std::map<std::string, std::string> Listing(const std::string& aDir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(aDir)) {
    const std::string rel = fs::relative(e.path(), aDir).string();
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    std::string v = std::to_string(st.st_mode) + " ";
    if (S_ISLNK(st.st_mode))
      v += "-> " + fs::read_symlink(e.path()).string();
    else if (S_ISREG(st.st_mode))
      v += Md5Of(e.path().string()) + " " + std::to_string(st.st_mtime);
    out[rel] = v;
  }
  return out;
}

// An Ed25519 key pair: the private key as PEM text, the public key written to aPubFile.
std::string Ed25519Key(const std::string& aPubFile) {
  EVP_PKEY* key = nullptr;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  EVP_PKEY_keygen_init(ctx);
  EVP_PKEY_keygen(ctx, &key);
  EVP_PKEY_CTX_free(ctx);
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<size_t>(n));
  BIO_free(bio);
  FILE* f = std::fopen(aPubFile.c_str(), "wb");
  PEM_write_PUBKEY(f, key);
  std::fclose(f);
  EVP_PKEY_free(key);
  return pem;
}

// The updater runs as root in a folder the shop's user owns: whatever that user links into the
// updater's folders, nothing outside the program folder is written, renamed or deleted.
TEST_F(ProgramTest, PlantedLinksNeverCarryWritesOutOfTheProgramFolder) {
  const std::string outside = FRoot / "outside/";
  fs::create_directories(outside + "data");
  WriteText(outside + "victim", "outside file");
  WriteText(outside + "data/app.dat", "outside file named like the update");
  WriteText(outside + "Updata.xml", "outside file named like the manifest");
  const std::string signer = Ed25519Key(FRoot / "signer.pem");
  Ed25519Key(FApp + "other.pem");  // a key the manifest is not signed with
  Publish(json{{"files", json::array({json{{"path", Stage("app.dat", "new version")},
                                           {"target", ".\\data\\app.dat"},
                                           {"time", "2031-01-01 00:00:00"}}})},
               {"sign_key", signer}});
  const auto before = Listing(outside);
  auto link = [&](const std::string& aTarget, const std::string& aRel) {
    fs::create_directories(fs::path(FApp + aRel).parent_path());
    fs::create_symlink(aTarget, FApp + aRel);
  };
  const std::string log = "log/NVUpdate" + FormatDateTime("yyyymmdd", Now()) + ".log";
  struct Case {
    std::string name;
    std::function<void()> plant;
    int code;  // the update goes through (0) or is refused (1)
    bool keyed = false;
  } cases[] = {
      {"partial file of an update", [&] { link(outside + "victim", "temp/data/app.dat.parts"); }, kUpdataOk},
      {"partial manifest", [&] { link(outside + "victim", "temp/Updata.xml.parts"); }, kUpdataOk},
      {"manifest copy", [&] { link(outside + "Updata.xml", "temp/Updata.xml"); }, kUpdataOk},
      // The signature is fetched before it is checked, and then refused.
      {"partial signature", [&] { link(outside + "victim", "temp/Updata.xml.sig.parts"); }, kUpdataFailed, true},
      {"temp folder", [&] { link(outside, "temp"); }, kUpdataFailed},
      {"temp sub-folder", [&] { link(outside + "data", "temp/data"); }, kUpdataFailed},
      {"Backup folder", [&] { link(outside, "Backup"); }, kUpdataFailed},
      {"Backup sub-folder", [&] { link(outside + "data", "Backup/data"); }, kUpdataFailed},
      {"log file", [&] { link(outside + "victim", log); }, kUpdataOk},
      {"log folder", [&] { link(outside, "log"); }, kUpdataFailed},
  };
  for (const auto& c : cases) {
    for (const char* dir : {"temp", "Backup", "log", "data"}) fs::remove_all(FApp + dir);
    Put("data/app.dat", "old version");
    WriteText(FApp + "NVUpdata.ini",
              std::string("[Options]\nIsDebug=1\n") + (c.keyed ? "ManifestPubKey=other.pem\n" : ""));
    c.plant();
    EXPECT_EQ(Run({Arg(), "-auto"}), c.code) << c.name << "\n" << Output();
    EXPECT_EQ(ReadText(FApp + "data/app.dat"), c.code == kUpdataOk ? "new version" : "old version") << c.name;
    EXPECT_EQ(Listing(outside), before) << c.name;
  }
}

TEST_F(ProgramTest, TheUpdaterReplacesItself) {
  // A new build of the updater: the same program with a few more bytes.
  const std::string fresh = ReadText(FApp + "NVUpdata") + std::string("\0new build", 10);
  Publish(json{{"files", json::array({json{{"path", Stage("NVUpdata", fresh)},
                                           {"target", ".\\NVUpdata"},
                                           {"time", "2031-01-01 00:00:00"}}})}});
  ASSERT_EQ(Run({Arg(), "-auto"}), kUpdataOk) << Output();
  EXPECT_EQ(Md5Of(FApp + "NVUpdata"), Md5Of(FRoot / "stage/NVUpdata"));
  EXPECT_EQ(ModeOf(FApp + "NVUpdata"), 0755u);
  EXPECT_TRUE(fs::exists(FApp + "NVUpdata_New"));
  EXPECT_NE(LogText().find("更新自己：NVUpdata"), std::string::npos);
  // The new build runs; it clears what the swap left.
  EXPECT_EQ(Run({Arg(), "-auto"}), kUpdataOk) << Output();
  EXPECT_NE(Output().find("未发现新版本."), std::string::npos) << Output();
  EXPECT_FALSE(fs::exists(FApp + "NVUpdata_New"));
  EXPECT_FALSE(fs::exists(FApp + "NVUpdata_old"));
}

}  // namespace
}  // namespace nv::test
