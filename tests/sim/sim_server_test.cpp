// The o2o-sim over HTTP: admin API, service endpoint, faults, pages, generator, state file,
// loopback rule and the program's --help.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "sim/sim_server.h"
#include "sim/sim_service.h"

namespace nv::sim {
namespace {

namespace fs = std::filesystem;

// Each test gets its own simulator on a port the system picks and an HTTP client aimed at its base
// URL. TearDown stops whichever server FSim holds at the end.
class SimServer : public ::testing::Test {
 protected:
  void SetUp() override { StartSim(TSimOptions{}); }
  void TearDown() override { FSim->Stop(); }

  // Forces port 0 whatever the options say, then replaces both server and client, so a test can
  // restart the sim with new options. The ASSERT returns only from this helper.
  void StartSim(TSimOptions o) {
    o.Port = 0;
    FSim = std::make_unique<TSimServer>(o);
    std::string erro;
    ASSERT_TRUE(FSim->Start(erro)) << erro;
    FCli = std::make_unique<httplib::Client>(FSim->BaseUrl());
  }
  // Sends a JSON body and checks the status. The body is parsed as JSON, which throws if the sim
  // answered with anything else. With no response at all, the helper returns a null value.
  json Post(const std::string& aPath, const json& aBody, int aStatus = 200) {
    auto res = FCli->Post(aPath.c_str(), aBody.dump(), "application/json");
    EXPECT_TRUE(res);
    if (!res) return json();
    EXPECT_EQ(res->status, aStatus) << aPath << " " << res->body;
    return json::parse(res->body);
  }
  json Get(const std::string& aPath, int aStatus = 200) {
    auto res = FCli->Get(aPath.c_str());
    EXPECT_TRUE(res);
    if (!res) return json();
    EXPECT_EQ(res->status, aStatus) << aPath;
    return json::parse(res->body);
  }
  // One service request; returns the HTTP result.
  httplib::Result Service(const std::string& aAction, const json& aParam) {
    // The service endpoint takes a form: the JSON text Base64-encoded under "json", the action
    // name, and empty md5 and key fields.
    httplib::Params p{{"json", SimBase64Encode(aParam.dump())}, {"action", aAction}, {"md5", ""}, {"key", ""}};
    return FCli->Post("/NvService.ashx", p);
  }
  // Creates one account whose branch 0001 is bound on platforms 1 and 2, giving the ePoiId
  // 100000_0001 that the tests use.
  void Seed() {
    ASSERT_TRUE(Post("/sim/accounts", json{{"wmid", "100000"}, {"password", "123456"}, {"verid", 2}})["ok"]);
    ASSERT_TRUE(Post("/sim/shops", json{{"wmid", "100000"}, {"platId", 1}, {"branch_no", "0001"}})["ok"]);
    ASSERT_TRUE(Post("/sim/shops", json{{"wmid", "100000"}, {"platId", 2}, {"branch_no", "0001"}})["ok"]);
  }
  std::string NewOrder(int aStatus = 2) {
    json r = Post("/sim/orders", json{{"ePoiId", "100000_0001"}, {"status", aStatus}});
    return r["order"]["orderId"];
  }

  std::unique_ptr<TSimServer> FSim;
  std::unique_ptr<httplib::Client> FCli;
};

TEST_F(SimServer, AdminApiCreatesAndReadsEverything) {
  EXPECT_EQ(Get("/sim/health")["service"], "o2o-sim");
  Seed();
  json accounts = Get("/sim/accounts")["accounts"];
  ASSERT_EQ(accounts.size(), 1u);
  // The account list leaves out the password field.
  EXPECT_FALSE(accounts[0].contains("password"));  // the password stays inside
  EXPECT_EQ(Get("/sim/shops?wmid=100000")["shops"].size(), 2u);

  std::string id = NewOrder();
  json one = Get("/sim/orders/" + id);
  EXPECT_EQ(one["order"]["status"], 2);
  EXPECT_TRUE(one["refund"].is_null());
  json moved = Post("/sim/orders/" + id + "/event", json{{"event", "rider_accept"}});
  EXPECT_EQ(moved["order"]["logisticsStatus"], "10");
  json refund = Post("/sim/refunds", json{{"orderId", id}, {"reason", "少送了"}});
  EXPECT_EQ(refund["refund"]["reason"], "少送了");
  // The pending refund marks the order with refundType 1, so this filter finds exactly that order.
  EXPECT_EQ(Get("/sim/orders?ePoiId=100000_0001&refundType=1")["orders"].size(), 1u);

  // A second refund request on the same order is a conflict, 409.
  EXPECT_EQ(Post("/sim/orders/" + id + "/event", json{{"event", "refund_request"}}, 409)["error"], "订单已有退款申请");
  EXPECT_EQ(Get("/sim/orders/999", 404)["ok"], false);
  // An ePoiId that names no shop is refused with 400, and so is a body that is not JSON.
  EXPECT_EQ(Post("/sim/orders", json{{"ePoiId", "1_1"}}, 400)["ok"], false);
  auto bad = FCli->Post("/sim/orders", "not json", "application/json");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);

