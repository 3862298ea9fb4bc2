/*
 * Tests TLoginPresenter, and at the end TLocalInfoPresenter, against fake views and TFakeCore. The
 * login flow runs OnCreate and OnShow, then OnInitTimer, which connects the store through DMInit
 * and enables the login button. OnLogin then logs in, upgrades the database, loads shop info,
 * initialises printers and interfaces and finally accepts the dialog. The fake view stands in for
 * nested dialogs: RunDBConfig and RunLocalInfo return scripted results and count their runs.
 * Statuses keeps every status line, so a test can check the order of steps as well as the last
 * one.
 */
#include <gtest/gtest.h>

#include <functional>

#include "tests/ui/fake_core.h"
#include "ui/local_info_presenter.h"
#include "ui/login_presenter.h"

namespace nv {
namespace {

using test::TFakeCore;

class FakeLoginView : public ILoginView {
 public:
  std::string Acct, Pswd, Title, Status;
  std::vector<std::string> Statuses, Boxes;
  // LoginOn starts true, so Open's check proves the presenter disabled it before the store is
  // connected.
  bool SaveChecked = false, FullChecked = false, LoginOn = true, BindOn = true, PswdFocused = false;
  bool DBConfigOk = true, LocalInfoOk = true, Accepted = false, Rejected = false;
  int DBConfigRuns = 0, LocalInfoRuns = 0;
  bool LastLock = false;
  // Runs inside RunDBConfig before it returns, so a test can change the core the way the database
  // dialog would.
  std::function<void()> DuringDBConfig;

  void SetAccount(const std::string& a) override { Acct = a; }
  std::string Account() const override { return Acct; }
  std::string Password() const override { return Pswd; }
  void SetChecks(bool aSave, bool aFull) override { SaveChecked = aSave, FullChecked = aFull; }
  bool SaveAccountChecked() const override { return SaveChecked; }
  bool FullScreenChecked() const override { return FullChecked; }
  void SetSoftTitle(const std::string& a) override { Title = a; }
  void SetStatus(const std::string& a) override {
    Status = a;
    Statuses.push_back(a);
  }
  void SetButtonsEnabled(bool aLogin, bool aBind) override { LoginOn = aLogin, BindOn = aBind; }
  void FocusPassword() override { PswdFocused = true; }
  void MsgBox(const std::string& aText, const std::string& aTitle) override { Boxes.push_back(aTitle + ":" + aText); }
  bool RunDBConfig(bool aLock) override {
    ++DBConfigRuns;
    if (DuringDBConfig) DuringDBConfig();
    LastLock = aLock;
    return DBConfigOk;
  }
  bool RunLocalInfo() override {
    ++LocalInfoRuns;
    return LocalInfoOk;
  }
  void Accept() override { Accepted = true; }
  void Reject() override { Rejected = true; }
};

struct LoginFixture : ::testing::Test {
  TFakeCore Core;
  FakeLoginView View;
  TInlineRunner Runner;
  TLoginPresenter P{View, Core, Runner};

