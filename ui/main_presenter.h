// TNVMain's logic: account panel, platform switches, counters, display requests of the core,
// close-to-tray and exit. The view only shows and forwards.
#pragma once

#include <functional>
#include <string>

#include "ui/client_core.h"

namespace nv {

// What the main window shows. Platform ids are 1 (美团) and 2 (饿了么).
class IMainView {
 public:
  virtual ~IMainView() = default;
  virtual void ShowAccount(const std::string& aWmId, const std::string& aSoftTitle, const std::string& aSoftIdLine,
                           const std::string& aBranchLine, const std::string& aOperLine) = 0;
  virtual void ShowHint(const std::string& aHint) = 0;
  virtual void ShowPlatHint(int aPlatId, const std::string& aHint) = 0;
  virtual void ShowTips(const std::string& aTips) = 0;  // the icon only with a text
  virtual void ShowBalloon(const std::string& aInfo, const std::string& aTitle, int aFlag, int aTimeoutMs) = 0;
  virtual void Speak(const std::string& aText) = 0;
  virtual void ShowShop(int aPlatId, const std::string& aName, const std::string& aOpenTime) = 0;
  // The switch as shown, and whether the row has the open colours.
  virtual void ShowSwitch(int aPlatId, bool aOn) = 0;
  virtual void ShowTotals(int aValid, const std::string& aAmount, int aInvalid) = 0;
  virtual void ShowMiniCounters(const std::string& aBig, const std::string& aPlat1, const std::string& aPlat2,
                                bool aOn1, bool aOn2) = 0;
  virtual void ShowSqlDebug(bool aOn) = 0;
  virtual void MsgBox(const std::string& aText, const std::string& aTitle) = 0;
  // Hides the main window; aToTray: show the tray icon (only when a tray exists).
  virtual void HideMain(bool aToTray) = 0;
  virtual void ShowMain() = 0;
  virtual void ShowMini(bool aShow) = 0;
  // Really closes (ends the message loop).
  virtual void Quit() = 0;
  virtual bool TrayAvailable() const = 0;
};

class TMainPresenter {
 public:
  TMainPresenter(IMainView& aView, IClientCore& aCore, std::function<TDateTime()> aClock);

  // First show: account panel, switches off, tips and hint cleared.
  void InitUI();
  // The start timer: parameters, totals, the order puller, the upload stamps.
  void Start(const std::string& aAppTitle);

  // Display requests (already on the UI thread).
  void OnHint(int aPlatId, const std::string& aText);
  void OnTips(const std::string& aText);
  // 1126: only when "BT002" value 1 is "1".
  void OnBalloon(const std::string& aInfo, const std::string& aTitle);
  // 1127: only when "BT001" value 1 is "1".
  void OnVoice(const std::string& aText);
  void OnShopInfo(int aPlatId);
  // 3025: order data changed (aCount > 0) or the totals are ready (aCount 0).
  void OnSyncBroadcast(int aCount);

  void OnSwitchClicked(int aPlatId);
  void OnHeadDoubleClick();
  void OnRefreshTotals();
  // "X", "-" or the window manager's close: hide, keep the threads running. True when the window
  // really closes.
  bool OnCloseRequest();
  void OnShowMainRequest();
  void OnExitRequest();
  void OnReuploadItems(int aPlatId);

  bool Exiting() const { return FExiting; }
  bool SwitchOn(int aPlatId) const { return aPlatId == 1 ? FOn1 : FOn2; }

 private:
  void CloseShop(int aPlatId);
  void OpenShop(int aPlatId);
  void SetSwitch(int aPlatId, bool aOn);
  void ShowTotals();

  IMainView& FView;
  IClientCore& FCore;
  std::function<TDateTime()> FClock;
  bool FOn1 = false;
  bool FOn2 = false;
  bool FExiting = false;
  bool FUIInited = false;
};

}  // namespace nv
