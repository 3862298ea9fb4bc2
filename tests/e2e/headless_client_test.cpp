// The program itself: NVWMClient --headless started as a child process against the in-process
// o2o-sim, serving an order with its own threads, refusing a second instance, and ending on SIGTERM
// with its exit lines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "foundation/secret_box.h"
#include "pos/pos_link.h"
#include "tests/support/client_fixture.h"

extern char** environ;

namespace nv::test {
namespace {

namespace fs = std::filesystem;

class HeadlessClient : public ClientTest {
 protected:
  void TearDown() override {
    for (int pid : FChildren) {
      ::kill(pid, SIGKILL);
      int status = 0;
      ::waitpid(pid, &status, 0);
    }
    ClientTest::TearDown();
  }

  // Starts the program with this test's program folder and a lock folder of its own (so instances
  // of other test runs on the machine do not count as "already running"). No shell is involved.
  int Spawn(const std::string& aOutName, std::vector<std::string> aArgs = {"--headless"}) {
    const std::string bin = std::string(NV_TEST_BIN_DIR) + "/NVWMClient";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string v = *e;
      if (v.rfind("NV_APPDIR=", 0) == 0 || v.rfind("XDG_RUNTIME_DIR=", 0) == 0) continue;
      env.push_back(v);
    }
    fs::create_directories(FDir + "run");
    env.push_back("NV_APPDIR=" + FDir);
    env.push_back("XDG_RUNTIME_DIR=" + FDir + "run");
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string arg0 = bin;
    std::vector<char*> argv{arg0.data()};
    for (auto& a : aArgs) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = FDir + aOutName;
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, bin.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0) << "cannot start " << bin;
    if (rc == 0) FChildren.push_back(pid);
    return rc == 0 ? pid : -1;
  }

