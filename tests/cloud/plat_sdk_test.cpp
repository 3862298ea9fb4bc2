// The service client against an in-process o2o-sim: login, shop actions, every order action's
// request JSON, the change-number pull, local checks, dishes, faults and logging.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "cloud/nv3_plat_sdk.h"
#include "cloud/nv_net.h"
#include "cloud/qyx_plat_sdk.h"
#include "foundation/logger.h"
#include "foundation/nv_const.h"
#include "foundation/nv_lib.h"
#include "platform/app_dir.h"
#include "records/syn_data.h"
#include "sim/sim_server.h"
#include "sim/sim_service.h"

#include <QImage>

#include "tests/support/temp_dir.h"

namespace nv {
namespace {

using sim::json;
namespace fs = std::filesystem;

// Fixture that runs a simulated service in-process and points a TNV3PlatSDK at it. SetUp seeds
// account 100000 and one shop for each of platforms 1 and 2. The helpers below read and change the
// sim's state. Each helper holds State().Mutex for the whole access, so test-side edits never
// overlap the sim's own handling of a request.
class PlatSdk : public ::testing::Test {
 protected:
  // The order of these steps matters. GConfig is reset and set before any client exists. The sim
  // must be started before BaseUrl() is read. GSyn must point at FSyn before SetShop writes
  // through it. Because this function returns void, a failed ASSERT here only returns from SetUp.
  void SetUp() override {
    ResetGConfig();
    // Engine 1 and synchronous requests are the baseline. SpoiltAnswersBecomeReadableFailures
    // switches to engine 2 and expects a different error text.
    GConfig.HTTPUseContrlType = 1;
    GConfig.HTTPIsSyncRequest = 1;
    sim::TSimOptions o;
    // Port 0 lets the sim take any free port. Every URL is built later from BaseUrl(), so no test
    // depends on a fixed number.
    o.Port = 0;
    FSim = std::make_unique<sim::TSimServer>(o);
    std::string erro;
    ASSERT_TRUE(FSim->Start(erro)) << erro;
    // The account is password 123456, verid 2, softid "0", status 1. LoginBranches shows that
    // verid 2 with status 1 logs in successfully.
    PutAccount("100000", "123456", 2, "0", 1);
    // Both shops share the wmid and branch 0001, so a request for ePoiId 100000_0001 can reach
    // either platform. The tokens differ per platform so the log test can search for each one
    // separately.
    for (int plat : {1, 2}) {
      sim::TSimShop s;
      s.wmid = "100000";
      s.platId = plat;
      s.branch_no = "0001";
      s.ePoiName = "青禾示范店";
      s.appAuthToken = "secret-token-" + std::to_string(plat);
      std::lock_guard<std::mutex> l(State().Mutex);
      ASSERT_TRUE(State().PutShop(s).ok);
    }
    // FSyn owns the record and GSyn is only a raw global pointer to it. TearDown clears GSyn
    // before FSyn is freed, so the global never points at freed memory.
    FSyn = std::make_unique<TSynData>();
    GSyn = FSyn.get();
    Cfg = TServiceConfig::Defaults();
    Cfg.ServiceUrl = FSim->BaseUrl() + "/NvService.ashx";
    Sdk = std::make_unique<TNV3PlatSDK>(Cfg);
    SetShop("100000", "0001");
  }
  // Teardown runs in reverse order of setup. The pump hook is cleared first because some tests
  // install a lambda that captures a local atomic, and that atomic is gone after the test body.
  // The SDK is dropped before GSyn, and the sim is stopped before GConfig is reset for the next
  // test.
  void TearDown() override {
    TNvNet::SetPumpHook(nullptr);
    Sdk.reset();
    GSyn = nullptr;
    FSyn.reset();
    FSim->Stop();
    ResetGConfig();
  }

  sim::TSimState& State() { return FSim->State(); }
  // These setters supply the wmid, branch, branch name and POS number that the SDK puts into every
  // request. The raw bodies below show wmid and branch joined as ePoiId "100000_0001".
  void SetShop(const std::string& aWmId, const std::string& aBranch) {
    GSyn->SetWmId(aWmId);
    GSyn->SetBranchNo(aBranch);
    GSyn->SetBranchName("青禾示范店");
    GSyn->SetPosNo("01");
    GSyn->SetSoftId("0");
  }
  // LoginBranches calls this again for the same wmid in every case. So PutAccount must accept a
  // wmid that already exists, or the ASSERT stops the test.
  void PutAccount(const std::string& aWmid, const std::string& aPw, int aVerid, const std::string& aSoftid,
                  int aStatus) {
    sim::TSimAccount a;
    a.wmid = aWmid;
    a.password = aPw;
    a.verid = aVerid;
    a.softid = aSoftid;
    a.status = aStatus;
    std::lock_guard<std::mutex> l(State().Mutex);
    ASSERT_TRUE(State().PutAccount(a).ok);
  }
  // Returns a copy taken under the lock. The wmid must already exist, because FindAccount's result
  // is dereferenced as it is.
  sim::TSimAccount Account(const std::string& aWmid) {
    std::lock_guard<std::mutex> l(State().Mutex);
    return *State().FindAccount(aWmid);
  }
  // The callback edits the stored account in place while the lock is held. This is how tests
  // switch sim behaviours such as token expiry or dish upload errors.
  void ChangeAccount(const std::string& aWmid, const std::function<void(sim::TSimAccount&)>& aChange) {
    std::lock_guard<std::mutex> l(State().Mutex);
    aChange(*State().FindAccount(aWmid));
  }
  // The ePoiId, takeaway_type and status written here override any keys of the same name in
  // aExtra. The platform is sent as text, for example "2". The check uses EXPECT rather than
  // ASSERT, so a failed creation still returns, and it returns "" when the answer has no orderId.
  std::string NewOrder(int aPlat = 1, int aStatus = 2, json aExtra = json::object()) {
    aExtra["ePoiId"] = "100000_0001";
    aExtra["takeaway_type"] = std::to_string(aPlat);
    aExtra["status"] = aStatus;
    json out;
    std::lock_guard<std::mutex> l(State().Mutex);
    auto r = State().CreateOrder(aExtra, out);
    EXPECT_TRUE(r.ok) << r.msg;
    return out.value("orderId", "");
  }
  // Returns a copy of the order's JSON data, such as status, isCompleted and refundType. The id
  // must exist.
  json Order(const std::string& aId) {
    std::lock_guard<std::mutex> l(State().Mutex);
    return State().FindOrder(aId)->data;
  }
  // Applies a sim-side event directly, such as "refund_request" with {"full": true}, without going
  // through the SDK.
  void Event(const std::string& aId, const std::string& aEvent, json aArgs = json::object()) {
    std::lock_guard<std::mutex> l(State().Mutex);
    auto r = State().ApplyEvent(aId, aEvent, aArgs);
    ASSERT_TRUE(r.ok) << r.msg;
  }
  // Empty filters return every recorded request. Each entry has "raw", the body text exactly as
  // sent, and "json", the parsed body. Tests compare the raw text to check field order and
  // escaping.
  json Actions(const std::string& aAction = "", const std::string& aOrderId = "") {
    std::lock_guard<std::mutex> l(State().Mutex);
    return State().Actions(aAction, aOrderId);
  }
  // Takes an object of fault names mapped to values such as 1.0. Passing an empty object clears
  // all faults, and every test that sets faults does this before its next step.
  void SetFaults(const json& aFaults) {
    std::lock_guard<std::mutex> l(State().Mutex);
    std::string erro;
    ASSERT_TRUE(FSim->Context().Faults.Set(aFaults, erro)) << erro;
  }