  // The login button must still be off after OnShow. OnInitTimer then connects the store, which
  // later tests need before calling OnLogin.
  void Open() {
    P.OnCreate();
    ASSERT_TRUE(P.OnShow());
    EXPECT_FALSE(View.LoginOn);
    P.OnInitTimer();
  }
};

TEST_F(LoginFixture, RememberedAccountOnlyWhenTheBoxIsTicked) {
  // Copied into each fresh core below. The account is only filled in when the save flag is set.
  Core.Ini["Option/WMID"] = "10086";
  for (bool save : {false, true}) {
    TFakeCore core;
    core.Ini = Core.Ini;
    core.SaveAccount = save;
    FakeLoginView view;
    TInlineRunner runner;
    TLoginPresenter p(view, core, runner);
    p.OnCreate();
    p.OnShow();
    EXPECT_EQ(view.Acct, save ? "10086" : "") << save;
    // The title follows the fake's default product db_pinepos_nvwaimai.
    EXPECT_EQ(view.Title, "松岭POS商业版");
  }
}

// The first DMInit always fails here, and the dialog is expected to open once with the product
// locked. Cancelling it rejects the login dialog. Accepting it reloads the product settings and
// retries, and DMOkAfterConfig decides the second attempt.
TEST_F(LoginFixture, StoreFailureOffersTheDatabaseDialogWithTheProductLocked) {
  const struct {
    const char* Name;
    bool DialogOk;
    bool SecondOk;
    bool Rejected;
    bool Ready;
  } cases[] = {
      {"fixed by the dialog", true, true, false, true},
      {"dialog cancelled", false, true, true, false},
      {"still failing", true, false, true, false},
  };
  for (const auto& c : cases) {
    TFakeCore core;
    core.DMOk = false;
    core.DMOkAfterConfig = c.SecondOk;
    FakeLoginView view;
    view.DBConfigOk = c.DialogOk;
    TInlineRunner runner;
    TLoginPresenter p(view, core, runner);
    p.OnCreate();
    p.OnShow();
    p.OnInitTimer();
    EXPECT_EQ(view.DBConfigRuns, 1) << c.Name;
    EXPECT_TRUE(view.LastLock) << c.Name;
    // The core's error text with a full-width exclamation mark appended.
    EXPECT_EQ(view.Boxes.front(), "消息:连接数据库失败：无法连接！") << c.Name;
    EXPECT_EQ(view.Rejected, c.Rejected) << c.Name;
    EXPECT_EQ(view.LoginOn, c.Ready) << c.Name;
    if (c.Ready) {
      EXPECT_EQ(view.Status, "请输入账号和密码登录...");
    }
    // LoadSoftConfig runs only after the dialog was accepted.
    EXPECT_EQ(core.Called("LoadSoftConfig"), c.DialogOk) << c.Name;
  }
}

TEST_F(LoginFixture, EnterMovesFromAccountAndLogsInFromPassword) {
  Core.LoginOk = false;
  P.OnCreate();
  P.OnShow();
  // A blank account keeps the focus on the account field.
  View.Acct = "  ";
  P.OnAccountEnter();
  EXPECT_FALSE(View.PswdFocused);
  View.Acct = "10086";
  P.OnAccountEnter();
  EXPECT_TRUE(View.PswdFocused);
  // Before the store is connected the button is off and Enter does nothing.
  P.OnPasswordEnter();
  EXPECT_TRUE(Core.Calls.empty());
  P.OnInitTimer();
  // The password is padded, and the login call is expected with it trimmed.
  View.Pswd = " secret ";
  P.OnPasswordEnter();
  EXPECT_TRUE(Core.Called("QYXLogin 10086 secret"));
}

// Each failure leaves the button enabled and the dialog open. A plain error is shown as is, and
// the bare code "4004" is expected wrapped in the platform login failure text. An upgrade failure
// gets "..." on the status, and every box adds the exclamation mark.
TEST_F(LoginFixture, LoginFailuresLeaveTheDialogOpenForAnotherTry) {
  const struct {
    const char* Name;
    const char* Erro;
    bool LoginOk;
    bool UpgradeOk;
    const char* Status;
    const char* Box;
  } cases[] = {
      {"wrong password", "密码错误", false, true, "密码错误", "消息:密码错误！"},
      {"4004", "4004", false, true, "登录青禾外卖平台失败[4004]", "消息:登录青禾外卖平台失败[4004]！"},
      {"upgrade", "", true, false, "升级失败...", "消息:升级失败！"},
  };
  for (const auto& c : cases) {
    TFakeCore core;
    core.LoginOk = c.LoginOk;
    core.LoginErro = c.Erro;
    core.UpgradeOk = c.UpgradeOk;
    FakeLoginView view;
    TInlineRunner runner;
    TLoginPresenter p(view, core, runner);
    p.OnCreate();
    p.OnShow();
    p.OnInitTimer();
    view.Acct = "10086";
    p.OnLogin();
    EXPECT_EQ(view.Status, c.Status) << c.Name;
    ASSERT_FALSE(view.Boxes.empty()) << c.Name;
    EXPECT_EQ(view.Boxes.back(), c.Box) << c.Name;
    EXPECT_TRUE(view.LoginOn) << c.Name;
    EXPECT_FALSE(view.Accepted) << c.Name;
  }
}

// Core.PrintUrl is empty, so login stops before reaching the platform and asks for the product to
// be bound again.
TEST_F(LoginFixture, PineFastFoodNeedsItsKitchenPrintAddress) {
  Core.Soft = "db_pineposfood_nvwaimai";
  Open();
  P.OnLogin();
  EXPECT_EQ(View.Status, "还未配置厨打服务地址，请重新绑定对接软件...");
  // No recorded call may start with QYXLogin.
  for (const auto& call : Core.Calls) EXPECT_NE(call.rfind("QYXLogin", 0), 0u) << call;
  EXPECT_TRUE(View.LoginOn);
}

TEST_F(LoginFixture, FullSequenceSavesFlagsAndShowsEveryStep) {
  // Two printers give one start line, two lines per printer and a count of 2 in the status steps.
  Core.Printers = {"厨房", "前台"};
  Open();
  View.Acct = "10086";
  View.Pswd = "pw";
  View.SaveChecked = true;
  P.OnLogin();
  EXPECT_TRUE(View.Accepted);
  // The ticked save box and the unticked full-screen box are written as "1" and "0" and also
  // handed to the core.
  EXPECT_EQ(Core.Ini["Option/login_saveaccount"], "1");
  EXPECT_EQ(Core.Ini["Option/mainform_fullscreen"], "0");
  EXPECT_TRUE(Core.SaveAccount);
  EXPECT_EQ(Core.Pos, "07");  // the POS knows this machine's till
  EXPECT_TRUE(Core.Ready[1] && Core.Ready[2]);
  // The last nine status lines. Statuses must hold at least nine entries for this iterator range.
  const std::vector<std::string> tail(View.Statuses.end() - 9, View.Statuses.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"登录成功，正在升级数据库...", "登录成功，正在获取门店信息...",
                                            "正在初始化打印机.", "初始化打印机：厨房..", "初始化打印机：厨房完成.",
                                            "初始化打印机：前台..", "初始化打印机：前台完成.",
                                            "初始化打印机完成，成功：2.", "登录成功，正在初始化接口..."}));
}

