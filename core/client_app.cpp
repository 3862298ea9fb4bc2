#include "core/client_app.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <thread>

#include "core/nvo2o.h"
#include "core/nvo2o_lib.h"
#include "core/ui_bridge.h"
#include "foundation/logger.h"
#include "foundation/nv_const.h"
#include "foundation/nv_lib.h"
#include "foundation/text.h"
#include "records/syn_data.h"

namespace nv {

const char* const kAppTitle = "青禾外卖平台助手";
const char* const kMainCaption = "青禾O2O服务";

namespace {

const std::string kRule(66, '-');

// Every hint, tips line, balloon and speech request of headless mode goes to the log and stdout.
void Say(const std::string& aText) {
  TnvLib::Log(aText, true);
  std::cout << aText << std::endl;
}

// Stops the program when asked to: the logged line goes to stderr and the log.
int Refuse(const std::string& aText, int aCode) {
  TnvLib::Log(aText, true);
  std::cerr << aText << std::endl;
  return aCode;
}

void ConnectHeadlessDisplay(TNVO2OLib& aLib) {
  aLib.FShowMainFormHint = [](const std::string& aHint) { Say("[提示] " + aHint); };
  aLib.FShowMainFormPlatHint = [](int aPlatId, const std::string& aHint) {
    Say("[提示][" + TNVO2OLib::GetPlatName(aPlatId) + "] " + aHint);
  };
  aLib.FShowMainFormTips = [](const std::string& aTips) { Say("[消息] " + aTips); };
  aLib.FShowMainFormBall = [](const std::string& aInfo, const std::string& aTitle, int, int) {
    Say("[气泡] " + aTitle + "：" + aInfo);
  };
  aLib.FShowMainFormVoice = [](const std::string& aText) { Say("[语音] " + aText); };
  aLib.FShowMainFormPoiInfo = [](int aPlatId) { Say("[门店] " + TNVO2OLib::GetPlatName(aPlatId) + "门店信息已更新"); };
}

}  // namespace

bool ParseClientArgs(const std::vector<std::string>& aArgs, TClientOptions& aOptions, std::string& aErro) {
  for (const std::string& a : aArgs) {
    if (a == "--headless") {
      aOptions.Headless = true;
    } else if (a == "--help" || a == "-h") {
      aOptions.Help = true;
    } else {
      aErro = "未知参数：" + a;
      return false;
    }
  }
  return true;
}

int RunClient(const TClientOptions& aOptions) {
  // Signals are taken by one waiting thread, so every worker started later inherits the mask.
  sigset_t sigs;
  sigemptyset(&sigs);
  sigaddset(&sigs, SIGTERM);
  sigaddset(&sigs, SIGINT);
  sigaddset(&sigs, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &sigs, nullptr);

  try {
    InitLogging("NVWM");
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  }

  if (TnvLib::CheckOnlyRunn("NVWMClient")) {
    TnvLib::Log("启动NVWMClient失败，已运行了一个实例，不允许重复运行.", true);
    DoneLogging();
    return 0;
  }
  TnvLib::Log(kRule, true);
  TnvLib::Log("启动NVWMClient...", true);
  TnvLib::SetDateFormat();

  int code = 0;
  TQueueUiBridge bridge;
  GUiBridge = &bridge;
  GO2O = new TNVO2O();

  // The signal thread turns SIGTERM into the exit command: AppTag 9 and the loop ends.
  std::atomic<bool> signalDone{false};
  std::thread signalThread([&] {
    int sig = 0;
    while (sigwait(&sigs, &sig) == 0) {
      if (signalDone) break;
      if (sig == SIGTERM || sig == SIGINT || sig == SIGHUP) {
        TnvLib::Log("收到退出信号(" + IntToStr(sig) + ")，正在退出", true);
        if (GSyn) GSyn->SetAppTag(9);
        GAppExiting = true;
        bridge.Quit();
        break;
      }
    }
  });

  if (!aOptions.Headless) {
    // The window build is not part of this program yet.
    code = Refuse("当前程序没有窗口界面，请使用 --headless 运行", 2);
  } else {
    ConnectHeadlessDisplay(*GO2OLib);
    std::string err;
    if (!TnvLib::CheckUpgrade(err)) TnvLib::Log("升级检测失败，" + err, true);

    if (!TNVConst::IsValidSoftVer(GConfig.softver)) {
      code = Refuse("未配置对接软件（NVWMConfig.ini [Option] SoftVer = \"" + GConfig.softver +
                        "\"），无窗口模式不能显示数据库设置窗口，请先配置后再启动",
                    2);
    } else {
      code = Refuse("无窗口模式的自动登录尚未可用：请使用窗口版本登录", 2);
    }
  }

  if (GSyn) GSyn->SetAppTag(9);
  GAppExiting = true;
  bridge.Quit();
  GO2O->StopWorkers();
  signalDone = true;
  pthread_kill(signalThread.native_handle(), SIGTERM);
  signalThread.join();
  delete GO2O;
  GO2O = nullptr;
  GUiBridge = nullptr;

  TnvLib::Log("退出NVWMClientOK.", true);
  TnvLib::Log(kRule, true);
  DoneLogging();
  return code;
}

}  // namespace nv