  std::unique_ptr<sim::TSimServer> FSim;
  std::unique_ptr<TSynData> FSyn;
  // A copy of the defaults with ServiceUrl pointed at the sim. Tests copy it again to change one
  // setting for a single client.
  TServiceConfig Cfg;
  std::unique_ptr<TNV3PlatSDK> Sdk;
};

// --- login ---

TEST_F(PlatSdk, LoginBranches) {
  // Each row holds the account stored in the sim, what the operator typed, and the expected
  // outcome. softverid and gsoftid are checked only on success, and erro only on failure.
  struct Case {
    const char* name;
    std::string account, password;  // what the operator typed
    int verid;                      // the account in the sim
    std::string softid;
    int status;
    bool ok;
    std::string erro;  // expected message (when not ok)
    int softverid;     // expected GConfig values (when ok)
    std::string gsoftid;
    bool sent;  // a request reached the sim
  };
  // Expected error text shared by the two verid 1 cases whose softid is "0" or empty.
  const std::string enterprise = "账号产品类型为“线上产品”，企业Id不能为空，请在外卖平台录入企业Id";
  const std::vector<Case> cases = {
      {"empty account", "  ", "123456", 2, "0", 1, false, "账号不能为空", 0, "", false},
      {"empty password", "200001", "", 2, "0", 1, false, "密码不能为空", 0, "", false},
      {"wrong password", "200001", "654321", 2, "0", 1, false, "账号或密码错误", 0, "", true},
      {"unknown account", "299999", "123456", 2, "0", 1, false, "账号不存在", 0, "", true},
      {"suspended", "200001", "123456", 2, "0", 3, false, "账号暂停使用", 0, "", true},
      {"status 0", "200001", "123456", 2, "0", 0, false, "账号暂停使用", 0, "", true},
      {"offline product", "200001", "123456", 2, "E7", 1, true, "", 2, "0", true},
      {"verid 0, no softid", "200001", "123456", 0, "", 2, true, "", 2, "0", true},
      {"verid 0 with softid", "200001", "123456", 0, "E7", 1, true, "", 1, "E7", true},
      {"cloud product", "200001", "123456", 1, " E8 ", 1, true, "", 1, "E8", true},
      {"cloud product without enterprise", "200001", "123456", 1, "0", 1, false, enterprise, 0, "", true},
      {"cloud product, empty enterprise", "200001", "123456", 1, "", 1, false, enterprise, 0, "", true},
  };
  // Each case stores a fresh account 200001 and builds a new TQYXPlatSDK, so no authorised state
  // carries over. Verification actions pile up across cases, so "before" makes the count relative.
  // For example, "empty account" sends "  ", which is refused locally, so the count difference is
  // 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PutAccount("200001", "123456", c.verid, c.softid, c.status);
    TQYXPlatSDK qyx(Cfg);  // clears account, password and the authorised flag
    GSyn->SetWmId(c.account);
    GSyn->SetWmKey(c.password);
    size_t before = Actions("verification").size();
    std::string erro;
    EXPECT_EQ(qyx.QYXCheck(erro), c.ok);
    EXPECT_EQ(GConfig.QYXAuthorized, c.ok);
    EXPECT_EQ(Actions("verification").size() - before, c.sent ? 1u : 0u);
    if (c.ok) {
      // Successful cases show how the answer maps to GConfig. verid 1 with " E8 " gives softverid
      // 1 and softid "E8", trimmed. verid 2 with "E7" gives softverid 2 and softid "0". verid 0
      // with "E7" gives softverid 1 and softid "E7".
      EXPECT_EQ(GConfig.softverid, c.softverid);
      EXPECT_EQ(GConfig.softid, c.gsoftid);
    } else {
      EXPECT_EQ(erro, c.erro);
    }
  }
}

// Login must send exactly one verification request and must not use the sync wrapper, even on the
// thread marked as main.
TEST_F(PlatSdk, LoginSendsAccountAndDigestOnceWithoutTheSyncWrapper) {
  TQYXPlatSDK qyx(Cfg);
  EXPECT_EQ(TQYXPlatSDK::Current(), &qyx);
  GSyn->SetWmId("100000");
  GSyn->SetWmKey("123456");
  // Marking this thread as the main thread would normally route requests through the pumping
  // wrapper, as UiThreadRequestsGoThroughTheSyncWrapper shows. Here pumps must stay at 0.
  GConfig.MainThreadId = std::this_thread::get_id();
  std::atomic<int> pumps{0};
  TNvNet::SetPumpHook([&] { ++pumps; });
  std::string erro;
  ASSERT_TRUE(qyx.QYXAuthorize(erro)) << erro;
  EXPECT_EQ(pumps.load(), 0);
  // The two adjacent literals join into a single string, so the digest is the MD5 of the password
  // wrapped between a prefix and a suffix.
  EXPECT_EQ(qyx.PasswordDigest("123456"), TnvLib::GetMd5("qh123456"
                                                         "2018"));
  json acts = Actions("verification");
  ASSERT_EQ(acts.size(), 1u);
  EXPECT_EQ(acts[0]["json"]["wmid"], "100000");
  EXPECT_EQ(acts[0]["json"]["register_pw"], "***");  // the sim keeps no digest either
  // Authorised: no second request; the base client's check delegates to the account client.
  EXPECT_TRUE(qyx.QYXCheck(erro));
  EXPECT_TRUE(Sdk->QYXCheck(erro));
  EXPECT_EQ(Actions("verification").size(), 1u);
}

// Four separate failure sources are tested. In the first, a changed digest prefix reaches the
// service but does not match the stored password. In the second and third, a sim fault spoils the
// answer. In the last, no account client exists.
TEST_F(PlatSdk, LoginFailuresFromDigestConfigTransportAndAnswer) {
  std::string erro;
  {
    TServiceConfig other = Cfg;
    other.PwdDigestPrefix = "xy";  // not the service's
    TQYXPlatSDK qyx(other);
    GSyn->SetWmId("100000");
    GSyn->SetWmKey("123456");
    EXPECT_FALSE(qyx.QYXCheck(erro));
    EXPECT_EQ(erro, "账号或密码错误");
  }
  {
    SetFaults(json{{"not_json", 1.0}});
    TQYXPlatSDK qyx(Cfg);
    GSyn->SetWmId("100000");
    GSyn->SetWmKey("123456");
    EXPECT_FALSE(qyx.QYXCheck(erro));
    // rfind(x, 0) == 0 means r starts with x. The parse error text is followed by details that are
    // not checked here.
    EXPECT_EQ(erro.rfind("登录返回数据解析出错：", 0), 0u) << erro;
    SetFaults(json::object());
  }
  {
    SetFaults(json{{"bresult_false", 1.0}});
    TQYXPlatSDK qyx(Cfg);
    GSyn->SetWmId("100000");
    GSyn->SetWmKey("123456");
    EXPECT_FALSE(qyx.QYXCheck(erro));
    EXPECT_EQ(erro, "服务器繁忙，请稍后再试");
    SetFaults(json::object());
  }
  {
    // No account client: the base check fails.
    EXPECT_EQ(TQYXPlatSDK::Current(), nullptr);
    EXPECT_FALSE(Sdk->QYXCheck(erro));
  }
}

// Because sin_port is left at zero, bind takes a free loopback port, and getsockname reads which
// one it was. Closing the socket leaves nothing listening on that port, so the client's connect
// there fails at the transport level.
TEST_F(PlatSdk, LoginTransportFailureGivesTheTransportText) {
  TServiceConfig down = Cfg;
  // A port nobody listens on: bound once to get a free number, then closed.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  socklen_t len = sizeof(addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  int port = ntohs(addr.sin_port);
  down.ServiceUrl = "http://127.0.0.1:" + std::to_string(port) + "/NvService.ashx";
  TQYXPlatSDK qyx(down);
  GSyn->SetWmId("100000");
  GSyn->SetWmKey("123456");
  std::string erro;
  EXPECT_FALSE(qyx.QYXCheck(erro));
  EXPECT_NE(erro.find("网络连接失败"), std::string::npos) << erro;
}

// --- shops ---

TEST_F(PlatSdk, ShopListWorksBeforeTheBranchIsKnown) {
  GSyn->SetBranchNo("");
  TShopInfoList shops;
  std::string erro;
  ASSERT_TRUE(Sdk->waimai_getepoiinfo(0, shops, erro)) << erro;
  ASSERT_EQ(shops.size(), 2u);
  EXPECT_EQ(shops[0]->branch_no, "0001");
  EXPECT_NE(shops[0]->auth_type.find("take_away=1"), std::string::npos);
  EXPECT_EQ(shops[0]->platId, "1");  // the client's own platform id
  json acts = Actions("getsysparameter");
  ASSERT_EQ(acts.size(), 1u);
  EXPECT_EQ(acts[0]["raw"], R"({"takeawayType":"","wmid":"100000","branch_no":"","ePoiId":""})");

  // Every other action needs the branch.
  std::string r;
  // heart refuses locally because the branch is blank. The selheart count of 0 proves that nothing
  // was sent.
  EXPECT_FALSE(Sdk->waimai_heart(1, r));
  EXPECT_EQ(r, "机构编号不能为空(请初始化)");
  EXPECT_EQ(Actions("selheart").size(), 0u);
}

// With the sim's token marked expired, a platform 2 read fails once, triggers exactly one refresh,
// and leaves the refresh-failure suffix out of the message because the refresh worked.
TEST_F(PlatSdk, ElemeTokenExpiryTriggersOneRefresh) {
  ChangeAccount("100000", [](sim::TSimAccount& a) { a.elemeTokenExpired = true; });
  TShopInfoList shops;
  std::string erro;
  EXPECT_FALSE(Sdk->waimai_getepoiinfo(2, shops, erro));
  EXPECT_NE(erro.find("token"), std::string::npos);
  EXPECT_EQ(erro.find("刷新饿了么TOKEN失败"), std::string::npos);
  EXPECT_EQ(Actions("refreshtoken").size(), 1u);
  // The refresh worked: the next read succeeds.
  EXPECT_TRUE(Sdk->waimai_getepoiinfo(2, shops, erro)) << erro;

  // This time the refresh is also refused. The read's error then carries the refresh failure
  // appended after a comma. The refresh count reaches 2 only because the platform 1 read below
  // adds none.
  ChangeAccount("100000", [](sim::TSimAccount& a) {
    a.elemeTokenExpired = true;
    a.elemeRefreshOk = false;
  });
  EXPECT_FALSE(Sdk->waimai_getepoiinfo(2, shops, erro));
  EXPECT_NE(erro.find("token"), std::string::npos);
  EXPECT_NE(erro.find("，刷新饿了么TOKEN失败：饿了么授权已失效，请重新授权"), std::string::npos) << erro;
  // Platform 1 never refreshes.
  EXPECT_TRUE(Sdk->waimai_getepoiinfo(1, shops, erro));
  EXPECT_EQ(Actions("refreshtoken").size(), 2u);

  std::string r;
  EXPECT_FALSE(Sdk->waimai_elme_refreshtoken(r));
  EXPECT_EQ(r, "饿了么授权已失效，请重新授权");
}

TEST_F(PlatSdk, OpenCloseAndShopQueries) {
  std::string r;
  // openpoi(2, false) is sent as isOpen "0", which is the raw checked below, and the sim stores
  // isOpen 3 for that shop.
  EXPECT_TRUE(Sdk->waimai_openpoi(2, false, r)) << r;
  {
    std::lock_guard<std::mutex> l(State().Mutex);
    EXPECT_EQ(State().FindShop("100000_0001", 2)->isOpen, 3);
  }
  EXPECT_TRUE(Sdk->waimai_openpoi(2, true, r));
  EXPECT_TRUE(Sdk->waimai_heart(1, r));
  EXPECT_TRUE(Sdk->waimai_querypoiinfo(r));
  // querypoiinfo returns the whole raw answer rather than oResult, so success is judged by the
  // compact "{\"bResult\":true" prefix. RawFlagNeedsTheCompactSpelling depends on this.
  EXPECT_EQ(r.rfind("{\"bResult\":true", 0), 0u);  // raw: the whole answer
  EXPECT_EQ(Actions("openpoi")[0]["raw"], R"({"takeawayType":"2","ePoiId":"100000_0001","isOpen":"0"})");
  EXPECT_EQ(Actions("selheart")[0]["raw"], R"({"ePoiId":"100000_0001","posId":"01"})");
  EXPECT_EQ(Actions("querypoiinfo")[0]["raw"], R"({"ePoiId":"100000_0001"})");

  SetShop("100000", "0009");  // a shop the sim does not know
  EXPECT_FALSE(Sdk->waimai_openpoi(1, true, r));
  EXPECT_EQ(r, "门店不存在");
}

// The opener is replaced so that no browser starts. The expected host is fixed and is not the
// sim's BaseUrl, so these pages are built from a setting other than ServiceUrl and make no request
// to the sim.
TEST_F(PlatSdk, BindingPagesOpenTheConfiguredUrls) {
  std::vector<std::string> opened;
  Sdk->SetUrlOpener([&](const std::string& aUrl) {
    opened.push_back(aUrl);
    return true;
  });
  std::string r;
  EXPECT_TRUE(Sdk->comm_register());
  EXPECT_TRUE(Sdk->comm_shop_bind(r));
  EXPECT_TRUE(Sdk->comm_shop_unbind(r));
  ASSERT_EQ(opened.size(), 3u);
  const std::string host = "http://127.0.0.1:8080";
  EXPECT_EQ(opened[0], host + "/ziruzhu?developerId=" + Cfg.DeveloperId);
  EXPECT_EQ(opened[1], host + "/MeiTuanStoremap.aspx?developerId=" + Cfg.DeveloperId +
                           "&businessId=2&ePoiId=100000_0001&signKey=" + Cfg.DeveloperSignKey + "&ePoiName=青禾示范店");
  EXPECT_EQ(opened[2],
            host + "/MeiTuanReleasebinding.aspx?businessId=2&ePoiId=100000_0001&signKey=" + Cfg.DeveloperSignKey);

  // A branch that is only whitespace is refused before the opener is called, which is why opened
  // stays at 3.
  GSyn->SetBranchNo(" ");
  EXPECT_FALSE(Sdk->comm_shop_bind(r));
  EXPECT_EQ(r, "门店编号不能为空");
  EXPECT_FALSE(Sdk->comm_shop_unbind(r));
  EXPECT_EQ(r, "门店编号不能为空");
  EXPECT_EQ(opened.size(), 3u);

  // An opener that returns false turns into the fixed "打开浏览器失败" message.
  Sdk->SetUrlOpener([](const std::string&) { return false; });
  GSyn->SetBranchNo("0001");
  EXPECT_FALSE(Sdk->comm_shop_bind(r));
  EXPECT_EQ(r, "打开浏览器失败");
}

// --- orders ---

TEST_F(PlatSdk, EveryOrderActionSendsItsJsonInOrder) {
  std::string id = NewOrder();
  const std::string poi = "\"ePoiId\":\"100000_0001\"";
  struct Case {
    const char* action;
    std::function<bool(std::string&)> call;
    std::string raw;
  };
  std::string rc;
  // The raw texts pin down the exact body format. changeValue is a bare number. orderquery trims "
  // id " and sends it unquoted. The status key is spelled "statius" as it stands. Platform 0 is
  // sent as "0" here, unlike getepoiinfo.
  const std::vector<Case> cases = {
      {"getorderinfobychg", [&](std::string& r) { return Sdk->waimai_getorderinfobychg(0, 0, r, rc); },
       "{\"takeawayType\":\"0\"," + poi + ",\"changeValue\":0}"},
      {"getrefundorderbychg", [&](std::string& r) { return Sdk->waimai_getrefundorderbychg(2, 17, r, rc); },
       "{\"takeawayType\":\"2\"," + poi + ",\"changeValue\":17}"},
      {"getorderinfo", [&](std::string& r) { return Sdk->waimai_getorderinfo("2", "0", "", r); },
       "{" + poi + ",\"statius\":\"2\",\"refundType\":\"0\",\"isCompleted\":\"\"}"},
      {"orderquery", [&](std::string& r) { return Sdk->waimai_orderquery(" " + id + " ", r); },
       "{" + poi + ",\"orderId\":" + id + "}"},
      {"getorderstatus", [&](std::string& r) { return Sdk->waimai_getorderstatus("2", id, "0", r); },
       "{" + poi + ",\"statius\":\"2\",\"orderId\":\"" + id + "\",\"isCompleted\":\"0\"}"},
      {"orderconfirm", [&](std::string& r) { return Sdk->waimai_orderconfirm(1, id, r); },
       "{\"takeawayType\":\"1\"," + poi + ",\"orderId\":\"" + id + "\"}"},
      {"orderdelivering",
       [&](std::string& r) { return Sdk->waimai_orderdelivering(1, id, "王师傅", "13800138000", r); },
       "{\"takeawayType\":\"1\"," + poi + ",\"orderId\":\"" + id +
           "\",\"courierName\":\"王师傅\",\"courierPhone\":\"13800138000\"}"},
      {"orderserved", [&](std::string& r) { return Sdk->waimai_orderserved(1, id, r); },
       "{\"takeawayType\":\"1\"," + poi + ",\"orderId\":\"" + id + "\"}"},
      {"ordercompletedstatus", [&](std::string& r) { return Sdk->waimai_ordercompletedstatus(1, id, "1", r); },
       "{\"takeawayType\":\"1\"," + poi + ",\"orderId\":\"" + id + "\",\"isCompleted\":\"1\"}"},
      {"refreshtoken", [&](std::string& r) { return Sdk->waimai_elme_refreshtoken(r); }, "{" + poi + "}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    std::string r;
    EXPECT_TRUE(c.call(r)) << r;
    json acts = Actions(c.action);
    ASSERT_EQ(acts.size(), 1u);
    EXPECT_EQ(acts[0]["raw"], c.raw);
  }
  // After confirm, delivering, served and completed, the sim order has status 8, isCompleted 1 and
  // the courier's name.
  json o = Order(id);
  EXPECT_EQ(o["status"], 8);
  EXPECT_EQ(o["isCompleted"], 1);
  EXPECT_EQ(o["logisticsDispatcherName"], "王师傅");
}

// The cancel reason contains a quote and a backslash. The raw body must show them JSON-escaped as
// \" and \\, which proves the text is escaped and not pasted in as it stands.
TEST_F(PlatSdk, CancelAndRefundDecisionsWithEscapedTexts) {
  std::string a = NewOrder(), b = NewOrder(2), c = NewOrder(2);
  std::string r;
  ASSERT_TRUE(Sdk->waimai_ordercancel(1, a, "顾客说\"不要了\"\\", "1002", r)) << r;
  EXPECT_EQ(Actions("ordercancel")[0]["raw"],
            "{\"takeawayType\":\"1\",\"ePoiId\":\"100000_0001\",\"orderId\":\"" + a +
                "\",\"reason\":\"顾客说\\\"不要了\\\"\\\\\",\"reasonCode\":\"1002\"}");
  json oa = Order(a);
  EXPECT_EQ(oa["status"], 9);
  EXPECT_EQ(oa["order_type"], "2");

  // b gets a full refund request and c a partial one. agree and reject send the fixed reasons "同意"
  // and "拒绝". Afterwards b has refundType 2 and status 9, while c has refundType 3 and its status
  // is back at 2.
  Event(b, "refund_request", json{{"full", true}});
  ASSERT_TRUE(Sdk->waimai_agreerefund(2, b, r)) << r;
  EXPECT_EQ(Actions("agreerefund")[0]["raw"],
            "{\"takeawayType\":\"2\",\"ePoiId\":\"100000_0001\",\"orderId\":\"" + b + "\",\"reason\":\"同意\"}");
  json ob = Order(b);
  EXPECT_EQ(ob["refundType"], 2);
  EXPECT_EQ(ob["status"], 9);

  Event(c, "refund_request", json{{"full", false}});
  ASSERT_TRUE(Sdk->waimai_rejectrefund(2, c, r)) << r;
  EXPECT_EQ(Actions("rejectrefund")[0]["raw"],
            "{\"takeawayType\":\"2\",\"ePoiId\":\"100000_0001\",\"orderId\":\"" + c + "\",\"reason\":\"拒绝\"}");
  EXPECT_EQ(Order(c)["refundType"], 3);
  EXPECT_EQ(Order(c)["status"], 2);
}

// The sim refuses these transitions. The SDK returns false with the sim's message in r as it
// stands, and the orders keep their statuses.
TEST_F(PlatSdk, RefusedTransitionsComeBackAsMessages) {
  std::string cancelled = NewOrder(1, 9), fresh = NewOrder(), done = NewOrder(1, 8);
  struct Case {
    std::function<bool(std::string&)> call;
    std::string msg;
  };
  const std::vector<Case> cases = {
      {[&](std::string& r) { return Sdk->waimai_orderconfirm(1, cancelled, r); }, "订单已取消，不能接单"},
      {[&](std::string& r) { return Sdk->waimai_orderdelivering(1, fresh, "", "", r); }, "订单未接单，不能配送"},
      {[&](std::string& r) { return Sdk->waimai_ordercancel(1, done, "", "", r); }, "订单已完成，不能取消"},
      {[&](std::string& r) { return Sdk->waimai_agreerefund(1, fresh, r); }, "该订单没有待处理的退款申请"},
      {[&](std::string& r) { return Sdk->waimai_orderconfirm(1, "1234", r); }, "订单不存在：1234"},
  };
  for (const auto& c : cases) {
    std::string r;
    EXPECT_FALSE(c.call(r));
    EXPECT_EQ(r, c.msg);
  }
  EXPECT_EQ(Order(cancelled)["status"], 9);
  EXPECT_EQ(Order(fresh)["status"], 2);
  // Completing a cancelled order only sets its completed flag.
  std::string r;
  EXPECT_TRUE(Sdk->waimai_ordercompletedstatus(1, cancelled, "1", r)) << r;
  EXPECT_EQ(Order(cancelled)["status"], 9);
  EXPECT_EQ(Order(cancelled)["isCompleted"], 1);
}

// Each of these calls must fail before any request is built. Blank includes spaces and a tab, not
// only the empty string. The final count of all actions proves that nothing was sent.
TEST_F(PlatSdk, LocalChecksSendNothing) {
  struct Case {
    const char* name;
    std::function<bool(std::string&)> call;
    std::string msg;
  };
  std::string rc;
  TOrderList orders;
  const std::vector<Case> blankId = {
      {"confirm", [&](std::string& r) { return Sdk->waimai_orderconfirm(1, "   ", r); }, "订单号不能为空"},
      {"cancel", [&](std::string& r) { return Sdk->waimai_ordercancel(1, "", "x", "1", r); }, "订单号不能为空"},
      {"delivering", [&](std::string& r) { return Sdk->waimai_orderdelivering(1, " ", "a", "b", r); },
       "订单号不能为空"},
      {"served", [&](std::string& r) { return Sdk->waimai_orderserved(1, "", r); }, "订单号不能为空"},
      {"completed", [&](std::string& r) { return Sdk->waimai_ordercompletedstatus(1, "", "1", r); }, "订单号不能为空"},
      {"agree", [&](std::string& r) { return Sdk->waimai_agreerefund(1, "\t", r); }, "订单号不能为空"},
      {"reject", [&](std::string& r) { return Sdk->waimai_rejectrefund(1, "", r); }, "订单号不能为空"},
      {"status", [&](std::string& r) { return Sdk->waimai_getorderstatus("", "", "", r); }, "订单号不能为空"},
  };
  for (const auto& c : blankId) {
    std::string r;
    EXPECT_FALSE(c.call(r)) << c.name;
    EXPECT_EQ(r, c.msg) << c.name;
  }
  GSyn->SetBranchNo("  ");
  const std::vector<Case> blankBranch = {
      {"confirm", [&](std::string& r) { return Sdk->waimai_orderconfirm(1, "123", r); }, "机构编号不能为空"},
      {"pull", [&](std::string& r) { return Sdk->waimai_getorderinfobychg(0, 5, r, rc); }, "机构编号不能为空"},
      {"pull list", [&](std::string& r) { return Sdk->waimai_getorderinfobychg(0, 5, r, rc, orders); },
       "机构编号不能为空"},
      {"refunds", [&](std::string& r) { return Sdk->waimai_getrefundorderbychg(0, 5, r, rc); }, "机构编号不能为空"},
      {"info", [&](std::string& r) { return Sdk->waimai_getorderinfo("", "", "", r); }, "机构编号不能为空"},
      {"query", [&](std::string& r) { return Sdk->waimai_orderquery("123", r); }, "机构编号不能为空"},
      {"open", [&](std::string& r) { return Sdk->waimai_openpoi(1, true, r); }, "机构编号不能为空"},
      {"token", [&](std::string& r) { return Sdk->waimai_elme_refreshtoken(r); }, "机构编号不能为空"},
      {"dishes", [&](std::string& r) { return Sdk->waimai_downloaddishes(1, r); }, "机构编号不能为空"},
      {"mapping", [&](std::string& r) { return Sdk->waimai_uploaddishmapping(1, r); }, "机构编号不能为空"},
      {"querypoi (raw)", [&](std::string& r) { return Sdk->waimai_querypoiinfo(r); },
       TNV3PlatSDK::LocalErrorAnswer("机构编号不能为空")},
      {"request", [&](std::string& r) { return Sdk->waimai_request("orderconfirm", "{}", r); },
       TNV3PlatSDK::LocalErrorAnswer("机构编号不能为空(请初始化)")},
  };
  for (const auto& c : blankBranch) {
    std::string r;
    EXPECT_FALSE(c.call(r)) << c.name;
    EXPECT_EQ(r, c.msg) << c.name;
  }
  // The cursor text is set to the value sent, 5, before the branch check fails.
  EXPECT_EQ(rc, "5");  // the cursor text starts as the value sent
  EXPECT_EQ(Actions().size(), 0u);
}

// A numeric id goes out as a bare JSON number. Other text goes out as an escaped string. For
// example, 12","x":"1 stays one orderId string, and no "x" key appears. "007" is also sent quoted.
// Both of those queries return false.
TEST_F(PlatSdk, OrderQueryWritesABareNumberOnlyForNumbers) {
  std::string id = NewOrder();
  std::string r;
  ASSERT_TRUE(Sdk->waimai_orderquery(id, r)) << r;
  json result = json::parse(r);
  ASSERT_TRUE(result.is_array());
  EXPECT_EQ(result[0]["orderId"], id);
  json acts = Actions("orderquery");
  EXPECT_TRUE(acts[0]["json"]["orderId"].is_number());
  // An id that is no number still gives valid JSON.
  EXPECT_FALSE(Sdk->waimai_orderquery("12\",\"x\":\"1", r));
  acts = Actions("orderquery");
  ASSERT_EQ(acts.size(), 2u);
  EXPECT_EQ(acts[1]["json"]["orderId"], "12\",\"x\":\"1");
  EXPECT_FALSE(acts[1]["json"].contains("x"));
  EXPECT_FALSE(Sdk->waimai_orderquery("007", r));
  EXPECT_EQ(Actions("orderquery")[2]["raw"], R"({"ePoiId":"100000_0001","orderId":"007"})");
}

// 230 orders are created, and the ones where i % 3 == 2 (2, 5, …, 227) go to platform 2, which
// makes 76. The cancel gives "other" the newest change, so the pages are 100, 100, then 30 + 1.
// The ret text is the last change on the page, or the cursor unchanged when the page is empty.
TEST_F(PlatSdk, PullWalksTheCursorHundredAtATime) {
  for (int i = 0; i < 230; ++i) NewOrder(i % 3 == 2 ? 2 : 1, 2, json{{"line_count", 2}});
  std::string other = NewOrder(1);
  Event(other, "cancel");  // its newer change comes after the others
  int64_t cursor = 0;
  std::set<std::string> seen;
  std::vector<size_t> sizes;
  // Six rounds is an upper bound. The loop breaks on the first empty page, which is the fourth.
  for (int round = 0; round < 6; ++round) {
    TOrderList list;
    std::string r, ret;
    ASSERT_TRUE(Sdk->waimai_getorderinfobychg(0, cursor, r, ret, list)) << r;
    sizes.push_back(list.size());
    int64_t last = cursor;
    for (const auto& o : list) {
      EXPECT_GT(o->last_change, last);  // change order
      last = o->last_change;
      seen.insert(o->orderId);
      if (o->orderId != other) {
        // Each order created in the loop asks for line_count 2. "other" uses the sim's default
        // lines, so it is skipped here.
        EXPECT_EQ(o->detaillist.size(), 2u);
      }
    }
    EXPECT_EQ(ret, std::to_string(list.empty() ? cursor : last));
    cursor = std::stoll(ret);
    if (list.empty()) break;
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{100, 100, 31, 0}));
  EXPECT_EQ(seen.size(), 231u);

  // Platform filter: only the Eleme orders.
  TOrderList eleme;
  std::string r, ret;
  // Filtering by platform 2 from cursor 0 returns all 76 platform 2 orders in one page, since that
  // is under 100.
  ASSERT_TRUE(Sdk->waimai_getorderinfobychg(2, 0, r, ret, eleme));
  EXPECT_EQ(eleme.size(), 76u);
  for (const auto& o : eleme) EXPECT_EQ(o->platId, "2");

  // The text form of an empty answer is "[]" with the cursor unchanged.
  ASSERT_TRUE(Sdk->waimai_getorderinfobychg(0, cursor, r, ret));
  EXPECT_EQ(r, "[]");
  EXPECT_EQ(ret, std::to_string(cursor));
}

// Checks how the service fields map onto TOrder. caution becomes remark with its quotes kept,
// app_food_code becomes item_no, and quantity becomes the text "2". The first line gets order_sort
// 1.
TEST_F(PlatSdk, PulledOrdersCarryTheServiceFields) {
  std::string id = NewOrder(2, 2,
                            json{{"caution", "少放辣\"加饭\""},
                                 {"lines", json::array({json{{"food_name", "宫保鸡丁"},
                                                             {"quantity", 2},
                                                             {"price", 28},
                                                             {"app_food_code", "A01"},
                                                             {"food_property", "微辣"}}})}});
  TOrderList list;
  std::string r, ret;
  ASSERT_TRUE(Sdk->waimai_getorderinfobychg(0, 0, r, ret, list)) << r;
  ASSERT_EQ(list.size(), 1u);
  const TOrder& o = *list[0];
  EXPECT_EQ(o.orderId, id);
  EXPECT_EQ(o.platId, "2");
  EXPECT_EQ(o.branch_no, "0001");
  EXPECT_EQ(o.wmid, "100000");
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.payType, 2);
  EXPECT_EQ(o.remark, "少放辣\"加饭\"");
  EXPECT_GT(o.orderSendTime, 40000.0);
  ASSERT_EQ(o.detaillist.size(), 1u);
  EXPECT_EQ(o.detaillist[0]->item_name, "宫保鸡丁");
  EXPECT_EQ(o.detaillist[0]->item_no, "A01");
  EXPECT_EQ(o.detaillist[0]->item_qty, "2");
  EXPECT_DOUBLE_EQ(o.detaillist[0]->item_price, 28.0);
  EXPECT_EQ(o.detaillist[0]->item_prop, "微辣");
  EXPECT_EQ(o.detaillist[0]->order_sort, 1);
  // The total is 56 + 1 + 5 - 5 = 57, the sim's box and shipping fees less its discount.
  EXPECT_DOUBLE_EQ(o.total, 28 * 2 + 1 + 5 - 5);  // lines + box + shipping - discount
}