// Cancelling the operator dialog must not leave the flow half done. A second OnLogin repeats login
// and upgrade and runs the dialog again.
TEST_F(LoginFixture, CancelledOperatorDialogAllowsTheWholeSequenceAgain) {
  Open();
  View.Acct = "10086";
  View.LocalInfoOk = false;
  P.OnLogin();
  EXPECT_EQ(View.Status, "登录后需要选择操作员和机号...");
  EXPECT_TRUE(View.LoginOn);
  EXPECT_FALSE(View.Accepted);
  View.LocalInfoOk = true;
  Core.Calls.clear();
  P.OnLogin();
  // Pswd was never set, so the call ends with a space before the empty password.
  EXPECT_TRUE(Core.Called("QYXLogin 10086 "));
  EXPECT_TRUE(Core.Called("DBUpgrader"));
  EXPECT_EQ(View.LocalInfoRuns, 2);
  EXPECT_TRUE(View.Accepted);
}

// Shop info fails for platform 2 and interface init fails for platform 1. Both platforms end not
// ready, interface init is skipped for the platform whose shop info failed, and the dialog is
// still accepted, with one box per failure in this order.
TEST_F(LoginFixture, PlatformFailuresAfterLoginOnlyCloseThatPlatform) {
  Core.ShopOk[2] = false;
  Core.InitOk[1] = false;
  Open();
  View.Acct = "10086";
  P.OnLogin();
  EXPECT_TRUE(View.Accepted);
  EXPECT_FALSE(Core.Ready[1]);
  EXPECT_FALSE(Core.Ready[2]);
  EXPECT_FALSE(Core.Called("IntfInit 2"));
  EXPECT_EQ(View.Boxes, (std::vector<std::string>{"消息:获取门店信息失败2！", "消息:刷新饿了么TOKEN失败：过期！"}));
}

