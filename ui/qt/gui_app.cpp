#include "ui/qt/gui_app.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <cstdlib>

#include "core/nvo2o_lib.h"
#include "core/play_text.h"
#include "core/speech_settings.h"
#include "foundation/nv_const.h"
#include "foundation/nv_lib.h"
#include "platform/audio.h"
#include "records/syn_data.h"
#include "ui/board_core.h"
#include "ui/client_core.h"
#include "ui/qt/db_config_dialog.h"
#include "ui/qt/login_dialog.h"
#include "ui/qt/main_window.h"
#include "ui/qt/qt_ui_bridge.h"
#include "ui/qt/skin_style.h"
#include "ui/ui_settings.h"

namespace nv {

bool HasDesktop() {
  for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* v = std::getenv(var);
    if (v && *v) return true;
  }
  return false;
}

namespace {

// The core's display slots: called on worker threads, they copy their texts into a call that
// runs on the UI thread, where the main window (if it still exists) shows them.
void ConnectDisplay(TNVO2OLib& aLib, TQtUiBridge& aBridge, QPointer<TMainWindow>& aMain) {
  auto post = [&aBridge, &aMain](std::function<void(TMainWindow&)> aCall) {
    aBridge.Post([&aMain, call = std::move(aCall)] {
      if (aMain) call(*aMain);
    });
  };
  aLib.FShowMainFormHint = [post](const std::string& aHint) {
    post([aHint](TMainWindow& w) { w.Presenter().OnHint(0, aHint); });
  };
  aLib.FShowMainFormPlatHint = [post](int aPlatId, const std::string& aHint) {
    post([aPlatId, aHint](TMainWindow& w) { w.Presenter().OnHint(aPlatId, aHint); });
  };
  aLib.FShowMainFormTips = [post](const std::string& aTips) {
    post([aTips](TMainWindow& w) { w.Presenter().OnTips(aTips); });
  };
  aLib.FShowMainFormBall = [post](const std::string& aInfo, const std::string& aTitle, int, int) {
    post([aInfo, aTitle](TMainWindow& w) { w.Presenter().OnBalloon(aInfo, aTitle); });
  };
  // Speech plays on the reminder thread that asked for it, so the window never waits for audio.
  aLib.FShowMainFormVoice = [post](const std::string& aText) {
    post([aText](TMainWindow& w) { w.Presenter().OnTips("[语音] " + aText); });
    PlayText(aText);
  };
  aLib.FShowMainFormPoiInfo = [post](int aPlatId) {
    post([aPlatId](TMainWindow& w) { w.Presenter().OnShopInfo(aPlatId); });
  };
}

int GuiMain(TQtUiBridge& aBridge) {
  TNVSkin skin("");
  GSkin = &skin;
  ApplySkin(skin);
  QPointer<TMainWindow> main;
  ConnectDisplay(*GO2OLib, aBridge, main);
  aBridge.SetHandler([&main](const TUiMessage& aMsg) {
    if (!main) return;
    main->HandleMessage(aMsg);
    if (aMsg.Msg == WM_MSG_SYNC_BROADCAST && aMsg.WParam > 0) {
      std::string err;
      if (!NotifyHostApp(err)) TnvLib::Log("通知宿主程序失败：" + err, true);
    }
  });
  SetAudioOutFolder(SpeechAudioOutFolder());

  TClientCore core;
  // Outlives the runner, whose workers may still use it while it waits for them.
  TBoardCore boardCore;
  int code = 0;
  {
    TQtTaskRunner runner(aBridge);
    // A product that is not set up (first start) is chosen in the database dialog.
    if (!TNVConst::IsValidSoftVer(GConfig.softver)) {
      TDBConfigDialog dlg(core, runner, false);
      if (dlg.exec() == QDialog::Accepted) {
        GConfig.softver = TnvLib::IniOptRead("SoftVer", "");
        TNVConst::InitSoftDockConfig();
        // The kitchen print address and the product's flags come from the section just written.
        TNVO2OLib::LoadSoftConfig();
      }
    }
    if (TNVConst::IsValidSoftVer(GConfig.softver)) {
      TLoginDialog login(core, runner);
      if (login.exec() == QDialog::Accepted) {
        skin.LoadSkin(UiSetting(kMainSkin));
        ApplySkin(skin);
        TMainWindow window(core);
        window.AddPages(boardCore, runner);
        main = &window;
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        window.resize(std::min(1024, work.width()), std::min(768, work.height()));
        if (GConfig.IsFullScreen) {
          window.showMaximized();
        } else {
          window.show();
        }
        window.Begin();
        // SIGTERM (taken by the signal thread) ends the program like "退出程序".
        QTimer exitPoll;
        QObject::connect(&exitPoll, &QTimer::timeout, &window, [&window] {
          if (GAppExiting) window.Presenter().OnExitRequest();
        });
        exitPoll.start(200);
        TnvLib::Log(std::string(kMainCaption) + "启动完成", true);
        code = qApp->exec();
        main = nullptr;
      }
    }
    // Workers may be waiting for the UI thread; from here on they are not.
    if (GSyn) GSyn->SetAppTag(9);
    GAppExiting = true;
    aBridge.Close();
  }
  aBridge.SetHandler(nullptr);
  GSkin = nullptr;
  return code;
}

}  // namespace

int RunGuiClient(int aArgc, char** aArgv, TClientOptions aOptions, const std::function<void()>& aWithApp) {
  QApplication app(aArgc, aArgv);
  QApplication::setApplicationName("NVWMClient");
  QApplication::setApplicationDisplayName(kAppTitle);
  // Hidden to the tray or the mini window, the program keeps serving orders.
  QApplication::setQuitOnLastWindowClosed(false);
  if (aWithApp) aWithApp();
  TQtUiBridge bridge;
  aOptions.UiBridge = &bridge;
  aOptions.GuiMain = [&bridge] { return GuiMain(bridge); };
  return RunClient(aOptions);
}

}  // namespace nv