  // Preloads 150 orders of 4 lines each; together with the order made earlier, the health count is
  // 151.
  json pre = Post("/sim/preload", json{{"ePoiId", "100000_0001"}, {"orders", 150}, {"lines", 4}});
  EXPECT_EQ(pre["created"], 150);
  EXPECT_EQ(Get("/sim/orders/" + pre["last_order"].get<std::string>())["order"]["posOrderDetailList"].size(), 4u);
  EXPECT_EQ(Get("/sim/health")["orders"], 151);

  EXPECT_TRUE(Post("/sim/reset", json::object())["ok"]);
  EXPECT_EQ(Get("/sim/health")["orders"], 0);
  EXPECT_EQ(Get("/sim/accounts")["accounts"].size(), 0u);
}

TEST_F(SimServer, ServiceAnswersAndRecordsEveryAction) {
  Seed();
  std::string a = NewOrder(), b = NewOrder();
  auto res = Service("orderconfirm", json{{"takeawayType", "1"}, {"ePoiId", "100000_0001"}, {"orderId", a}});
  ASSERT_TRUE(res);
  // A successful action answers with exactly this text: keys in this order and oResult null.
  EXPECT_EQ(res->body, R"({"bResult":true,"errMsg":"","oResult":null,"sErrCode":""})");
  Service("ordercancel",
          json{{"takeawayType", "1"}, {"ePoiId", "100000_0001"}, {"orderId", b}, {"reason", "r"}, {"reasonCode", "1"}});
  Service("orderconfirm", json{{"takeawayType", "1"}, {"ePoiId", "100000_0001"}, {"orderId", b}});

  json confirms = Get("/sim/actions?action=orderconfirm")["actions"];
  ASSERT_EQ(confirms.size(), 2u);
  EXPECT_TRUE(confirms[0]["ok"]);
  // b was cancelled just before, so the second confirmation is recorded, but with ok false.
  EXPECT_FALSE(confirms[1]["ok"]);  // b was cancelled
  json forB = Get("/sim/actions?orderId=" + b)["actions"];
  ASSERT_EQ(forB.size(), 2u);
  EXPECT_EQ(forB[0]["action"], "ordercancel");
  // Records for one order come in call order and keep the decoded request JSON.
  EXPECT_EQ(forB[0]["json"]["reason"], "r");

  res = Service("nosuchaction", json::object());
  EXPECT_EQ(json::parse(res->body)["errMsg"], "不支持的接口：nosuchaction");
  // "%%%" is not Base64, so the request fails before any action runs.
  httplib::Params p{{"json", "%%%"}, {"action", "orderconfirm"}};
  res = FCli->Post("/NvService.ashx", p);
  EXPECT_EQ(json::parse(res->body)["errMsg"], "参数格式错误");
  res = Service("getorderinfobychg", json{{"takeawayType", "0"}, {"ePoiId", "100000_0001"}, {"changeValue", "x"}});
  EXPECT_EQ(json::parse(res->body)["errMsg"], "changeValue参数错误");
  // Both orders changed after change number 1, so both come back even though the cursor was given
  // as a string.
  res = Service("getorderinfobychg", json{{"takeawayType", "0"}, {"ePoiId", "100000_0001"}, {"changeValue", "1"}});
  json pull = json::parse(res->body);
  EXPECT_EQ(pull["oResult"].size(), 2u);  // a number in a string is accepted too
  EXPECT_EQ(Post("/sim/actions/clear", json::object())["ok"], true);
  EXPECT_EQ(Get("/sim/actions")["actions"].size(), 0u);
}

TEST_F(SimServer, FaultsSpoilAnswersButNeverHalfApplyActions) {
  Seed();
  struct Case {
    json faults;
    bool transportOk;   // an HTTP answer with a complete body arrived
    int status;         // HTTP status when it did
    bool applied;       // the confirmation reached the order
    std::string fault;  // recorded fault name
  };
  // Each share is 1.0, so the fault fires on every request. With cut the client gets no complete
  // answer, yet the order is confirmed. The other spoiling faults leave the action unapplied. Slow
  // only delays the answer and is not recorded as a fault.
  const std::vector<Case> cases = {
      {json{{"http_error", 1.0}}, true, 500, false, "http_error"},
      {json{{"not_json", 1.0}}, true, 200, false, "not_json"},
      {json{{"bresult_false", 1.0}}, true, 200, false, "bresult_false"},
      {json{{"cut", 1.0}}, false, 0, true, "cut"},
      {json{{"slow", 1.0}, {"slow_ms", 50}}, true, 200, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.faults.dump());
    std::string id = NewOrder();
    // Setting faults without a seed reports seed 1.
    EXPECT_EQ(Post("/sim/faults", c.faults)["faults"]["seed"], 1);
    auto res = Service("orderconfirm", json{{"takeawayType", "1"}, {"ePoiId", "100000_0001"}, {"orderId", id}});
    EXPECT_EQ(static_cast<bool>(res), c.transportOk);
    if (res) {
      EXPECT_EQ(res->status, c.status);
      if (c.fault == "not_json") {
        EXPECT_TRUE(json::parse(res->body, nullptr, false).is_discarded());
      }
      if (c.fault == "bresult_false") {
        EXPECT_EQ(json::parse(res->body)["bResult"], false);
      }
    }
    // This clears the faults through the admin API while they are still set, which is why that API
    // must stay unaffected.
    Post("/sim/faults", json::object());  // the admin API itself is never spoilt
    // Status 4 is the confirmed order; 2 is the untouched new one.
    EXPECT_EQ(Get("/sim/orders/" + id)["order"]["status"], c.applied ? 4 : 2);
    json acts = Get("/sim/actions?orderId=" + id)["actions"];
    ASSERT_EQ(acts.size(), 1u);
    // Each request leaves exactly one action record, holding the fault drawn and whether the
    // action was applied.
    EXPECT_EQ(acts[0]["fault"], c.fault);
    EXPECT_EQ(acts[0]["applied"], c.applied);
  }
  EXPECT_EQ(Post("/sim/faults", json{{"cut", 2}}, 400)["error"], "cut 必须是0到1之间的数");
}

TEST_F(SimServer, PagesShowTheBindingAndNeverTheSignKey) {
  Seed();
  // The sign key must never be echoed. The shop name, which URL-decodes to "<b>店", must appear
  // HTML-escaped.
  auto res = FCli->Get(
      "/MeiTuanStoremap.aspx?developerId=100100&businessId=2&ePoiId=100000_0002&signKey="
      "TOPSECRETKEY0001&ePoiName=%3Cb%3E%E5%BA%97");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body.find("TOPSECRETKEY0001"), std::string::npos);
  EXPECT_NE(res->body.find("&lt;b&gt;店"), std::string::npos);
  EXPECT_EQ(res->body.find("<b>店"), std::string::npos);