// The first bind leaves the product unchanged, so the store is not reconnected and login stays
// enabled. In the second bind the hook switches Soft while the dialog runs, so settings are
// reloaded, DMInit runs and the title changes to the fast-food product.
TEST_F(LoginFixture, BindReconnectsOnlyWhenTheProductChanged) {
  Open();
  Core.Calls.clear();
  P.OnBind();
  EXPECT_FALSE(Core.Called("DMInit"));
  EXPECT_TRUE(View.LoginOn);
  View.DuringDBConfig = [this] { Core.Soft = "db_pineposfood_nvwaimai"; };
  P.OnBind();
  EXPECT_TRUE(Core.Called("LoadSoftConfig"));
  EXPECT_TRUE(Core.Called("DMInit"));
  EXPECT_EQ(View.Title, "松岭POS快餐版");
}

// Selections are list indexes. A negative index reads as an empty selection, and -2 shows that
// SetLists was never called.
class FakeLocalView : public ILocalInfoView {
 public:
  std::vector<std::string> Opers, Poses, Boxes;
  int OperSel = -2, PosSel = -2;
  bool Ok = false, Accepted = false, Rejected = false;
  void SetLists(const std::vector<std::string>& aOpers, int aOperSel, const std::vector<std::string>& aPoses,
                int aPosSel) override {
    Opers = aOpers, OperSel = aOperSel, Poses = aPoses, PosSel = aPosSel;
  }
  std::string SelectedOper() const override { return OperSel >= 0 ? Opers[OperSel] : ""; }
  std::string SelectedPos() const override { return PosSel >= 0 ? Poses[PosSel] : ""; }
  void SetOkEnabled(bool a) override { Ok = a; }
  void FocusOpers() override {}
  void FocusPoses() override {}
  void MsgBox(const std::string& aText, const std::string& aTitle) override { Boxes.push_back(aTitle + ":" + aText); }
  void Accept() override { Accepted = true; }
  void Reject() override { Rejected = true; }
};

// Current operator 1002 and POS 02 are the second entries, so both indexes are 1. After the user
// picks the first operator, Enter on the POS list saves: the core gets id 1001 with the name from
// the list, and both ids are written to the Option section.
TEST(LocalInfo, SelectsTheCurrentEntriesAndSaves) {
  TFakeCore core;
  core.Soft_Id = "0";
  core.Oper = "1002";
  core.Pos = "02";
  core.Opers = {{"1001", "张三"}, {"1002", "李 四"}};
  core.Poses = {{"01", "收银1"}, {"02", "收银2"}};
  FakeLocalView view;
  TInlineRunner runner;
  TLocalInfoPresenter p(view, core, runner);
  p.OnStartTimer();
  EXPECT_EQ(view.OperSel, 1);
  EXPECT_EQ(view.PosSel, 1);
  EXPECT_TRUE(view.Ok);
  view.OperSel = 0;
  p.OnPosEnter();
  EXPECT_TRUE(view.Accepted);
  EXPECT_EQ(core.Oper, "1001");
  EXPECT_EQ(core.OperNm, "张三");
  EXPECT_EQ(core.Ini["Option/OperId"], "1001");
  EXPECT_EQ(core.Ini["Option/PosNo"], "02");
}

// An empty SoftId leaves the lists unloaded, so OK finds no operator.
TEST(LocalInfo, WithoutSoftIdListsStayEmptyAndOkAsksForAnOperator) {
  TFakeCore core;
  core.Soft_Id = "";
  FakeLocalView view;
  TInlineRunner runner;
  TLocalInfoPresenter p(view, core, runner);
  p.OnStartTimer();
  EXPECT_TRUE(view.Opers.empty());
  p.OnOK();
  EXPECT_EQ(view.Boxes, std::vector<std::string>{"消息:请选择对接软件中的操作员！"});
  EXPECT_FALSE(view.Accepted);
}

// The core's error is shown as is, with no exclamation mark added, and the dialog is rejected.
TEST(LocalInfo, AFailedReadClosesTheDialog) {
  TFakeCore core;
  core.ListsOk = false;
  FakeLocalView view;
  TInlineRunner runner;
  TLocalInfoPresenter p(view, core, runner);
  p.OnStartTimer();
  EXPECT_EQ(view.Boxes, std::vector<std::string>{"消息:读取操作员失败"});
  EXPECT_TRUE(view.Rejected);
}

}  // namespace
}  // namespace nv