// a gets a full refund request with a reason, b a partial one, and c none, so only two refunds
// come back. a has order_type "2" and b has "3" with its line.
TEST_F(PlatSdk, RefundPullFollowsItsOwnCursor) {
  std::string a = NewOrder(), b = NewOrder(2), c = NewOrder();
  Event(a, "refund_request", json{{"full", true}, {"reason", "商品洒了"}});
  Event(b, "refund_request", json{{"full", false}});
  TRefundOrderList list;
  std::string r, ret;
  ASSERT_TRUE(Sdk->waimai_getrefundorderbychg(0, 0, r, ret, list)) << r;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->orderId, a);
  EXPECT_EQ(list[0]->order_type, "2");
  EXPECT_EQ(list[0]->refundType, 1);
  EXPECT_EQ(list[0]->refundMemo, "商品洒了");
  EXPECT_EQ(list[1]->order_type, "3");
  EXPECT_EQ(list[1]->detaillist.size(), 1u);
  // The refund cursor is the last change of the final item. After agreeing to a, pulling from that
  // cursor returns only a, now with refundType 2.
  int64_t cursor = std::stoll(ret);
  EXPECT_EQ(cursor, list[1]->last_change);
  ASSERT_TRUE(Sdk->waimai_agreerefund(1, a, r)) << r;
  ASSERT_TRUE(Sdk->waimai_getrefundorderbychg(0, cursor, r, ret, list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->refundType, 2);
}

