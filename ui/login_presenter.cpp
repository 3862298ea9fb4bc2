/*
 * Runs the login dialog's steps in order. DMInit connects the store, OnLogin verifies the account,
 * and AfterLogin saves the check boxes and upgrades the database. AfterUpgrade then asks for the
 * operator and till, and LoadShops prepares the platforms, printers and interfaces before Accept.
 * Each long step runs on the task runner and continues in a callback that first checks FAlive,
 * which the destructor clears. SetButtons keeps FBusy the inverse of FLoginEnabled, and Ready or
 * Fail re-enable the buttons.
 */
#include "ui/login_presenter.h"

#include "foundation/nv_const.h"
#include "foundation/text.h"

namespace nv {

TLoginPresenter::TLoginPresenter(ILoginView& aView, IClientCore& aCore, ITaskRunner& aRunner)
    : FView(aView), FCore(aCore), FRunner(aRunner), FAlive(std::make_shared<bool>(true)) {}

TLoginPresenter::~TLoginPresenter() {
  *FAlive = false;
}

void TLoginPresenter::OnCreate() {
  FView.SetChecks(FCore.LoginSaveAccount(), FCore.IsFullScreen());
}

bool TLoginPresenter::OnShow() {
  if (FView.SaveAccountChecked()) FView.SetAccount(FCore.ReadIni(setting::WMID));
  FView.SetSoftTitle(TNVConst::GetSoftTitle(FCore.SoftVer()));
  FView.SetStatus("");
  // The account and title refresh on every show, but only the first show disables the buttons and
  // returns true.
  if (FShown) return false;
  FShown = true;
  SetButtons(false);
  return true;
}

void TLoginPresenter::SetButtons(bool aEnabled) {
  FLoginEnabled = aEnabled;
  FBusy = !aEnabled;
  FView.SetButtonsEnabled(aEnabled, aEnabled);
}

void TLoginPresenter::Ready() {
  FView.SetStatus("请输入账号和密码登录...");
  SetButtons(true);
}

void TLoginPresenter::Fail(const std::string& aStatus, const std::string& aMessage) {
  FView.SetStatus(aStatus);
  FView.MsgBox(aMessage + "！", "消息");
  SetButtons(true);
}

void TLoginPresenter::OnInitTimer() {
  FView.SetStatus("正在连接软件数据库，请稍候...");
  SetButtons(false);
  auto step = std::make_shared<TStep>();
  auto alive = FAlive;
  FRunner.Run([this, step] { step->Ok = FCore.DMInit(step->Erro); },
              [this, step, alive] {
                if (!*alive) return;
                if (step->Ok) return Ready();
                FView.SetStatus(step->Erro);
                FView.MsgBox(step->Erro + "！", "消息");
                // Failure opens the database dialog with the product locked. Cancelling it closes
                // the login; OK reloads the config and retries DMInit once, and a second failure
                // also closes the login.
                if (!FView.RunDBConfig(true)) return FView.Reject();
                FView.SetSoftTitle(TNVConst::GetSoftTitle(FCore.SoftVer()));
                auto again = std::make_shared<TStep>();
                FRunner.Run(
                    [this, again] {
                      FCore.LoadSoftConfig();
                      again->Ok = FCore.DMInit(again->Erro);
                    },
                    [this, again, alive] {
                      if (!*alive) return;
                      if (again->Ok) return Ready();
                      FView.SetStatus(again->Erro);
                      FView.MsgBox(again->Erro + "！", "消息");
                      FView.Reject();
                    });
              });
}

void TLoginPresenter::OnBind() {
  const std::string before = FCore.SoftVer();
  if (!FView.RunDBConfig(false)) return Ready();
  FView.SetSoftTitle(TNVConst::GetSoftTitle(FCore.SoftVer()));
  // An unchanged product, compared case-insensitively, needs no reconnect. A changed one is
  // reloaded and reinitialised, and a failure then closes the login.
  if (SameText(before, FCore.SoftVer())) return Ready();
  SetButtons(false);
  FView.SetStatus("正在连接软件数据库，请稍候...");
  auto step = std::make_shared<TStep>();
  auto alive = FAlive;
  FRunner.Run(
      [this, step] {
        FCore.LoadSoftConfig();
        step->Ok = FCore.DMInit(step->Erro);
      },
      [this, step, alive] {
        if (!*alive) return;
        if (step->Ok) return Ready();
        FView.SetStatus(step->Erro);
        FView.MsgBox(step->Erro + "！", "消息");
        FView.Reject();
      });
}

void TLoginPresenter::OnAccountEnter() {
  if (!Trim(FView.Account()).empty()) FView.FocusPassword();
}

void TLoginPresenter::OnPasswordEnter() {
  // Only while the buttons are enabled, so Enter cannot start a second login during a step.
  if (FLoginEnabled) OnLogin();
}

void TLoginPresenter::OnLogin() {
  if (!FLoginEnabled) return;
  SetButtons(false);
  FView.SetStatus("正在登录，请稍候...");
  // Checked before any network call: this product needs a kitchen print address, which only the
  // database dialog sets.
  if (FCore.SoftVer().find("_pineposfood_nvwaimai") != std::string::npos && FCore.PinePosPrintSvrUrl().empty()) {
    const std::string msg = "还未配置厨打服务地址，请重新绑定对接软件";
    return Fail(msg + "...", msg);
  }
  const std::string account = Trim(FView.Account());
  const std::string password = Trim(FView.Password());
  auto step = std::make_shared<TStep>();
  auto alive = FAlive;
  FRunner.Run([this, step, account, password] { step->Ok = FCore.QYXLogin(account, password, step->Erro); },
              [this, step, alive] {
                if (!*alive) return;
                if (!step->Ok) {
                  if (step->Erro == "4004") step->Erro = "登录青禾外卖平台失败[4004]";
                  return Fail(step->Erro, step->Erro);
                }
                AfterLogin();
              });
}

void TLoginPresenter::AfterLogin() {
  const bool save = FView.SaveAccountChecked();
  const bool full = FView.FullScreenChecked();
  FCore.SetLoginFlags(save, full);
  // Stored before the upgrade, so the choices persist even when the upgrade fails.
  FCore.WriteIni(setting::LoginSaveAccount, save ? "1" : "0");
  FCore.WriteIni(setting::MainFormFullScreen, full ? "1" : "0");
  FView.SetStatus("登录成功，正在升级数据库...");
  auto step = std::make_shared<TStep>();
  auto alive = FAlive;
  FRunner.Run(
      [this, step] {
        step->Ok = FCore.DBUpgrader(step->Erro);
        if (!step->Ok) return;
        const std::string posNo = Trim(FCore.PosNoFromPos());
        // The POS's till number replaces the current one only when it is not blank.
        if (!posNo.empty()) FCore.SetPosNo(posNo);
      },
      [this, step, alive] {
        if (!*alive) return;
        if (!step->Ok) return Fail(step->Erro + "...", step->Erro);
        AfterUpgrade();
      });
}

void TLoginPresenter::AfterUpgrade() {
  // Cancelling the operator dialog re-enables the buttons so the user can log in again.
  if (!FView.RunLocalInfo()) {
    FView.SetStatus("登录后需要选择操作员和机号...");
    SetButtons(true);
    return;
  }
  LoadShops();
}

void TLoginPresenter::LoadShops() {
  // Both platforms start closed. A platform is marked ready only when its shop info loads, and
  // IntfInit runs only for ready platforms, closing one again when it fails.
  FCore.SetPlatReady(1, false);
  FCore.SetPlatReady(2, false);
  FView.SetStatus("登录成功，正在获取门店信息...");
  auto step = std::make_shared<TStep>();
  auto alive = FAlive;
  // Progress lines come back to the UI thread; each checks the dialog still exists.
  auto status = [this, alive](const std::string& aText) {
    FRunner.Post([this, alive, aText] {
      if (*alive) FView.SetStatus(aText);
    });
  };
  FRunner.Run(
      [this, step, status] {
        for (int plat : {1, 2}) {
          std::string err;
          if (FCore.GetShopInfo(plat, err)) {
            FCore.SetPlatReady(plat, true);
          } else {
            step->Messages.push_back(err);
          }
        }
        status("正在初始化打印机.");
        int done = 0;
        for (const std::string& name : FCore.SystemPrinters()) {
          status("初始化打印机：" + name + "..");
          std::string err;
          if (FCore.InitPrinter(name, err)) {
            ++done;
            status("初始化打印机：" + name + "完成.");
          } else {
            status("初始化打印机：" + name + "失败：" + err);
          }
        }
        status("初始化打印机完成，成功：" + IntToStr(done) + ".");
        status("登录成功，正在初始化接口...");
        for (int plat : {1, 2}) {
          if (!FCore.PlatReady(plat)) continue;
          std::string err;
          if (!FCore.IntfInit(plat, err)) {
            FCore.SetPlatReady(plat, false);
            step->Messages.push_back(err);
          }
        }
      },
      [this, step, alive] {
        if (!*alive) return;
        // From here on a failure only leaves its platform closed; the login still succeeds.
        for (const std::string& m : step->Messages) FView.MsgBox(m + "！", "消息");
        FBusy = false;
        FView.Accept();
      });
}

}  // namespace nv