  // The exit code of a child; -1 when it did not end by itself before the limit.
  int WaitExit(int aPid, std::chrono::seconds aLimit) {
    const auto until = std::chrono::steady_clock::now() + aLimit;
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      const pid_t r = ::waitpid(aPid, &status, WNOHANG);
      if (r == aPid) {
        std::erase(FChildren, aPid);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }

  // Every line of the program's log files.
  std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& f : fs::directory_iterator(FDir + "log", ec)) files.push_back(f.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      std::ifstream in(f);
      for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
      }
    }
    return lines;
  }
  int LogCount(const std::string& aPart) {
    int n = 0;
    for (const auto& l : LogLines()) n += l.find(aPart) != std::string::npos ? 1 : 0;
    return n;
  }
  bool WaitFor(const std::function<bool()>& aCheck, std::chrono::seconds aLimit) {
    const auto until = std::chrono::steady_clock::now() + aLimit;
    while (std::chrono::steady_clock::now() < until) {
      if (aCheck()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return aCheck();
  }

  // A value read from the program's store after it ended.
  std::string StoreValue(const std::string& aSql) {
    sqlite3* db = nullptr;
    std::string out = "<none>";
    if (sqlite3_open_v2((FDir + "data/o2o.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db, aSql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(st, 0);
        out = t ? reinterpret_cast<const char*>(t) : "";
      }
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
  }

  // The log lines without the service requests and answers, for a failure message.
  std::string LogText() {
    std::string out;
    for (const auto& l : LogLines())
      if (l.find("PlatSDK]") == std::string::npos) out += l + "\n";
    return out;
  }

  std::vector<int> FChildren;
};

TEST_F(HeadlessClient, ServesOrdersRefusesASecondInstanceAndEndsOnSigterm) {
  WriteConfig({});
  ASSERT_FALSE(HasFatalFailure());
  const std::string id = NewOrder(1, 2, {{"line_count", 2}});

  const int pid = Spawn("client1.out");
  ASSERT_GT(pid, 0);
  // The program's own threads pull the order, accept it and post it to the POS.
  ASSERT_TRUE(WaitFor([&] { return LogCount("自动接单成功:" + id) > 0; }, std::chrono::seconds(60)))
      << ::testing::PrintToString(LogLines());
  EXPECT_EQ(ActionCount("orderconfirm", id), 1);
  EXPECT_EQ(SimOrder(id).value("status", 0), 4);

  // A second start while it runs is refused at once, exit code 0.
  const int second = Spawn("client2.out");
  ASSERT_GT(second, 0);
  EXPECT_EQ(WaitExit(second, std::chrono::seconds(30)), 0);
  EXPECT_EQ(LogCount("启动NVWMClient失败，已运行了一个实例，不允许重复运行."), 1);
  EXPECT_EQ(LogCount("启动NVWMClient..."), 1) << "the refused instance writes no start lines";

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(WaitExit(pid, std::chrono::seconds(30)), 0);
  const auto lines = LogLines();
  ASSERT_GE(lines.size(), 2u);
  auto endsWith = [](const std::string& aLine, const std::string& aTail) {
    return aLine.size() >= aTail.size() && aLine.compare(aLine.size() - aTail.size(), aTail.size(), aTail) == 0;
  };
  EXPECT_EQ(LogCount("收到退出信号(15)，正在退出"), 1);
  EXPECT_TRUE(endsWith(lines[lines.size() - 2], "退出NVWMClientOK.")) << lines[lines.size() - 2];
  EXPECT_TRUE(endsWith(lines.back(), std::string(66, '-'))) << lines.back();

  // What the program stored.
  EXPECT_EQ(StoreValue("select status from o2o_t_order where orderId='" + id + "'"), "4");
  EXPECT_EQ(StoreValue("select count(*) from o2o_t_order_detail where orderId='" + id + "'"), "2");
  EXPECT_NE(StoreValue("select soft_order_no from o2o_t_order where orderId='" + id + "'"), "");
  // The saved password, written under the old built-in key, was sealed with this installation's key.
  EXPECT_TRUE(TSecretBox::IsSealed(TnvLib::IniOptRead("WMKEY", "")));
}

// A back-office box starts before its network: the client waits for the service with growing
// pauses, saying so each time, and serves once it answers. A refused account is not retried.
TEST_F(HeadlessClient, WaitsForAnUnreachableServiceButNotForARefusedAccount) {
  WriteConfig({});
  ASSERT_FALSE(HasFatalFailure());
  const int port = FSim->Port();
  FSim->Stop();
  FSim.reset();

  const int pid = Spawn("retry.out");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitFor([&] { return LogCount("[重试] 连接青禾外卖服务失败（第2次）") > 0; }, std::chrono::seconds(60)))
      << ::testing::PrintToString(LogLines());
  EXPECT_EQ(LogCount("1秒后重试"), 1);
  EXPECT_EQ(LogCount("2秒后重试"), 1);

  StartSim(port);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(WaitFor([&] { return LogCount("启动完成") > 0; }, std::chrono::seconds(60)))
      << ::testing::PrintToString(LogLines());
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(WaitExit(pid, std::chrono::seconds(30)), 0);

  // A wrong password is an answer that will not change: exit 2 at once, no retry.
  const int before = LogCount("[重试]");
  std::string sealed, err;
  ASSERT_TRUE(TSecretBox::Seal("wrong-password", sealed, err)) << err;
  TnvLib::IniOptWrite("WMKEY", sealed);
  const int refused = Spawn("refused.out");
  ASSERT_GT(refused, 0);
  EXPECT_EQ(WaitExit(refused, std::chrono::seconds(30)), 2);
  EXPECT_EQ(LogCount("[重试]"), before);
  EXPECT_GT(LogCount("登录失败："), 0);
}

// With the menu on, the running program keeps Eleme's menu in step with the shop's: the POS items
// copied by --copy-items go up at the start, and a price changed at the POS and copied again goes
// up at the next upload pass, in one menu upload. The sim's menu is read through its admin API.
TEST_F(HeadlessClient, APosPriceChangeReachesTheSimsMenuInOneUpload) {
  TClientSetup setup;
  setup.Menu = "1";
  setup.ExtraOption = "info_upload_time=0";  // an upload pass every second instead of every hour
  WriteConfig(setup);
  ASSERT_FALSE(HasFatalFailure());

  const int copy = Spawn("copy.out", {"--copy-items"});
  ASSERT_GT(copy, 0);
  ASSERT_EQ(WaitExit(copy, std::chrono::seconds(60)), 0) << LogText();
  ASSERT_EQ(LogCount("[商品] 拷贝线下商品30个"), 1) << LogText();

  httplib::Client admin("127.0.0.1", FSim->Port());
  // Eleme's dishes on the sim.
  auto elemeMenu = [&] {
    auto r = admin.Get("/sim/dishes?ePoiId=" + std::string(kEPoiId));
    json out = json::array();
    const json doc = r && r->status == 200 ? json::parse(r->body) : json::object();
    for (const auto& d : doc.value("dishes", json::array()))
      if (d["platId"] == 2) out.push_back(d);
    return out;
  };
  // Eleme's dish of a POS item code: {price, name}; price -1 when the menu does not list it.
  auto elemeDish = [&](const std::string& aCode) {
    std::pair<double, std::string> out{-1, ""};
    for (const auto& d : elemeMenu())
      if (d["eDishCode"] == aCode) out = {d["price"].get<double>(), d["dishName"]};
    return out;
  };
  auto elemeUploads = [&] {
    auto r = admin.Get("/sim/actions?action=uploaddishes");
    int n = 0;
    const json doc = r && r->status == 200 ? json::parse(r->body) : json::object();
    for (const auto& a : doc.value("actions", json::array())) {
      const json& t = a["json"]["takeawayType"];
      n += (t.is_string() ? t.get<std::string>() : t.dump()) == "2" ? 1 : 0;
    }
    return n;
  };

  const int pid = Spawn("menu.out");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitFor([&] { return elemeDish("1007").first == 22; }, std::chrono::seconds(60))) << LogText();
  EXPECT_EQ(elemeDish("1007").second, "红烧茄子");
  EXPECT_EQ(elemeMenu().size(), 30u);
  // Passes without a change send nothing.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  ASSERT_EQ(elemeUploads(), 1);

  // The POS raises the price; the operator copies the item again (what the item window does),
  // here through the store of the same program folder while the program runs.
  {
    ResetGConfig();
    TNVO2ODM dm;
    dm.SetPosLink(std::make_unique<TPosLink>());
    std::string err;
    ASSERT_TRUE(dm.DBInit(err)) << err;
    ASSERT_TRUE(
        dm.SqlExec(err, "update bi_item set sale_prc=26.5 where softid=1 and item_id=1007", dm.FDownSqliteConn()))
        << err;
    ASSERT_TRUE(dm.soft_copyitem("1", "0001", "1007", err)) << err;
  }
  ASSERT_TRUE(WaitFor([&] { return elemeDish("1007").first == 26.5; }, std::chrono::seconds(60))) << LogText();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_EQ(elemeUploads(), 2);
  EXPECT_EQ(elemeMenu().size(), 30u);  // the rest of the menu stays

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(WaitExit(pid, std::chrono::seconds(30)), 0);
  EXPECT_EQ(StoreValue("select item_price from o2o_t_item_info where wmid='0' and item_no='1007'"), "26.5");
}

}  // namespace
}  // namespace nv::test