TEST_F(PlatSdk, StatusAndPayloadPatterns) {
  std::string r;
  // A status with no orders gives "[]" in text form and an empty list in list form. Status "2"
  // then matches only the status 2 order, not the status 4 one.
  ASSERT_TRUE(Sdk->waimai_getorderinfo("4", "", "", r));
  EXPECT_EQ(r, "[]");
  TOrderList list;
  ASSERT_TRUE(Sdk->waimai_getorderinfo("2", "", "", r, list));
  EXPECT_TRUE(list.empty());
  NewOrder();
  NewOrder(1, 4);
  ASSERT_TRUE(Sdk->waimai_getorderinfo("2", "", "", r, list));
  EXPECT_EQ(list.size(), 1u);
  std::string id = NewOrder();
  ASSERT_TRUE(Sdk->waimai_getorderstatus("", id, "", r));
  EXPECT_EQ(json::parse(r)["status"], 2);
  EXPECT_TRUE(Sdk->waimai_orderconfirm(1, id, r));
  // For actions that follow the status pattern, r holds errMsg, which is empty on success.
  EXPECT_EQ(r, "");  // status pattern: the errMsg
}

// An answer written with a blank after the colon: parsed as success, but not by the raw flag.
TEST_F(PlatSdk, RawFlagNeedsTheCompactSpelling) {
  // A separate one-off server replaces the sim so the answer text can have a blank after the
  // colon. bind_to_any_port returns the chosen port.
  httplib::Server s;
  s.Post("/NvService.ashx", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"bResult": true,"errMsg":null,"oResult":[],"sErrCode":"0"})", "application/json");
  });
  int port = s.bind_to_any_port("127.0.0.1");
  std::thread t([&] { s.listen_after_bind(); });
  while (!s.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  TServiceConfig c = Cfg;
  c.ServiceUrl = "http://127.0.0.1:" + std::to_string(port) + "/NvService.ashx";
  TNV3PlatSDK sdk(c);
  std::string r;
  EXPECT_TRUE(sdk.waimai_orderconfirm(1, "1", r));
  EXPECT_FALSE(sdk.waimai_querypoiinfo(r));
  EXPECT_EQ(r, R"({"bResult": true,"errMsg":null,"oResult":[],"sErrCode":"0"})");
  // stop() ends listen_after_bind so the thread can be joined. Without it, join would block
  // forever.
  s.stop();
  t.join();
}

