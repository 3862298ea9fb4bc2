/*
 * Tests TMainPresenter with a recording FakeMainView, TFakeCore and an injected clock that returns
 * a fixed 45000.5, so sync stamps recorded by the core can be matched exactly. The tests cover the
 * header lines, balloon and speech gated by core params, hint routing, and the platform switch
 * driven by the core's per-platform State. They also cover hiding versus exiting, startup, the
 * totals display, the SQL trace toggle and re-uploading items. Message boxes and balloons are
 * recorded as "title:text".
 */
#include <gtest/gtest.h>

#include "tests/ui/fake_core.h"
#include "ui/main_presenter.h"

namespace nv {
namespace {

using test::TFakeCore;

class FakeMainView : public IMainView {
 public:
  // SoftIdLine starts as "unset", so an empty expected line proves ShowAccount wrote it.
  std::string SoftIdLine = "unset", BranchLine, Hint, Tips, Plat1Hint, Plat2Hint;
  std::vector<std::string> Boxes, Balloons, Spoken;
  bool Switch[3] = {false, false, false};
  bool Hidden = false, TrayShown = false, MiniShown = false, Quitted = false, Tray = true, SqlDebugShown = false;
  std::string Totals, MiniBig;

  void ShowAccount(const std::string&, const std::string&, const std::string& aSoftIdLine,
                   const std::string& aBranchLine, const std::string&) override {
    SoftIdLine = aSoftIdLine;
    BranchLine = aBranchLine;
  }
  void ShowHint(const std::string& a) override { Hint = a; }
  // Any platform other than 1 lands in Plat2Hint, so the hint test can see whether a hint for an
  // unknown platform was passed on.
  void ShowPlatHint(int aPlat, const std::string& a) override { (aPlat == 1 ? Plat1Hint : Plat2Hint) = a; }
  void ShowTips(const std::string& a) override { Tips = a; }
  void ShowBalloon(const std::string& aInfo, const std::string& aTitle, int, int) override {
    Balloons.push_back(aTitle + ":" + aInfo);
  }
  void Speak(const std::string& a) override { Spoken.push_back(a); }
  void ShowShop(int, const std::string&, const std::string&) override {}
  void ShowSwitch(int aPlat, bool aOn) override { Switch[aPlat] = aOn; }
  void ShowTotals(int aValid, const std::string& aAmount, int aInvalid) override {
    Totals = std::to_string(aValid) + "|" + aAmount + "|" + std::to_string(aInvalid);
  }
  // Only the first counter text is kept.
  void ShowMiniCounters(const std::string& aBig, const std::string&, const std::string&, bool, bool) override {
    MiniBig = aBig;
  }
  void ShowSqlDebug(bool aOn) override { SqlDebugShown = aOn; }
  void MsgBox(const std::string& aText, const std::string& aTitle) override { Boxes.push_back(aTitle + ":" + aText); }
  void HideMain(bool aToTray) override {
    Hidden = true;
    TrayShown = aToTray;
  }
  void ShowMain() override { Hidden = false; }
  void ShowMini(bool aShow) override { MiniShown = aShow; }
  void Quit() override { Quitted = true; }
  bool TrayAvailable() const override { return Tray; }
};

struct MainFixture : ::testing::Test {
  TFakeCore Core;
  FakeMainView View;
  TMainPresenter P{View, Core, [] { return 45000.5; }};
};

TEST_F(MainFixture, EnterpriseLineOnlyForARealSoftId) {
  // SoftId "0" gives an empty enterprise line, while "88" gives a line with the number.
  for (auto [softId, line] : {std::pair<const char*, const char*>{"0", ""}, {"88", "企业号：88"}}) {
    TFakeCore core;
    core.Soft_Id = softId;
    FakeMainView view;
    TMainPresenter p(view, core, [] { return 0.0; });
    p.InitUI();
    EXPECT_EQ(view.SoftIdLine, line) << softId;
    EXPECT_EQ(view.BranchLine, "机构号：0001，机号：01");
    EXPECT_TRUE(view.MiniShown);
  }
}

TEST_F(MainFixture, BalloonAndSpeechFollowTheirSwitches) {
  // With BT001 and BT002 unset, GetParam reads empty and nothing is shown or spoken. With both set
  // to "1", each event is passed on once.
  P.OnBalloon("新订单", "提示");
  P.OnVoice("您有新订单");
  EXPECT_TRUE(View.Balloons.empty());
  EXPECT_TRUE(View.Spoken.empty());
  Core.Params["BT002"] = "1";
  Core.Params["BT001"] = "1";
  P.OnBalloon("新订单", "提示");
  P.OnVoice("您有新订单");
  EXPECT_EQ(View.Balloons, std::vector<std::string>{"提示:新订单"});
  EXPECT_EQ(View.Spoken, std::vector<std::string>{"您有新订单"});
}

TEST_F(MainFixture, HintsGoToTheirLine) {
  P.OnHint(0, "总提示");
  P.OnHint(2, "饿了么提示");
  // Platform 7 does not exist. Had its hint been passed on, the fake would have put it in
  // Plat2Hint over the platform 2 hint.
  P.OnHint(7, "无此平台");
  EXPECT_EQ(View.Hint, "总提示");
  EXPECT_EQ(View.Plat2Hint, "饿了么提示");
  EXPECT_EQ(View.Plat1Hint, "");
}

// StateBefore and StateAfter are the core's State values for Plat. Box is a prefix of the expected
// box, and OpenCalled says whether OpenShop ran.
struct SwitchCase {
  const char* Name;
  int Plat;
  int64_t StateBefore;
  bool Ready;
  int Unmapped;
  bool OpenOk;
  bool SwitchAfter;
  int64_t StateAfter;
  const char* Box;  // expected start of the message box text, "" for none
  bool OpenCalled;
};

// From State 0 or 3 a click opens, and success sets 1. From 1 or 2 it closes and sets 3, even when
// the platform refuses. Opening needs the platform ready and, for platform 1, no unmapped items.
// An unmapped-check error shows the core's text after CR LF.
TEST_F(MainFixture, PlatformSwitch) {
  const SwitchCase cases[] = {
      {"open ok", 1, 0, true, 0, true, true, 1, "", true},
      {"open eleme ok", 2, 3, true, 0, true, true, 1, "", true},
      {"not bound", 2, 0, false, 0, true, false, 0, "消息:还未绑定饿了么账号，请到青禾外卖平台上绑定！", false},
      {"unmapped items", 1, 0, true, 2, true, false, 0, "消息:注意：存在商品还未对应线下商品！", false},
      {"unmapped check fails", 1, 0, true, -1, true, false, 0, "消息:检查对应线下商品时出错，请重试！\r\n查询失败",
       false},
      {"open refused", 1, 0, true, 0, false, false, 0, "消息:开启营业操作失败！\r\n平台拒绝", true},
      {"close ok", 1, 2, true, 0, true, false, 3, "", true},
      // The shop may still be open on the platform: the switch stays on, our side stops anyway.
      {"close refused", 2, 1, true, 0, false, true, 3, "消息:停止营业操作失败！\r\n平台拒绝", true},
  };
  for (const auto& c : cases) {
    TFakeCore core;
    core.States[c.Plat] = c.StateBefore;
    core.Ready[c.Plat] = c.Ready;
    core.Unmapped = c.Unmapped;
    core.OpenOk = c.OpenOk;
    FakeMainView view;
    TMainPresenter p(view, core, [] { return 45000.5; });
    // The switch shows on for states 1 and 2, matching the close cases.
    view.Switch[c.Plat] = c.StateBefore == 1 || c.StateBefore == 2;
    p.OnSwitchClicked(c.Plat);
    EXPECT_EQ(view.Switch[c.Plat], c.SwitchAfter) << c.Name;
    EXPECT_EQ(core.States[c.Plat], c.StateAfter) << c.Name;
    if (*c.Box) {
      ASSERT_EQ(view.Boxes.size(), 1u) << c.Name;
      EXPECT_EQ(view.Boxes[0].rfind(c.Box, 0), 0u) << c.Name << ": " << view.Boxes[0];
    } else {
      EXPECT_TRUE(view.Boxes.empty()) << c.Name;
    }
    // Either direction counts, since OpenShop records Open or Close.
    const bool opened = core.Called("Open " + std::to_string(c.Plat)) || core.Called("Close " + std::to_string(c.Plat));
    EXPECT_EQ(opened, c.OpenCalled) << c.Name;
    // The unmapped-items check runs only when opening platform 1 while it is ready.
    EXPECT_EQ(core.Called("ExistsPlatItemUnmap"), c.Plat == 1 && c.Ready && c.StateBefore == 0) << c.Name;
  }
}

TEST_F(MainFixture, OpenStampsTheShopSyncWithTheInjectedClock) {
  Core.Ready[1] = true;
  P.OnSwitchClicked(1);
  // Opening stamps shop sync with the injected clock value.
  EXPECT_TRUE(Core.Called("SetSyncPoi " + std::to_string(45000.5)));
  EXPECT_EQ(View.Plat1Hint, "店铺开始营业...");
}

TEST_F(MainFixture, CloseHidesAndKeepsRunningOnlyExitEnds) {
  // Returning false refuses the close. The window hides to the tray with the mini window shown,
  // and the core keeps running until OnExitRequest.
  EXPECT_FALSE(P.OnCloseRequest());
  EXPECT_TRUE(View.Hidden);
  EXPECT_TRUE(View.TrayShown);
  EXPECT_TRUE(View.MiniShown);
  EXPECT_FALSE(Core.Called("Shutdown"));
  EXPECT_FALSE(View.Quitted);
  P.OnShowMainRequest();
  EXPECT_FALSE(View.Hidden);
  P.OnExitRequest();
  EXPECT_TRUE(Core.Called("Shutdown"));
  EXPECT_TRUE(View.Quitted);
}

TEST_F(MainFixture, WithoutATrayTheMiniWindowIsTheWayBack) {
  View.Tray = false;
  P.OnCloseRequest();
  EXPECT_TRUE(View.Hidden);
  EXPECT_FALSE(View.TrayShown);
  EXPECT_TRUE(View.MiniShown);
}

// Start sets platform 0's state to 1, loads params, starts printing and stamps item sync. The tips
// line ends with a period, and the balloon does not.
TEST_F(MainFixture, StartEnablesThePullerAndReportsDone) {
  Core.Params["BT002"] = "1";
  P.Start("青禾外卖平台助手");
  EXPECT_EQ(Core.States[0], 1);
  EXPECT_TRUE(Core.Called("LoadDMParams"));
  EXPECT_TRUE(Core.Called("StartPrinting"));
  EXPECT_TRUE(Core.Called("SetSyncItems " + std::to_string(45000.5)));
  EXPECT_EQ(View.Tips, "青禾外卖平台助手启动完成.");
  EXPECT_EQ(View.Balloons, std::vector<std::string>{"提示:青禾外卖平台助手启动完成"});
}

TEST_F(MainFixture, TotalsAddBothPlatforms) {
  Core.Tot.ValidNum = 5;
  Core.Tot.InvalidNum = 1;
  Core.Tot.ValidAmt = 123.456;
  Core.Tot.New[1] = 2, Core.Tot.New[2] = 3, Core.Tot.Rev[1] = 1;
  // Broadcast 4 only recounts through AdpterTotal. The display is refreshed on broadcast 0.
  P.OnSyncBroadcast(4);
  EXPECT_TRUE(Core.Called("AdpterTotal"));
  EXPECT_EQ(View.Totals, "");
  P.OnSyncBroadcast(0);
  // 123.456 is shown with two decimals as 123.46.
  EXPECT_EQ(View.Totals, "5|123.46|1");
  // New counts for both platforms add up, 2 + 3 = 5, shown over the Rev total of 1.
  EXPECT_EQ(View.MiniBig, "5/1");
}

TEST_F(MainFixture, SqlDebugToggleIsShown) {
  // Each double click flips the core's SQL trace flag and shows the new state.
  P.OnHeadDoubleClick();
  EXPECT_TRUE(Core.SqlTrace);
  EXPECT_TRUE(View.SqlDebugShown);
  P.OnHeadDoubleClick();
  EXPECT_FALSE(View.SqlDebugShown);
}

// Re-upload needs BI001 set to "1" and platform 2 in state 2. Then the change records for both
// item tables are deleted, and item sync is stamped with the clock value.
TEST_F(MainFixture, ReuploadChecksManagementAndState) {
  P.OnReuploadItems(2);
  EXPECT_EQ(View.Boxes.back(), "消息:[系统设置]中设置了本客户端不管理商品！");
  Core.Params["BI001"] = "1";
  P.OnReuploadItems(2);
  EXPECT_EQ(View.Boxes.back(), "消息:还未开启饿了么，请点击[饿了么]开关！");
  Core.States[2] = 2;
  P.OnReuploadItems(2);
  EXPECT_TRUE(Core.Called("DelTransChange 2 o2o_t_item_pic"));
  EXPECT_TRUE(Core.Called("DelTransChange 2 o2o_t_item_info"));
  EXPECT_TRUE(Core.Called("SetSyncItems " + std::to_string(45000.5)));
}

}  // namespace
}  // namespace nv
