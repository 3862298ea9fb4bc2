// The sync workers' passes against an in-process o2o-sim and a logged-in client: when the order
// puller pulls, which uploader serves a request restricted to one platform, what "BI001" switches
// off, and how failed shop refreshes are retried.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/o2o_sync.h"
#include "tests/support/client_fixture.h"

namespace nv::test {
namespace {

constexpr double kSecond = 1.0 / 86400;

class SyncPass : public ClientTest {
 protected:
  void CaptureHints() {
    GO2OLib->FShowMainFormHint = [this](const std::string& aHint) { FHints.push_back("0:" + aHint); };
    GO2OLib->FShowMainFormPlatHint = [this](int aPlatId, const std::string& aHint) {
      FHints.push_back(std::to_string(aPlatId) + ":" + aHint);
    };
    GO2OLib->FShowMainFormPoiInfo = [this](int aPlatId) { FPoiShown.push_back(aPlatId); };
  }
  std::vector<std::string> TakeHints() {
    std::vector<std::string> h;
    h.swap(FHints);
    return h;
  }
  // Shop-information requests the sim received for a platform.
  int ShopRequests(int aPlatId) {
    int n = 0;
    for (const auto& a : Actions("getsysparameter"))
      n += a["json"].value("takeawayType", "") == std::to_string(aPlatId) ? 1 : 0;
    return n;
  }
  static void Bump(TDateTime (TSynData::*aGet)() const, void (TSynData::*aSet)(TDateTime), double aSeconds) {
    (GSyn->*aSet)((GSyn->*aGet)() + aSeconds * kSecond);
  }