// --- dishes ---

TEST_F(PlatSdk, DishUploadAndDownload) {
  TItemList items;
  auto item = std::make_unique<TItem>();
  item->item_no = "10001";
  item->cls_no = "01";
  item->item_name = "宫保\"鸡丁\"";
  item->item_unit = "份";
  item->item_price = 28.5;
  item->box_num = 1;
  item->box_price = 1;
  item->item_sort = 3;
  items.push_back(std::move(item));
  TItemClsList cls;
  auto c = std::make_unique<TItemCls>();
  c->cls_no = "01";
  c->cls_Name = "热菜";
  c->cls_sort = 1;
  c->cls_disp = "1";
  cls.push_back(std::move(c));
  TItemPicList pics;

  std::string r;
  ASSERT_TRUE(Sdk->waimai_uploaddishes(1, &items, &pics, &cls, r)) << r;
  json acts = Actions("uploaddishes");
  ASSERT_EQ(acts.size(), 1u);
  EXPECT_EQ(acts[0]["raw"],
            "{\"takeawayType\":\"1\",\"ePoiId\":\"100000_0001\",\"itemList\":[{\"wmid\":\"100000\",\"branch_no\":"
            "\"0001\",\"EpoiId\":\"100000_0001\",\"is_valid\":\"1\",\"EDishCode\":\"10001\",\"dishId\":\"\","
            "\"dishSkuId\":\"\",\"category_no\":\"01\",\"dishName\":\"宫保\\\"鸡丁\\\"\",\"unit\":\"份\",\"price\":"
            "28.50,\"spec\":\"\",\"boxNum\":1,\"boxPrice\":\"1.00\",\"description\":\"\",\"isSoldout\":0,"
            "\"minOrderCount\":0,\"sequence\":3}],\"picList\":[],\"clsList\":[{\"wmid\":\"100000\",\"branch_no\":"
            "\"0001\",\"ePoiId\":\"100000_0001\",\"category_no\":\"01\",\"categoryName\":\"热菜\",\"parent_no\":"
            "\"0\",\"cls_sort\":1,\"cls_disp\":\"1\"}]}");

  // Download maps the service dish back onto TItem. dishName becomes item_plat_name, EDishCode
  // becomes item_subno, and price becomes item_sale_price.
  TItemList down;
  ASSERT_TRUE(Sdk->waimai_downloaddishes(1, down, r)) << r;
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0]->item_plat_name, "宫保\"鸡丁\"");
  EXPECT_EQ(down[0]->item_subno, "10001");
  EXPECT_DOUBLE_EQ(down[0]->item_sale_price, 28.5);

  struct Case {
    const TItemList* items;
    const TItemClsList* cls;
    bool ok;
    std::string msg;
  };
  TItemList none;
  TItemClsList noCls;
  // A null list is an error, but an empty item list returns true with a notice and sends nothing.
  // A null or empty class list fails. The upload count stays at 1 because none of these cases
  // reached the sim.
  const std::vector<Case> cases = {
      {nullptr, &cls, false, "菜品信息列表不能为空"},
      {&none, &cls, true, "无待传菜品信息"},
      {&items, nullptr, false, "菜品分类信息不能为空"},
      {&items, &noCls, false, "菜品分类不能为空"},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(Sdk->waimai_uploaddishes(1, k.items, &pics, k.cls, r), k.ok);
    EXPECT_EQ(r, k.msg);
  }
  EXPECT_FALSE(Sdk->waimai_cleardishes(1, r));
  EXPECT_EQ(r, "接口不再做支持");
  EXPECT_EQ(Actions("uploaddishes").size(), 1u);
}