  // Posting the form binds a third shop. Releasing it removes it again, and a second release finds
  // nothing and returns 404.
  res = FCli->Post("/MeiTuanStoremap.aspx", httplib::Params{{"ePoiId", "100000_0002"}, {"ePoiName", "二号店"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  json shops = Get("/sim/shops?wmid=100000")["shops"];
  EXPECT_EQ(shops.size(), 3u);
  res = FCli->Post("/MeiTuanReleasebinding.aspx", httplib::Params{{"ePoiId", "100000_0002"}});
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(Get("/sim/shops?wmid=100000")["shops"].size(), 2u);
  res = FCli->Post("/MeiTuanReleasebinding.aspx", httplib::Params{{"ePoiId", "100000_0002"}});
  EXPECT_EQ(res->status, 404);
  // This page echoes the developerId it was given.
  res = FCli->Get("/ziruzhu?developerId=100100");
  EXPECT_EQ(res->status, 200);
  EXPECT_NE(res->body.find("100100"), std::string::npos);
}

TEST_F(SimServer, KitchenPrintServiceIsServedToo) {
  // A request with a wrong key reaches the print service and is refused there.
  auto res = FCli->Post(("/Printer/3&" + SimMd5Hex("abc") + "&wrongkey").c_str(), "abc", "text/plain");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
  EXPECT_NE(res->body.find("请求密钥不符"), std::string::npos) << res->body;
  EXPECT_EQ(Get("/sim/printer/requests")["requests"].size(), 0u);
}

TEST_F(SimServer, GeneratorMakesOrdersUntilStopped) {
  Seed();
  // 6000 per minute is 100 per second, so three orders should appear well within the polling
  // window.
  json set = Post("/sim/generator", json{{"orders_per_minute", 6000}, {"ePoiId", "100000_0001"}});
  EXPECT_EQ(set["orders_per_minute"], 6000.0);
  // Wait for output, not for a time: at most 20 s for three orders.
  int64_t made = 0;
  // Polls up to 200 times, 100 ms apart, and stops as soon as three orders exist.
  for (int i = 0; i < 200 && made < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    made = Get("/sim/generator")["generated"];
  }
  EXPECT_GE(made, 3);
  // A rate of 0 stops the generator.
  Post("/sim/generator", json{{"orders_per_minute", 0}});
  int64_t orders = Get("/sim/health")["orders"];
  EXPECT_GE(orders, 3);
  // An unknown shop is refused, and so is a negative rate.
  EXPECT_EQ(Post("/sim/generator", json{{"orders_per_minute", 5}, {"ePoiId", "9_9"}}, 400)["error"], "门店不存在：9_9");
  EXPECT_EQ(Post("/sim/generator", json{{"orders_per_minute", -1}}, 400)["ok"], false);
}

TEST_F(SimServer, StateFileCarriesOverARestart) {
  // The process id in the name keeps test runs that overlap from sharing one state file.
  fs::path file = fs::temp_directory_path() / ("o2o_sim_state_" + std::to_string(::getpid()) + ".json");
  fs::remove(file);
  FSim->Stop();
  TSimOptions o;
  o.StateFile = file.string();
  // Demo data creates the account and shop that the orders below use.
  o.Demo = true;
  StartSim(o);
  std::string id = Post("/sim/orders", json{{"ePoiId", "100000_0001"}, {"takeaway_type", "2"}})["order"]["orderId"];
  int64_t change = Get("/sim/orders/" + id)["order"]["change_value"];
  FSim->Stop();
  ASSERT_TRUE(fs::exists(file));

  StartSim(o);
  // On the second start the state file already holds the demo account, and it is not added again.
  EXPECT_EQ(Get("/sim/health")["accounts"], 1);  // the demo data is not added twice
  EXPECT_EQ(Get("/sim/orders/" + id)["order"]["takeaway_type"], "2");
  json next = Post("/sim/orders", json{{"ePoiId", "100000_0001"}});
  // The account's change counter resumes from the saved value, one past the last order's number.
  EXPECT_EQ(next["order"]["change_value"], change + 1);
  FSim->Stop();
  fs::remove(file);

  // A broken state file stops the start with a message.
  { std::ofstream(file) << "{broken"; }
  // Start fails on an unreadable state file and names the file in its message.
  TSimServer broken(o);
  std::string erro;
  EXPECT_FALSE(broken.Start(erro));
  EXPECT_NE(erro.find(file.string()), std::string::npos) << erro;
  fs::remove(file);
  // Leaves a running server in FSim for TearDown to stop.
  StartSim(TSimOptions{});
}

TEST(SimServerRules, LoopbackOnlyUnlessAllowed) {
  EXPECT_TRUE(TSimServer::IsLoopbackHost("127.0.0.1"));
  EXPECT_TRUE(TSimServer::IsLoopbackHost("127.5.0.1"));
  EXPECT_TRUE(TSimServer::IsLoopbackHost("::1"));
  EXPECT_TRUE(TSimServer::IsLoopbackHost("localhost"));
  EXPECT_FALSE(TSimServer::IsLoopbackHost("0.0.0.0"));
  EXPECT_FALSE(TSimServer::IsLoopbackHost("192.168.1.5"));
  TSimOptions o;
  o.Port = 0;
  o.Bind = "0.0.0.0";
  TSimServer refused(o);
  std::string erro;
  // Binding to all interfaces is refused unless AllowRemote is set, and the message names the
  // option.
  EXPECT_FALSE(refused.Start(erro));
  EXPECT_NE(erro.find("--allow-remote"), std::string::npos);
  o.AllowRemote = true;
  TSimServer allowed(o);
  EXPECT_TRUE(allowed.Start(erro)) << erro;
  allowed.Stop();
}

// Runs the built program with --help in a child process and collects its standard output through a
// pipe until the child closes it.
TEST(SimProgram, HelpDocumentsOptionsAndAdminApi) {
  std::string exe = std::string(NV_TEST_BIN_DIR) + "/o2o-sim";
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child's standard output goes into the pipe; standard error is left alone.
    dup2(fds[1], 1);
    close(fds[0]);
    execl(exe.c_str(), exe.c_str(), "--help", static_cast<char*>(nullptr));
    // Reached only if exec failed. _exit keeps the forked copy from running the test framework's
    // exit handlers.
    _exit(127);
  }
  // The parent must close its write end, or read would never see end of file.
  close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, n);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Each option and each admin path must appear somewhere in the help text.
  for (const char* word : {"--port", "--bind", "--allow-remote", "--state", "--orders-per-minute", "--seed",
                           "/sim/faults", "/sim/orders/<id>/event", "/sim/preload", "/sim/actions"})
    EXPECT_NE(out.find(word), std::string::npos) << word;
}

}  // namespace
}  // namespace nv::sim