  std::vector<std::string> FHints;
  std::vector<int> FPoiShown;
};

TEST_F(SyncPass, PullerWaitsForTheProcessAndOneOpenPlatform) {
  StartClient();
  NewOrder(1);
  struct Case {
    int s0, s1, s2;
    bool pulls;
  } cases[] = {
      {1, 3, 0, false},  // both platforms closed
      {1, 0, 0, false},  // both stopped
      {0, 1, 1, false},  // the main window has not started the puller
      {3, 2, 2, false}, {1, 1, 3, true}, {2, 0, 2, true},
  };
  for (const auto& c : cases) {
    GSyn->SetState(0, c.s0);
    GSyn->SetState(1, c.s1);
    GSyn->SetState(2, c.s2);
    ClearActions();
    TO2OSync puller(0, 1);  // a fresh worker: its first allowed pass pulls at once
    puller.RunPass();
    Bump(&TSynData::SyncOrder, &TSynData::SetSyncOrder, 2);  // an explicit request pulls only when allowed
    puller.RunPass();
    const int pulls = ActionCount("getorderinfobychg");
    EXPECT_EQ(pulls, c.pulls ? 2 : 0) << c.s0 << c.s1 << c.s2;
    EXPECT_EQ(ActionCount("getrefundorderbychg"), pulls) << c.s0 << c.s1 << c.s2;
    // A requested start becomes running on the worker's pass, open platforms or not.
    EXPECT_EQ(GSyn->GetState(0), c.s0 == 1 ? 2 : c.s0) << c.s0 << c.s1 << c.s2;
  }
  EXPECT_EQ(Count("from o2o_t_order"), 1);
}

TEST_F(SyncPass, PullerPullsEveryOrderPullTimePassesAndAtOnceWhenAsked) {
  StartClient(TClientSetup::Option("order_pull_time=3"));
  CaptureHints();
  TO2OSync puller(0, 1);
  ASSERT_EQ(puller.OrderPullTime(), 3);
  const TDateTime s0 = GSyn->SyncOrder();
  struct Step {
    double stampSeconds;  // < 0: leave the stamp
    bool pulls;
  } steps[] = {
      {-1, true},                 // the first pass: the stamp is newer than the worker's copy (0)
      {-1, false}, {0.5, false},  // less than a whole second newer is no request
      {-1, true},                 // the third pass since the last pull
      {2.0, true},                // a request: at once
      {-1, false}, {-1, false},  {-1, true},
  };
  int pulls = 0;
  for (size_t i = 0; i < std::size(steps); ++i) {
    if (steps[i].stampSeconds >= 0) GSyn->SetSyncOrder(s0 + steps[i].stampSeconds * kSecond);
    puller.RunPass();
    if (steps[i].pulls) ++pulls;
    EXPECT_EQ(ActionCount("getorderinfobychg"), pulls) << "pass " << i + 1;
  }
  const auto hints = TakeHints();
  ASSERT_GE(hints.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(hints.begin(), hints.begin() + 4),
            (std::vector<std::string>{"0:正在拉取退单数据...", "0:拉取退单数据成功", "0:正在拉取订单数据...",
                                      "0:拉取订单数据成功"}));
}

TEST_F(SyncPass, ShopRequestForOnePlatformIsServedByThatUploaderOnly) {
  StartClient();
  ClearActions();  // the login's own shop requests
  TO2OSync meituan(1, 0), eleme(2, 0);
  // The first passes are the regular upload time of both.
  meituan.RunPass();
  eleme.RunPass();
  ASSERT_EQ(ShopRequests(1), 1);
  ASSERT_EQ(ShopRequests(2), 1);
  ClearActions();

  GSyn->SetSyncPlatId(2);
  Bump(&TSynData::SyncPoi, &TSynData::SetSyncPoi, 2);
  meituan.RunPass();
  EXPECT_EQ(ShopRequests(1), 0);
  EXPECT_EQ(GSyn->SyncPlatId(), 2) << "the other platform's request stays for its uploader";
  eleme.RunPass();
  EXPECT_EQ(ShopRequests(2), 1);
  EXPECT_EQ(GSyn->SyncPlatId(), 0) << "the uploader that served the request clears the restriction";
}

TEST_F(SyncPass, ItemManagementSwitchDecidesWhetherMenusAreUploaded) {
  StartClient();
  CaptureHints();
  for (const char* bi001 : {"0", "1"}) {
    const bool on = std::string(bi001) == "1";
    SetParam("BI001_1", bi001);
    ClearActions();
    FPoiShown.clear();
    TO2OSync eleme(2, 0);
    eleme.RunPass();
    const auto hints = TakeHints();
    ASSERT_GE(hints.size(), 2u) << bi001;
    EXPECT_EQ(hints[0], "2:正在获取门店数据...");
    EXPECT_EQ(hints[1], "2:获取门店数据成功");
    EXPECT_EQ(ShopRequests(2), 1) << bi001;
    EXPECT_EQ(FPoiShown, std::vector<int>{2}) << bi001;
    // The picture and item tasks run (whatever their outcome) only when this client manages items.
    auto has = [&](const std::string& aHint) { return std::find(hints.begin(), hints.end(), aHint) != hints.end(); };
    EXPECT_EQ(has("2:正在上传图片数据..."), on) << bi001;
    EXPECT_EQ(has("2:正在上传商品数据..."), on) << bi001;
    if (!on) {
      EXPECT_EQ(hints.size(), 2u);
    }
  }
}

TEST_F(SyncPass, ShopIsRefreshedAtEveryRegularUploadTime) {
  // "BI001" stays off (the default): the item and picture requests of the start are not served
  // and must not keep the uploader busy.
  StartClient(TClientSetup::Option("info_upload_time=1"));
  ClearActions();
  TO2OSync meituan(1, 0);
  ASSERT_EQ(meituan.InfoUploadTime(), 1);
  meituan.RunPass();
  EXPECT_EQ(ShopRequests(1), 1);
  for (int pass = 2; pass <= 60; ++pass) meituan.RunPass();
  EXPECT_EQ(ShopRequests(1), 1) << "idle until a minute of passes has gone by";
  EXPECT_EQ(meituan.InfoUploadCount(), 60);
  meituan.RunPass();
  EXPECT_EQ(ShopRequests(1), 2);
  EXPECT_EQ(meituan.InfoUploadCount(), 1);
}

TEST_F(SyncPass, FailedShopRefreshesAreRetriedUpToTheLimit) {
  StartClient();
  CaptureHints();
  {
    std::lock_guard<std::mutex> lock(SimState().Mutex);
    // The token expired and cannot be refreshed.
    SimState().FindAccount(kWmId)->elemeTokenExpired = true;
    SimState().FindAccount(kWmId)->elemeRefreshOk = false;
  }
  TO2OSync eleme(2, 0);
  ASSERT_EQ(eleme.InfoReUploadTime(), 1);
  const std::string failure =
      "饿了么门店信息请求失败，饿了么授权token已过期，请刷新token，刷新饿了么TOKEN失败：饿了么授权已失效，请重新授权";
  eleme.RunPass();  // the regular upload time
  EXPECT_EQ(eleme.PoiFailedReTryCount(), 1);
  EXPECT_EQ(TakeHints(), (std::vector<std::string>{"2:正在获取门店数据...", "2:获取" + failure}));

  // A shop retry alone does not wake the uploader; a request does.
  ClearActions();
  for (int i = 0; i < 5; ++i) eleme.RunPass();
  EXPECT_EQ(ShopRequests(2), 0);
  EXPECT_TRUE(TakeHints().empty());

  struct Step {
    std::string retry;  // the retry text of the attempt
    const char* verb;
    int countAfter;
  } steps[] = {
      {"第1/3次", "重取", 2},
      {"第2/3次", "重取", 3},
      {"第3/3次", "重取", 0},  // the fourth failure exceeds the limit: counting starts again
      {"", "获取", 1},
  };
  for (const auto& s : steps) {
    Bump(&TSynData::SyncPoi, &TSynData::SetSyncPoi, 2);
    eleme.RunPass();
    EXPECT_EQ(TakeHints(), (std::vector<std::string>{"2:正在" + s.retry + s.verb + "门店数据...",
                                                     "2:" + s.retry + s.verb + failure}));
    EXPECT_EQ(eleme.PoiFailedReTryCount(), s.countAfter) << s.retry;
  }
  EXPECT_EQ(ShopRequests(2), 4);
  EXPECT_TRUE(FPoiShown.empty());

  {
    std::lock_guard<std::mutex> lock(SimState().Mutex);
    SimState().FindAccount(kWmId)->elemeTokenExpired = false;
    SimState().FindAccount(kWmId)->elemeRefreshOk = true;
  }
  Bump(&TSynData::SyncPoi, &TSynData::SetSyncPoi, 2);
  eleme.RunPass();
  EXPECT_EQ(TakeHints(), (std::vector<std::string>{"2:正在第1/3次重取门店数据...", "2:第1/3次重取门店数据成功"}));
  EXPECT_EQ(eleme.PoiFailedReTryCount(), 0);
  EXPECT_EQ(FPoiShown, std::vector<int>{2});
  EXPECT_TRUE(FLog.Has("[同步线程]<DoSyncPoi>第1/3次重取门店数据成功"));
  EXPECT_TRUE(FLog.Has("[同步线程]<DoSyncPoi>第3/3次重取门店数据失败：" + failure));
}

}  // namespace
}  // namespace nv::test