// A per-process temp directory keeps parallel runs apart. The 8x4 PNG uses a Chinese file name to
// show how the name is turned into imageName.
TEST_F(PlatSdk, PictureUploadPerPlatform) {
  fs::path dir = fs::temp_directory_path() / ("nvcloud_pic_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  QImage img(8, 4, QImage::Format_RGB32);
  img.fill(Qt::red);
  fs::path png = dir / "宫保鸡丁.png";
  ASSERT_TRUE(img.save(QString::fromStdString(png.string()), "PNG"));
  std::ifstream f(png, std::ios::binary);
  std::string fileBytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());

  std::string r;
  // Platform 1 sends the file's bytes as a JSON array of numbers, and the first two are the PNG
  // signature bytes. It sends the URL-encoded directory and imageName "GBJD.png", and returns the
  // sim's id "img1".
  ASSERT_TRUE(Sdk->waimai_uploadimg(1, png.string(), r)) << r;
  EXPECT_EQ(r, "img1");
  json p1 = Actions("uploadimg")[0]["json"];
  EXPECT_EQ(p1["takeawayType"], "1");
  EXPECT_EQ(p1["imageName"], "GBJD.png");
  EXPECT_EQ(p1["filePath"], TNvNet::UrlEncode(dir.string()));
  ASSERT_EQ(p1["file"].size(), fileBytes.size());
  EXPECT_EQ(p1["file"][0], 0x89);
  EXPECT_EQ(p1["file"][1], 'P');

  // Platform 2 sends an empty file array and puts a base64 JPEG into imageName instead. The 8x4
  // source comes back as 480x480.
  ASSERT_TRUE(Sdk->waimai_uploadimg(2, png.string(), r)) << r;
  json p2 = Actions("uploadimg")[1]["json"];
  EXPECT_EQ(p2["file"], json::array());
  std::string jpeg;
  ASSERT_TRUE(sim::SimBase64Decode(p2["imageName"], jpeg));
  QImage back;
  ASSERT_TRUE(back.loadFromData(reinterpret_cast<const uchar*>(jpeg.data()), static_cast<int>(jpeg.size()), "JPG"));
  EXPECT_EQ(back.width(), 480);  // square, at least 480 pixels
  EXPECT_EQ(back.height(), 480);

  struct Case {
    int plat;
    std::string file;
    std::string msg;
  };
  // broken.png has a picture extension but holds text, so each platform fails while converting it,
  // with a different message per platform.
  fs::path broken = dir / "broken.png";
  { std::ofstream(broken) << "not a picture"; }
  // A picture above the size limit is refused before it is read.
  test::TProgramDir program;
  // Setting pic_max_size_kb=1 in the program's ini makes the size check refuse big.png before it
  // is read. The ini is emptied again after the cases.
  program.WriteIni("[Option]\npic_max_size_kb=1\n");
  QImage noise(200, 200, QImage::Format_RGB32);
  // Noise defeats PNG compression so the file surely exceeds 1024 bytes, which the ASSERT below
  // checks.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x) noise.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x ^ y) % 256));
  fs::path big = dir / "big.png";
  ASSERT_TRUE(noise.save(QString::fromStdString(big.string()), "PNG"));
  ASSERT_GT(fs::file_size(big), 1024u);
  const std::vector<Case> cases = {
      {3, png.string(), "平台不支持"},
      {1, "  ", "图片文件不能为空"},
      {1, (dir / "missing.png").string(), "图片文件不存在"},
      {2, broken.string(), "图片broken.png转换出错，可能格式有误：压缩出错，"},
      {1, broken.string(), "图片broken.png转换出错，可能格式有误：不是可识别的图片文件"},
      {1, big.string(), "图片big.png超过1KB，请压缩后再上传"},
      {2, big.string(), "图片big.png超过1KB，请压缩后再上传"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(Sdk->waimai_uploadimg(c.plat, c.file, r));
    EXPECT_EQ(r.rfind(c.msg, 0), 0u) << r;
  }
  EXPECT_EQ(Actions("uploadimg").size(), 2u);  // none of them reached the service
  program.WriteIni("");

  TItemPicList pics;
  for (const char* name : {"宫保鸡丁.png", "missing.png"}) {
    auto pic = std::make_unique<TItemPic>();
    pic->pic_name = name;
    pic->pic_path = dir.string();
    pics.push_back(std::move(pic));
  }
  // The list overload stops at the first failure. The first picture is the sim's third upload, so
  // both ids become "img3". The missing second picture keeps an empty pic_id.
  EXPECT_FALSE(Sdk->waimai_uploadimg(1, pics, r));
  EXPECT_EQ(r, "图片文件不存在");
  EXPECT_EQ(pics[0]->pic_id, "img3");
  EXPECT_EQ(pics[0]->pic_id1, "img3");
  EXPECT_EQ(pics[1]->pic_id, "");
  fs::remove_all(dir);
}

// The sim answers with an error text whose tail is escaped JSON. For platform 1 the SDK turns it
// into "code+message" pairs joined by commas. Platform 2, and a tail that is not JSON, keep the
// text as it stands.
TEST_F(PlatSdk, MeituanItemErrorsAreListed) {
  ChangeAccount("100000", [](sim::TSimAccount& a) {
    a.dishUploadError =
        "商品更新,存在异常:[{\\\"app_food_code\\\":\\\"A1\\\",\\\"error_msg\\\":\\\"价格错误\\\"},"
        "{\\\"app_food_code\\\":\\\"B2\\\",\\\"error_msg\\\":\\\"名称重复\\\"}]";
  });
  std::string r;
  EXPECT_FALSE(Sdk->waimai_uploaddishestomt(1, r));
  EXPECT_EQ(r, "A1价格错误,B2名称重复");
  EXPECT_FALSE(Sdk->waimai_uploaddishestomt(2, r));  // only Meituan's message is taken apart
  EXPECT_EQ(r.rfind("商品更新,存在异常:", 0), 0u);
  ChangeAccount("100000", [](sim::TSimAccount& a) { a.dishUploadError = "商品更新,存在异常:不是JSON"; });
  EXPECT_FALSE(Sdk->waimai_uploaddishestomt(1, r));
  EXPECT_EQ(r, "商品更新,存在异常:不是JSON");
  ChangeAccount("100000", [](sim::TSimAccount& a) { a.dishUploadError.clear(); });
  EXPECT_TRUE(Sdk->waimai_uploaddishestomt(1, r));
  EXPECT_EQ(r, "[]");
  // waimai_uploaddishestomt is recorded under the action name "uploaddishestowm".
  EXPECT_EQ(Actions("uploaddishestowm")[0]["raw"], R"({"takeawayType":"1","ePoiId":"100000_0001"})");
}

// --- faults, the sync path and the log ---

TEST_F(PlatSdk, SpoiltAnswersBecomeReadableFailures) {
  struct Case {
    json faults;
    std::string msgStart;
    int statusAfter;  // what the sim's order shows afterwards
  };
  const std::vector<Case> cases = {
      {json{{"http_error", 1.0}}, "解析返回数据出错", 2},  // engine 1 hands the error page over
      {json{{"not_json", 1.0}}, "解析返回数据出错", 2},
      {json{{"bresult_false", 1.0}}, "服务器繁忙，请稍后再试", 2},
      {json{{"cut", 1.0}}, "服务器繁忙连接被中断", 4},  // applied, the answer lost
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.faults.dump());
    std::string id = NewOrder();
    SetFaults(c.faults);
    std::string r;
    EXPECT_FALSE(Sdk->waimai_orderconfirm(1, id, r));
    EXPECT_EQ(r.rfind(c.msgStart, 0), 0u) << r;
    SetFaults(json::object());
    EXPECT_EQ(Order(id)["status"], c.statusAfter);
  }
  // Engine 2 reports the HTTP error itself.
  GConfig.HTTPUseContrlType = 2;
  SetFaults(json{{"http_error", 1.0}});
  std::string r;
  EXPECT_FALSE(Sdk->waimai_orderconfirm(1, NewOrder(), r));
  EXPECT_NE(r.find("HTTP/1.1 500"), std::string::npos) << r;
}

