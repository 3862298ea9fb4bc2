// The Qt views on the offscreen platform: what they show, what clicks and keys do, and that the
// UI bridge delivers a worker's messages on the UI thread.
#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>

#include "tests/ui/fake_core.h"
#include "tests/ui/qt_test_env.h"
#include "ui/qt/db_config_dialog.h"
#include "ui/qt/login_dialog.h"
#include "ui/qt/main_window.h"
#include "ui/qt/msg_box.h"
#include "ui/qt/nv_controls.h"
#include "ui/qt/nv_forms.h"
#include "ui/qt/qt_ui_bridge.h"
#include "ui/qt/skin_style.h"

namespace nv {
namespace {

using test::TFakeCore;

// Answers the next modal message box: records its text and presses aKey in it.
struct BoxAnswer {
  // The text of the message label of the box that was answered; it stays empty until the timer
  // finds a modal box.
  QString Text;
  int Result = -2;
  // The timer has to fire inside the modal loop that the box opens, because the click or key that
  // opens the box returns only after the box is gone; for that reason the tests arm it before that
  // input.
  void Arm(int aKey, int aDelayMs = 0) {
    QTimer::singleShot(aDelayMs, [this, aKey] {
      auto* box = qobject_cast<TMsgBox*>(QApplication::activeModalWidget());
      // While no modal TMsgBox is active yet, it re-arms every 20 ms with no limit, so a box that
      // appears only after queued work still gets answered.
      if (!box) return Arm(aKey, 20);
      Text = box->MessageLabel()->text();
      // An aKey of 0 presses nothing, and the box is only closed.
      if (aKey) {
        QTest::keyClick(box, static_cast<Qt::Key>(aKey));
      }
      // Some keys leave the box open (Esc on an information box, as in KeysAndClose), so closing
      // it here lets the caller's modal loop end.
      if (box->isVisible()) box->close();
    });
  }
};

// Polls every 10 ms while QTest::qWait processes events, so queued posts and done callbacks can
// run; after aMs (5000 gives at most 500 polls) it returns one last check of the condition.
bool WaitFor(const std::function<bool()>& aCond, int aMs = 5000) {
  for (int waited = 0; waited < aMs; waited += 10) {
    if (aCond()) return true;
    QTest::qWait(10);
  }
  return aCond();
}

TEST(QtBridge, WorkerPostsArriveInOrderOnTheUiThreadWithTheirOwnText) {
  TQtUiBridge bridge;
  std::vector<intptr_t> got;
  std::vector<std::string> texts;
  bool offThread = false;
  const auto ui = std::this_thread::get_id();
  // The handler runs on whichever thread the bridge calls it from; offThread records any call that
  // was not on the test's UI thread.
  bridge.SetHandler([&](const TUiMessage& aMsg) {
    offThread |= std::this_thread::get_id() != ui;
    got.push_back(aMsg.WParam);
  });
  std::thread worker([&] {
    // WParam counts 1..50, so the loop below can check that posts are handled in the order they
    // were made.
    for (int i = 1; i <= 50; ++i) bridge.PostMessage(TUiMessage{1, WM_MSG_SYNC_BROADCAST, i, 0});
    std::string text = "新订单";
    // The closure captures a copy of text at post time; overwriting text afterwards shows that the
    // posted work keeps its own string.
    bridge.Post([&texts, ui, copy = text, &offThread] {
      offThread |= std::this_thread::get_id() != ui;
      texts.push_back(copy);
    });
    text = "changed after posting";
    // A send returns only when the UI thread has handled it.
    bridge.SendMessage(TUiMessage{1, WM_MSG_SYNC_BROADCAST, 99, 0});
    // When the send returns on the worker, all 50 earlier posts and the send itself have been
    // handled, so 51 values are already recorded.
    EXPECT_EQ(got.size(), 51u);
  });
  while (got.size() < 51) QTest::qWait(5);
  worker.join();
  EXPECT_FALSE(offThread);
  ASSERT_EQ(got.size(), 51u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(got[i], i + 1);
  EXPECT_EQ(got.back(), 99);
  EXPECT_EQ(texts, std::vector<std::string>{"新订单"});
}

TEST(QtBridge, CloseReleasesAWaitingSender) {
  TQtUiBridge bridge;
  std::atomic<bool> returned{false};
  // The UI thread does not run its loop (as while it joins the workers at shut-down).
  std::thread worker([&] {
    // Nothing processes events, so this send cannot be handled and the worker stays blocked in it.
    bridge.SendMessage(TUiMessage{1, WM_MSG_MAINFORM_SHOW_POIINFO, 1, 0});
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(returned);
  // Close must wake the blocked sender; without that, the join below would never return.
  bridge.Close();
  worker.join();
  EXPECT_TRUE(returned);
}

TEST(QtRunner, WorkRunsOffTheUiThreadAndDoneOnIt) {
  TQtUiBridge bridge;
  TQtTaskRunner runner(bridge);
  std::thread::id workThread, doneThread;
  bool done = false;
  // The first callable runs on a worker thread and the second is delivered back on the UI thread
  // once the first has finished.
  runner.Run([&] { workThread = std::this_thread::get_id(); },
             [&] {
               doneThread = std::this_thread::get_id();
               done = true;
             });
  ASSERT_TRUE(WaitFor([&] { return done; }));
  EXPECT_NE(workThread, std::this_thread::get_id());
  EXPECT_EQ(doneThread, std::this_thread::get_id());
}

TEST(QtMsgBox, KeysAndClose) {
  const struct {
    const char* Name;
    bool Question;
    // Result 1 means confirmed, 0 means a query declined with Esc, and -1 means no decision; an
    // information box ignores Esc and stays open.
    int Key;  // 0: closed with the window's close, -1: with its title bar's "X"
    int Result;
    bool StaysOpen;
  } cases[] = {
      {"info Enter", false, Qt::Key_Return, 1, false},
      {"info Esc does nothing", false, Qt::Key_Escape, -1, true},
      {"info closed", false, 0, -1, false},
      {"query Esc", true, Qt::Key_Escape, 0, false},
      {"query Enter", true, Qt::Key_Enter, 1, false},
      {"query closed", true, 0, -1, false},
      {"query X", true, -1, -1, false},
  };
  for (const auto& c : cases) {
    TMsgBox box("门店已打开", c.Question ? "询问" : "消息", "", c.Question);
    box.show();
    // The Cancel button exists only on a query box.
    EXPECT_EQ(box.CancelButton()->isVisible(), c.Question) << c.Name;
    if (c.Key > 0) {
      QTest::keyClick(&box, static_cast<Qt::Key>(c.Key));
    } else if (c.Key < 0) {
      QTest::mouseClick(box.CloseButton(), Qt::LeftButton);
    } else {
      box.close();
    }
    EXPECT_EQ(box.FiResult, c.Result) << c.Name;
    EXPECT_EQ(box.isVisible(), c.StaysOpen) << c.Name;
  }
}

// A page that counts its builds and reloads.
class TCountingPage : public TNVO2OForm {
 public:
  TCountingPage() : TNVO2OForm("线上订单") {}
  int Inits = 0, Refreshes = 0;

 protected:
  // Counting after the base InitUI shows how many times the page was built; RefreshData counts
  // reloads.
  void InitUI() override {
    TNVO2OForm::InitUI();
    ++Inits;
  }
  void RefreshData() override { ++Refreshes; }
};

TEST(QtForms, PageBuildsOnceAndReloadsAfterEveryShow) {
  QWidget host;
  TCountingPage page;
  page.setParent(&host);
  host.show();
  EXPECT_FALSE(page.isWindow());  // embedded, no title bar of its own
  EXPECT_FALSE(page.TitleBar()->isVisible());
  for (int show = 1; show <= 2; ++show) {
    page.show();
    // It stays 1 on the second show, because the page is built only once.
    EXPECT_EQ(page.Inits, 1);
    EXPECT_EQ(page.Refreshes, show - 1);  // not yet: the data follows the show
    // QTRY_COMPARE keeps processing events until the reload queued by the show has run.
    QTRY_COMPARE(page.Refreshes, show);
    page.hide();
  }
}

TEST(QtForms, DialogCancelXAndEscCloseWithoutADecision) {
  // The values 0, 1 and 2 close the dialog with Cancel, the title bar's X and Esc respectively.
  for (int how = 0; how < 3; ++how) {
    TNVUIForm form;
    form.SetTitle("设置");
    form.show();
    EXPECT_EQ(form.TitleLabel()->text(), "设置");
    EXPECT_TRUE(form.CloseButton()->isVisible());
    EXPECT_FALSE(form.MinimizeButton()->isVisible());
    if (how == 0) QTest::mouseClick(form.CancelButton(), Qt::LeftButton);
    if (how == 1) QTest::mouseClick(form.CloseButton(), Qt::LeftButton);
    if (how == 2) QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible()) << how;
    EXPECT_EQ(form.result(), QDialog::Rejected) << how;
    EXPECT_EQ(form.FiResult, -1) << how;
  }
}

TEST(QtControls, SwitchCheckBoxAndProgressBar) {
  TNVSwichBox sw;
  sw.resize(96, 48);
  sw.Init(true);
  sw.show();
  // A callback that refuses the change leaves the switch off after the click.
  sw.OnNVSwichBoxChecked = [](TNVSwichBox*, bool& aChecked) { aChecked = false; };
  QTest::mouseClick(&sw, Qt::LeftButton);
  EXPECT_FALSE(sw.Checked());
  sw.OnNVSwichBoxChecked = nullptr;
  QTest::mouseClick(&sw, Qt::LeftButton);
  EXPECT_TRUE(sw.Checked());
  sw.setEnabled(false);
  // The switch is disabled before SetChecked(false) and the click, and it still reads checked
  // afterwards.
  sw.SetChecked(false);
  QTest::mouseClick(&sw, Qt::LeftButton);
  EXPECT_TRUE(sw.Checked());  // a disabled switch keeps its state

  TNVCheckBox box("记住账号");
  box.Init();
  box.show();
  QTest::mouseClick(&box, Qt::LeftButton);
  EXPECT_TRUE(box.Checked());
  // kTouch is the height the check box must at least ask for.
  EXPECT_GE(box.sizeHint().height(), kTouch);

  TNVProgressBar bar;
  bar.resize(320, 26);
  // With zero steps the bar reads 100 % and a step fills the whole 320-pixel width.
  bar.Init(0);
  EXPECT_EQ(bar.Text(), "100 %");
  bar.StepIt();
  EXPECT_EQ(bar.BarWidth(), 320);
  // Four steps: two StepIt calls give 2/4, shown as "50.00 %".
  bar.Init(4);
  bar.StepIt();
  bar.StepIt();
  EXPECT_EQ(bar.Text(), "50.00 %");
  bar.StepIt(10);
  EXPECT_EQ(bar.BarWidth(), 170);
}

TEST(QtDBConfig, EmbeddedPineStoreSavedFromTheDialog) {
  TFakeCore core;
  core.Soft = "";
  core.Dirs = {"/pos"};
  TInlineRunner runner;
  // The last argument false leaves the product list open; the next test passes true and finds it
  // disabled.
  TDBConfigDialog dlg(core, runner, false);
  dlg.show();
  EXPECT_EQ(dlg.Products()->currentIndex(), -1);
  dlg.Products()->setCurrentIndex(4);  // 松岭POS商业版
  // Choosing this product switches to the embedded store, which hides the server fields and shows
  // the folder path.
  EXPECT_TRUE(dlg.EmbeddedChoice()->isChecked());
  EXPECT_FALSE(dlg.Edit(TDBField::Host)->isVisible());
  ASSERT_TRUE(dlg.Edit(TDBField::SoftPath)->isVisible());
  dlg.Edit(TDBField::SoftPath)->clear();
  QTest::keyClicks(dlg.Edit(TDBField::SoftPath), "/pos");
  QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // The typed "/pos" is saved with a trailing slash, under the section named after the product,
  // together with the sqlite engine.
  EXPECT_EQ(core.Ini["db_pinepos_nvwaimai/DBSoftPath"], "/pos/");
  EXPECT_EQ(core.Ini["db_pinepos_nvwaimai/DBEngine"], "sqlite");
}

TEST(QtDBConfig, FailedConnectionTestIsShownAndNothingSaved) {
  TFakeCore core;
  core.Soft = "db_t3dinner_nvdinner";
  // The failed connection test runs inline when OK is clicked, before anything is written to the
  // settings.
  core.TestOk = false;
  core.TestErro = "[FreeTDS][SQL Server]Unable to connect to data source";
  TInlineRunner runner;
  TDBConfigDialog dlg(core, runner, true);
  dlg.show();
  EXPECT_FALSE(dlg.Products()->isEnabled());  // locked to the product being connected
  EXPECT_TRUE(dlg.Edit(TDBField::Pswd)->echoMode() == QLineEdit::Password);
  BoxAnswer answer;
  // The error box opens during the OK click, so the answer is armed first and is pressing Return.
  answer.Arm(Qt::Key_Return);
  QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
  EXPECT_TRUE(answer.Text.startsWith("测试连接数据库失败：")) << answer.Text.toStdString();
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(core.Ini.count("db_t3dinner_nvdinner/DBHost"), 0u);
  EXPECT_TRUE(dlg.OkButton()->isEnabled());
}

TEST(QtLogin, EnterNavigationAndAWrongPassword) {
  TFakeCore core;
  core.LoginOk = false;
  core.LoginErro = "账号或密码错误";
  TInlineRunner runner;
  TLoginDialog dlg(core, runner);
  dlg.show();
  EXPECT_FALSE(dlg.LoginButton()->isEnabled());  // until the store is connected
  // Connecting to the store happens through the runner; the login button becomes usable only
  // afterwards.
  ASSERT_TRUE(WaitFor([&] { return dlg.LoginButton()->isEnabled(); }));
  EXPECT_EQ(dlg.SoftLabel()->text(), "松岭POS商业版");
  dlg.AccountEdit()->setFocus();
  QTest::keyClicks(dlg.AccountEdit(), "100000");
  // Return in the account field moves the focus to the password instead of logging in.
  QTest::keyClick(dlg.AccountEdit(), Qt::Key_Return);
  EXPECT_TRUE(dlg.PasswordEdit()->hasFocus());
  QTest::keyClicks(dlg.PasswordEdit(), "bad");
  BoxAnswer answer;
  answer.Arm(Qt::Key_Return);
  QTest::keyClick(dlg.PasswordEdit(), Qt::Key_Return);
  // The box adds "！" to the core's error text, while the status label shows it unchanged.
  EXPECT_EQ(answer.Text, "账号或密码错误！");
  EXPECT_EQ(dlg.StatusLabel()->text(), "账号或密码错误");
  EXPECT_TRUE(dlg.LoginButton()->isEnabled());
  EXPECT_TRUE(dlg.isVisible());
}

TEST(QtMain, ShowsTheSessionAndCountersFromAWorker) {
  TFakeCore core;
  core.Soft_Id = "0";
  core.Tot.ValidNum = 3;
  core.Tot.ValidAmt = 88.5;
  core.Tot.New[1] = 2;
  TMainWindow w(core);
  w.SetTrayAvailable(false);
  w.resize(1024, 768);
  w.show();
  w.Begin();
  // A Soft_Id of "0" hides the label for the software id.
  EXPECT_TRUE(w.SoftIdLabel()->isHidden());
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(w.ToolButton(i)->isEnabled()) << i;
    EXPECT_FALSE(w.ToolButton(i)->toolTip().isEmpty()) << i;
  }
  EXPECT_TRUE(w.ToolButton(4)->isEnabled());
  TQtUiBridge bridge;
  bridge.SetHandler([&w](const TUiMessage& aMsg) { w.HandleMessage(aMsg); });
  // PostMessage does not wait for the UI thread, so joining right away cannot block; the message
  // is handled only once WaitFor processes events.
  std::thread worker([&] { bridge.PostMessage(TUiMessage{1, WM_MSG_SYNC_BROADCAST, 0, 0}); });
  worker.join();
  // The totals and the "2/0" of the mini window come from the fake's ValidNum 3, ValidAmt 88.5
  // (shown with two decimals) and New[1] 2.
  ASSERT_TRUE(WaitFor([&] { return w.TotalsLabel(0)->text() == "有效订单：3笔"; }));
  EXPECT_EQ(w.TotalsLabel(1)->text(), "预计收入：88.50元");
  EXPECT_EQ(w.Mini()->BigLabel()->text(), "2/0");
  // Every part of the window fits 1024x768.
  EXPECT_LE(w.minimumSizeHint().width(), 1024);
  EXPECT_LE(w.minimumSizeHint().height(), 768);
}

TEST(QtMain, CloseHidesWithoutATrayTheMiniWindowStaysAndExitQuits) {
  TFakeCore core;
  TMainWindow w(core);
  w.SetTrayAvailable(false);
  w.show();
  w.Begin();
  // Without a tray, closing only hides the main window; the core is not shut down and the mini
  // window remains as the way back.
  w.close();
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(w.Tray()->isVisible());
  EXPECT_TRUE(w.Mini()->isVisible());
  EXPECT_FALSE(core.Called("Shutdown"));
  QTest::mouseClick(w.Mini()->ShowMainButton(), Qt::LeftButton);
  EXPECT_TRUE(w.isVisible());
  // Only the mini window's exit button calls Shutdown on the core and hides the mini window too.
  QTest::mouseClick(w.Mini()->ExitButton(), Qt::LeftButton);
  EXPECT_TRUE(core.Called("Shutdown"));
  EXPECT_FALSE(w.Mini()->isVisible());
}

TEST(QtMain, SwitchClickOpensTheShopThroughThePresenter) {
  TFakeCore core;
  core.Ready[2] = true;
  TMainWindow w(core);
  w.show();
  w.Begin();
  // Shop 2 is marked ready, so the click asks the core to open it; the switch turns on only after
  // the open has been handled, hence the wait.
  QTest::mouseClick(w.Switch(2), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return w.Switch(2)->Checked(); }));
  EXPECT_EQ(core.States[2], 1);
  EXPECT_TRUE(core.Called("Open 2"));
}

}  // namespace
}  // namespace nv
