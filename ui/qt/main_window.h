// TNVMain (the main window) and TNVMain2 (the mini window at the right screen edge): the Qt views
// of TMainPresenter. The core's display requests and window messages arrive through the Qt UI
// bridge, already on the UI thread.
#pragma once

#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTimer>
#include <memory>

#include "core/ui_bridge.h"
#include "ui/main_presenter.h"
#include "ui/qt/nv_controls.h"

namespace nv {

class TBoardPage;
class TDesktopNotify;
class TMainWindow;
class TO2OReportPage;
class IBoardCore;
class ITaskRunner;

class TMiniWindow : public QWidget {
  Q_OBJECT
 public:
  explicit TMiniWindow(TMainWindow& aMain);
  void ShowCounters(const QString& aBig, const QString& aPlat1, const QString& aPlat2, bool aOn1, bool aOn2);
  // 0: only the counter part shows; 1: fully in view.
  int UIState() const { return FUIState; }
  void Place(int aState);
  QPushButton* ShowMainButton() const { return FShowMain; }
  QPushButton* ExitButton() const { return FExit; }
  QLabel* BigLabel() const { return FBig; }

 protected:
  void enterEvent(QEnterEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;

 private:
  TMainWindow& FMain;
  QWidget* FCounter;
  QLabel* FBig;
  QLabel* FPlat1;
  QLabel* FPlat2;
  QPushButton* FShowMain;
  QPushButton* FExit;
  QTimer FLeave;
  int FUIState = 0;
};

class TMainWindow : public QMainWindow, public IMainView {
  Q_OBJECT
 public:
  TMainWindow(IClientCore& aCore, QWidget* aParent = nullptr);
  ~TMainWindow() override;

  TMainPresenter& Presenter() { return *FPresenter; }
  // A window message from the core (UI thread).
  void HandleMessage(const TUiMessage& aMsg);
  // First show: account panel and the start timer.
  void Begin();
  // Builds the order board and reports pages, enables their labels and opens the board.
  void AddPages(IBoardCore& aBoardCore, ITaskRunner& aRunner);
  // 0 message record, 1 order board, 2 reports.
  void ShowPage(int aPage);
  TBoardPage* Board() const { return FBoard; }
  TO2OReportPage* Report() const { return FReport; }

  // IMainView
  void ShowAccount(const std::string& aWmId, const std::string& aSoftTitle, const std::string& aSoftIdLine,
                   const std::string& aBranchLine, const std::string& aOperLine) override;
  void ShowHint(const std::string& aHint) override;
  void ShowPlatHint(int aPlatId, const std::string& aHint) override;
  void ShowTips(const std::string& aTips) override;
  void ShowBalloon(const std::string& aInfo, const std::string& aTitle, int aFlag, int aTimeoutMs) override;
  void Speak(const std::string& aText) override;
  void ShowShop(int aPlatId, const std::string& aName, const std::string& aOpenTime) override;
  void ShowSwitch(int aPlatId, bool aOn) override;
  void ShowTotals(int aValid, const std::string& aAmount, int aInvalid) override;
  void ShowMiniCounters(const std::string& aBig, const std::string& aPlat1, const std::string& aPlat2, bool aOn1,
                        bool aOn2) override;
  void ShowSqlDebug(bool aOn) override;
  void MsgBox(const std::string& aText, const std::string& aTitle) override;
  void HideMain(bool aToTray) override;
  void ShowMain() override;
  void ShowMini(bool aShow) override;
  void Quit() override;
  bool TrayAvailable() const override;

  // Parts the view tests reach.
  TNVSwichBox* Switch(int aPlatId) const { return aPlatId == 1 ? FSwitch1 : FSwitch2; }
  QLabel* SoftIdLabel() const { return FSoftId; }
  QLabel* TotalsLabel(int aIndex) const { return FTotals[aIndex]; }
  QLabel* TipsLabel() const { return FTips; }
  QLabel* HintLabel() const { return FHint; }
  QLabel* SqlDebugLabel() const { return FSqlDebug; }
  QPushButton* ToolButton(int aIndex) const { return FTools[aIndex]; }
  QListWidget* Activity() const { return FActivity; }
  TMiniWindow* Mini() const { return FMini.get(); }
  QSystemTrayIcon* Tray() const { return FTray; }
  // Test hook: whether a tray exists (the platform's answer by default).
  void SetTrayAvailable(bool aOn) { FTrayOverride = aOn ? 1 : 0; }

 protected:
  void closeEvent(QCloseEvent* aEvent) override;
  void resizeEvent(QResizeEvent* aEvent) override;
  bool eventFilter(QObject* aObject, QEvent* aEvent) override;

 private:
  QWidget* BuildHead();
  QWidget* BuildLeft();
  QWidget* BuildPlatRow(int aPlatId);
  void AddActivity(const QString& aText);

  IClientCore& FCore;
  std::unique_ptr<TMainPresenter> FPresenter;
  std::unique_ptr<TMiniWindow> FMini;
  TDesktopNotify* FNotify;
  QSystemTrayIcon* FTray = nullptr;
  QWidget* FHead = nullptr;
  QLabel* FAccount = nullptr;
  QLabel* FTitle = nullptr;
  QLabel* FSqlDebug = nullptr;
  QPushButton* FTools[5] = {};
  QLabel* FSoftTitle = nullptr;
  QLabel* FSoftId = nullptr;
  QLabel* FBranch = nullptr;
  QLabel* FOper = nullptr;
  TNVSwichBox* FSwitch1 = nullptr;
  TNVSwichBox* FSwitch2 = nullptr;
  QLabel* FShop[3] = {};
  QLabel* FPlatHint[3] = {};
  QPushButton* FSummary = nullptr;
  QLabel* FTotals[3] = {};
  QListWidget* FActivity = nullptr;
  QStackedWidget* FPages = nullptr;
  TBoardPage* FBoard = nullptr;
  TO2OReportPage* FReport = nullptr;
  QPushButton* FRecord = nullptr;
  QLabel* FHint = nullptr;
  QLabel* FTips = nullptr;
  int FTrayOverride = -1;
  bool FBegun = false;
};

}  // namespace nv