// Faults are set only after the first pull. With "repeat" and seed 7, the sim sends back changes
// at or before the cursor, and ret stays equal to the cursor because nothing newer exists.
TEST_F(PlatSdk, RepeatedChangesComeFromAnOlderCursor) {
  for (int i = 0; i < 20; ++i) NewOrder();
  TOrderList list;
  std::string r, ret;
  ASSERT_TRUE(Sdk->waimai_getorderinfobychg(0, 0, r, ret, list));
  int64_t cursor = std::stoll(ret);
  SetFaults(json{{"repeat", 1.0}, {"seed", 7}});
  ASSERT_TRUE(Sdk->waimai_getorderinfobychg(0, cursor, r, ret, list));
  EXPECT_FALSE(list.empty());
  EXPECT_LE(list.front()->last_change, cursor);
  EXPECT_EQ(std::stoll(ret), cursor);  // nothing newer exists
}

// Here the request goes through the pumping wrapper. The hook runs at least once, and the confirm
// still completes with the sim order at status 4.
TEST_F(PlatSdk, UiThreadRequestsGoThroughTheSyncWrapper) {
  GConfig.MainThreadId = std::this_thread::get_id();
  std::atomic<int> pumps{0};
  TNvNet::SetPumpHook([&] { ++pumps; });
  std::string id = NewOrder(), r;
  EXPECT_TRUE(Sdk->waimai_orderconfirm(1, id, r)) << r;
  EXPECT_GE(pumps.load(), 1);
  EXPECT_EQ(Order(id)["status"], 4);
}

