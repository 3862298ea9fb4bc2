// End to end: the headless client starts NVUpdata at start-up; the o2o-sim has published a new
// build of the client; the updater ends the client, installs the build and starts it again the way
// it ran; the new client starts the updater again, which finds nothing to do. Under root the
// program folder belongs to another user, as on a shop's machine, and every program runs as that
// user.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/process.h"
#include "platform/user_process.h"
#include "tests/support/client_fixture.h"
#include "tests/support/temp_dir.h"

namespace nv::test {
namespace {

namespace fs = std::filesystem;

class UpdateEndToEnd : public ClientTest {
 protected:
  void TearDown() override {
    for (const char* name : {"NVUpdata", "NVWMClient"})
      for (int pid : platform::ProcFindAll(FDir + name)) ::kill(pid, SIGKILL);
    ClientTest::TearDown();
  }
  std::string Log(const std::string& aPrefix) {
    std::string all;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(FDir + "log", ec))
      if (e.path().filename().string().rfind(aPrefix, 0) == 0) all += test::ReadText(e.path().string());
    return all;
  }
  static int Count(const std::string& aText, const std::string& aPart) {
    int n = 0;
    for (size_t at = aText.find(aPart); at != std::string::npos; at = aText.find(aPart, at + 1)) ++n;
    return n;
  }
  // Waits until aDone holds (checked every 100 ms); false after aSeconds.
  template <typename F>
  bool WaitFor(F aDone, int aSeconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(aSeconds);
    while (std::chrono::steady_clock::now() < until) {
      if (aDone()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return aDone();
  }
};

TEST_F(UpdateEndToEnd, TheClientIsUpdatedAndStartedAgain) {
  WriteConfig({});
  if (HasFatalFailure()) return;
  const std::string client = FDir + "NVWMClient";
  fs::copy_file(std::string(NV_TEST_BIN_DIR) + "/NVWMClient", client);
  fs::copy_file(std::string(NV_TEST_BIN_DIR) + "/NVUpdata", FDir + "NVUpdata");
  test::WriteText(FDir + "NVUpdata.ini", "[Options]\nIsDebug=1\nAutoUpGrade=2\n");
  // The installed client is older than the published build; the new build is the same program with
  // a few more bytes, so its MD5 tells which one runs.
  const struct timespec old[2] = {{1577836800, 0}, {1577836800, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, client.c_str(), old, 0), 0);
  const std::string build = FDir + "new-build";
  test::WriteText(build, test::ReadText(client) + std::string("\0nvwm build 2", 13));
  json published;
  std::string err;
  ASSERT_TRUE(FSim->Context().Update.Publish(
      json{
          {"files", json::array({json{{"path", build}, {"target", ".\\NVWMClient"}, {"time", "2031-01-01 00:00:00"}}})},
          {"close", json::array({"NVWMClient"})},
          {"run", json::array({"NVWMClient"})}},
      published, err))
      << err;
  fs::remove(build);
  const std::string newMd5 = published["files"][0]["md5"];

  platform::TRunUser user{::geteuid(), ::getegid()};
  fs::create_directories(FDir + "run");
  if (::geteuid() == 0) {
    user = platform::TRunUser{65534, 65534};
    for (const auto& e : fs::recursive_directory_iterator(FDir))
      ASSERT_EQ(::lchown(e.path().c_str(), user.Uid, user.Gid), 0) << e.path();
    ASSERT_EQ(::chown(FDir.c_str(), user.Uid, user.Gid), 0);
  }
  test::TScopedEnv appDir("NV_APPDIR", FDir), runtime("XDG_RUNTIME_DIR", FDir + "run");
  platform::TSpawnOptions options;
  options.Detached = true;
  options.Hidden = true;
  options.WorkDir = FDir;
  int pid = 0;
  ASSERT_TRUE(platform::StartProcessAs({client, "--headless"}, options, user, pid, err)) << err;

  // The updater ends the client, installs and starts it again.
  ASSERT_TRUE(WaitFor([&] { return Log("NVUpdate").find("恭喜，版本升级成功！") != std::string::npos; }, 90))
      << Log("NVUpdate") << "\n---\n"
      << Log("NVWM");
  ASSERT_TRUE(WaitFor([&] { return Count(Log("NVWM"), "启动NVWMClient...") >= 2; }, 30)) << Log("NVWM");
  // The new client starts the updater again: it finds nothing to do (or, while the first one is
  // still ending, it sees that one running and ends at once).
  ASSERT_TRUE(WaitFor([&] { return platform::ProcFind(FDir + "NVUpdata") == 0; }, 30));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(WaitFor([&] { return platform::ProcFind(FDir + "NVUpdata") == 0; }, 30));
  const std::string updaterLog = Log("NVUpdate");
  EXPECT_NE(updaterLog.find("[升级前关闭]文件：" + client + " -> 成功"), std::string::npos) << updaterLog;
  EXPECT_NE(updaterLog.find("[升级后打开]ProcCreate文件：" + client + " -> 成功"), std::string::npos);
  EXPECT_EQ(Count(updaterLog, "恭喜，版本升级成功！"), 1);
  const int runs = Count(updaterLog, "**********************升级程序开始");
  EXPECT_EQ(Count(updaterLog, "**********************升级程序结束"), runs);
  EXPECT_EQ(Count(updaterLog, "未检测到新版本."), runs - 1) << updaterLog;

  const std::string clientLog = Log("NVWM");
  EXPECT_NE(clientLog.find("收到退出信号(15)"), std::string::npos) << clientLog;
  EXPECT_NE(clientLog.find("退出NVWMClientOK."), std::string::npos);

  // The new build runs, as the user and with the arguments of the one it replaced.
  std::vector<platform::TProcSnapshot> running;
  ASSERT_TRUE(WaitFor([&] { return (running = platform::ProcSnapshots(client)).size() == 1; }, 10));
  EXPECT_EQ(running[0].Argv, (std::vector<std::string>{client, "--headless"}));
  EXPECT_EQ(running[0].Uid, user.Uid);
  EXPECT_EQ(TnvLib::GetMd5(test::ReadText("/proc/" + std::to_string(running[0].Pid) + "/exe")), newMd5);
  EXPECT_EQ(TnvLib::GetMd5(test::ReadText(client)), newMd5);
  struct stat st {};
  ASSERT_EQ(::stat(client.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(st.st_uid, user.Uid);
}

}  // namespace
}  // namespace nv::test
