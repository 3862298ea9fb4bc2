/*
 * Presents the main window. InitUI fills the account panel once, Start loads parameters and starts
 * totals and printing, and the On handlers turn core events and clicks into view calls. A platform
 * counts as open when its core state is 1 or 2; FOn1 and FOn2 only mirror the shown switches.
 * Closing hides the window unless OnExitRequest set FExiting, which shuts the core down and ends
 * the loop.
 */
#include "ui/main_presenter.h"

#include "core/nvo2o_lib.h"
#include "foundation/nv_const.h"
#include "foundation/text.h"

namespace nv {

namespace {
std::string PlatName(int aPlatId) {
  // Any id other than 1 gets the second name.
  return aPlatId == 1 ? "美团" : "饿了么";
}
}  // namespace

TMainPresenter::TMainPresenter(IMainView& aView, IClientCore& aCore, std::function<TDateTime()> aClock)
    : FView(aView), FCore(aCore), FClock(std::move(aClock)) {}

void TMainPresenter::InitUI() {
  // Only the first call acts, so showing the window again does not reset the switches.
  if (FUIInited) return;
  FUIInited = true;
  const std::string softId = FCore.SoftId();
  FView.ShowAccount(FCore.WmId(), TNVConst::GetSoftTitle(FCore.SoftVer()), softId == "0" ? "" : "企业号：" + softId,
                    "机构号：" + FCore.BranchNo() + "，机号：" + FCore.PosNo(),
                    "操作员：" + FCore.OperName() + "[" + FCore.OperId() + "]");
  FView.ShowMini(true);
  SetSwitch(1, false);
  SetSwitch(2, false);
  FView.ShowTips("");
  FView.ShowHint("");
  for (int plat : {1, 2}) OnShopInfo(plat);
}

void TMainPresenter::Start(const std::string& aAppTitle) {
  std::string err;
  FView.ShowTips("加载数据库参数...");
  // A load failure becomes a hint only; startup goes on.
  if (!FCore.LoadDMParams(err)) FView.ShowHint(err);
  FView.ShowTips("加载订单数据...");
  FCore.AdpterTotal();
  FCore.StartPrinting();
  FCore.SetState(0, 1);
  FCore.SetSyncItems(FClock());
  FView.ShowTips(aAppTitle + "启动完成.");
  OnBalloon(aAppTitle + "启动完成", "提示");
}

void TMainPresenter::OnHint(int aPlatId, const std::string& aText) {
  // Ids of 0 or less go to the general hint and 1 or 2 to their platform; other ids are dropped.
  if (aPlatId <= 0) {
    FView.ShowHint(aText);
  } else if (aPlatId == 1 || aPlatId == 2) {
    FView.ShowPlatHint(aPlatId, aText);
  }
}

void TMainPresenter::OnTips(const std::string& aText) {
  FView.ShowTips(aText);
}

void TMainPresenter::OnBalloon(const std::string& aInfo, const std::string& aTitle) {
  if (FCore.GetParam("BT002", 1) != "1") return;
  FView.ShowBalloon(aInfo, aTitle, 1, 3000);
}

void TMainPresenter::OnVoice(const std::string& aText) {
  if (FCore.GetParam("BT001", 1) != "1") return;
  FView.Speak(aText);
}

void TMainPresenter::OnShopInfo(int aPlatId) {
  if (aPlatId != 1 && aPlatId != 2) return;
  TShopLine line;
  std::string err;
  if (!FCore.ShopLine(aPlatId, line, err)) {
    FView.ShowHint(err);
    return;
  }
  FView.ShowShop(aPlatId, line.Name, line.OpenTime.empty() ? "未设置" : line.OpenTime);
}

void TMainPresenter::OnSyncBroadcast(int aCount) {
  if (aCount > 0) {
    FCore.AdpterTotal();  // answers with 3025 / 0 when the totals are ready
    return;
  }
  ShowTotals();
}

void TMainPresenter::ShowTotals() {
  const TTodayTotals t = FCore.Totals();
  // For example, an amount of 12.5 shows as "12.50".
  FView.ShowTotals(t.ValidNum, FormatFloat("#0.00", t.ValidAmt), t.InvalidNum);
  const bool on1 = FCore.GetState(1) == 1 || FCore.GetState(1) == 2;
  const bool on2 = FCore.GetState(2) == 1 || FCore.GetState(2) == 2;
  // The big counter adds both platforms: new 3 and 2 with rev 1 and 0 give "5/1", then "3 / 1" and
  // "2 / 0".
  FView.ShowMiniCounters(IntToStr(t.New[1] + t.New[2]) + "/" + IntToStr(t.Rev[1] + t.Rev[2]),
                         IntToStr(t.New[1]) + " / " + IntToStr(t.Rev[1]),
                         IntToStr(t.New[2]) + " / " + IntToStr(t.Rev[2]), on1, on2);
}

void TMainPresenter::SetSwitch(int aPlatId, bool aOn) {
  (aPlatId == 1 ? FOn1 : FOn2) = aOn;
  FView.ShowSwitch(aPlatId, aOn);
}

void TMainPresenter::OnSwitchClicked(int aPlatId) {
  if (aPlatId != 1 && aPlatId != 2) return;
  // The core's state decides, not FOn1 or FOn2.
  const int64_t state = FCore.GetState(aPlatId);
  if (state == 1 || state == 2) {
    CloseShop(aPlatId);
  } else {
    OpenShop(aPlatId);
  }
}

void TMainPresenter::CloseShop(int aPlatId) {
  std::string err;
  if (FCore.OpenShop(aPlatId, false, err)) {
    FView.ShowPlatHint(aPlatId, "店铺停止营业成功");
    SetSwitch(aPlatId, false);
  } else {
    // The platform may still take orders, so the switch keeps saying so; our side stops anyway.
    SetSwitch(aPlatId, true);
    FView.ShowPlatHint(aPlatId, err);
    FView.MsgBox("停止营业操作失败！\r\n" + err, "消息");
  }
  // Set to 3 whether or not the platform accepted the close.
  FCore.SetState(aPlatId, 3);
  FCore.AdpterTotal();
}

void TMainPresenter::OpenShop(int aPlatId) {
  if (!FCore.PlatReady(aPlatId)) {
    SetSwitch(aPlatId, false);
    FView.MsgBox("还未绑定" + PlatName(aPlatId) + "账号，请到青禾外卖平台上绑定！", "消息");
    return;
  }
  std::string err;
  if (aPlatId == 1) {
    // A negative count means the check failed; a positive one means items are still unmapped.
    // Either way the shop stays closed.
    const int unmapped = FCore.ExistsPlatItemUnmap(err);
    if (unmapped < 0) {
      SetSwitch(aPlatId, false);
      FView.MsgBox("检查对应线下商品时出错，请重试！\r\n" + err, "消息");
      return;
    }
    if (unmapped > 0) {
      SetSwitch(aPlatId, false);
      FView.MsgBox("注意：存在商品还未对应线下商品！\r\n请在[商品管理]中点击[管理]做好线上商品与线下对应！", "消息");
      return;
    }
  }
  if (FCore.OpenShop(aPlatId, true, err)) {
    FView.ShowPlatHint(aPlatId, "店铺开始营业...");
    // State, sync stamp, switch and totals change only after the platform accepts.
    FCore.SetState(aPlatId, 1);
    FCore.SetSyncPoi(FClock());
    SetSwitch(aPlatId, true);
    FCore.AdpterTotal();
  } else {
    SetSwitch(aPlatId, false);
    FView.ShowPlatHint(aPlatId, err);
    FView.MsgBox("开启营业操作失败！\r\n" + err, "消息");
  }
}

void TMainPresenter::OnHeadDoubleClick() {
  const bool on = !FCore.SqlDebug();
  FCore.SetSqlDebug(on);
  FView.ShowSqlDebug(on);
}

void TMainPresenter::OnRefreshTotals() {
  FCore.AdpterTotal();
}

bool TMainPresenter::OnCloseRequest() {
  if (FExiting) {
    FCore.Shutdown();
    FView.Quit();
    return true;
  }
  // Without a tray the window would be lost; the mini window always offers the way back.
  FView.HideMain(FView.TrayAvailable());
  FView.ShowMini(true);
  return false;
}

void TMainPresenter::OnShowMainRequest() {
  FView.ShowMain();
}

void TMainPresenter::OnExitRequest() {
  // Set first so OnCloseRequest quits instead of hiding.
  FExiting = true;
  OnCloseRequest();
}

void TMainPresenter::OnReuploadItems(int aPlatId) {
  if (FCore.GetParam("BI001", 1) != "1") {
    FView.MsgBox("[系统设置]中设置了本客户端不管理商品！", "消息");
    return;
  }
  const int64_t state = FCore.GetState(aPlatId);
  if (state != 1 && state != 2) {
    FView.MsgBox("还未开启" + PlatName(aPlatId) + "，请点击[" + PlatName(aPlatId) + "]开关！", "消息");
    return;
  }
  // Both markers must be reset, pictures first, before the item stamp moves; a failure stops with
  // a message.
  if (!FCore.DelTransChange(aPlatId, "o2o_t_item_pic")) {
    FView.MsgBox("设置图片重传标记失败，请重试！", "消息");
    return;
  }
  if (!FCore.DelTransChange(aPlatId, "o2o_t_item_info")) {
    FView.MsgBox("设置商品重传标记失败，请重试！", "消息");
    return;
  }
  FCore.SetSyncItems(FClock());
}

}  // namespace nv