// The app dir is redirected to a temp dir so the log file lands there. IsDebug is set so request
// and answer lines are written.
TEST_F(PlatSdk, LogLinesNeverCarrySecrets) {
  fs::path dir = fs::temp_directory_path() / ("nvcloud_log_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  platform::SetAppDirOverride(dir.string());
  InitLogging("NVWM");
  GConfig.IsDebug = true;
  {
    TQYXPlatSDK qyx(Cfg);
    GSyn->SetWmId("100000");
    GSyn->SetWmKey("123456");
    std::string erro;
    ASSERT_TRUE(qyx.QYXCheck(erro)) << erro;
    TShopInfoList shops;
    ASSERT_TRUE(Sdk->waimai_getepoiinfo(0, shops, erro)) << erro;
  }
  // The log name is read before DoneLogging, and only if a logger exists. An empty name then fails
  // the ASSERT instead of opening nothing.
  std::string logName = GLogger() ? GLogger()->LogName() : "";
  DoneLogging();
  platform::SetAppDirOverride("");
  ASSERT_FALSE(logName.empty());
  std::ifstream f(logName);
  std::stringstream ss;
  ss << f.rdbuf();
  std::string log = ss.str();
  EXPECT_NE(log.find("[TNV3PlatSDK]"), std::string::npos);
  EXPECT_NE(log.find("提交 -> "), std::string::npos);
  EXPECT_NE(log.find("返回 ["), std::string::npos);
  EXPECT_NE(log.find("json=[已隐藏"), std::string::npos);
  const std::string digest = TnvLib::GetMd5(
      "qh123456"
      "2018");
  // None of these may appear in the log: the digest, the password as it would end inside JSON, the
  // base64 of the whole login body, or either shop token.
  for (const std::string& secret :
       {digest, std::string("123456\""), TnvLib::ToBase64("{\"wmid\":\"100000\",\"register_pw\":\"" + digest + "\"}"),
        std::string("secret-token-1"), std::string("secret-token-2")})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace nv
