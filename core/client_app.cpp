/*
 * Drives the client program from start to exit. RunClient either saves an account or database
 * password and returns, or blocks the termination signals and builds the core through
 * TCoreObjects. It then takes one of three paths: a one-shot dish command, the window build's
 * GuiMain, or headless mode. Headless mode wires the library's display callbacks to the log and
 * stdout, runs HeadlessLogin and then HeadlessStart, and serves queued UI messages until a signal
 * quits the bridge. Every path ends in the same teardown, which stops the workers before the core
 * is freed.
 */
#include "core/client_app.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <thread>

#include "cloud/qyx_plat_sdk.h"
#include "core/core_objects.h"
#include "core/nvo2o.h"
#include "core/nvo2o_lib.h"
#include "core/play_text.h"
#include "core/speech_settings.h"
#include "core/ui_bridge.h"
#include "foundation/logger.h"
#include "foundation/nv_const.h"
#include "foundation/nv_lib.h"
#include "foundation/secret_box.h"
#include "foundation/settings.h"
#include "foundation/text.h"
#include "platform/audio.h"
#include "records/catalogue_records.h"
#include "records/syn_data.h"
#include "records/syn_total.h"
#include "store/nvo2o_dm.h"

namespace nv {

const char* const kAppTitle = "青禾外卖平台助手";
const char* const kMainCaption = "青禾O2O服务";

namespace {

// A 66-dash separator that frames each run's start and end in the log.
const std::string kRule(66, '-');

// Every hint, tips line, balloon and speech request of headless mode goes to the log and stdout.
constexpr int kMaxRetryPauseSeconds = 60;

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

// A line the window would show: in the log at the level the window shows it with, and on stdout.
void Show(int aLevel, const std::string& aText) {
  // The tag is picked by the level's low two bits: 0 to 3 map to message, hint, warning and error,
  // and other values wrap around (5 shows as a hint).
  static const char* const kTags[] = {"[消息] ", "[提示] ", "[警告] ", "[错误] "};
  // A logger failure is swallowed so that the stdout line is still written.
  try {
    if (auto logger = GLoggerShared()) logger->WriteLog(aText, aLevel);
  } catch (...) {
  }
  std::cout << kTags[aLevel & 3] << aText << std::endl;
}

// Speech plays on the calling thread (the reminder thread); the output says where it went.
void Speak(const std::string& aText) {
  Say("[语音] " + aText);
  // The counter is compared before and after playback to tell whether PlayText wrote a file
  // instead of using the sound card; the file is named only in that case.
  const int before = AudioFilesWritten();
  if (PlayText(aText) && AudioFilesWritten() > before) Say("[语音] 已写入声音文件：" + AudioLastFile());
}

void ConnectHeadlessDisplay(TNVO2OLib& aLib) {
  aLib.FShowMainFormHint = [](const std::string& aHint) { Say("[提示] " + aHint); };
  aLib.FShowMainFormPlatHint = [](int aPlatId, const std::string& aHint) {
    Say("[提示][" + TNVO2OLib::GetPlatName(aPlatId) + "] " + aHint);
  };
  // The tips line (cleared with an empty text) and the balloon (aFlag 1 information, 2 warning,
  // 3 error) at their window levels.
  aLib.FShowMainFormTips = [](const std::string& aTips) {
    // An empty text clears the window's tips line; headless mode has nothing to clear, so it
    // prints nothing.
    if (!aTips.empty()) Show(0, aTips);
  };
  aLib.FShowMainFormBall = [](const std::string& aInfo, const std::string& aTitle, int aFlag, int) {
    // Flags outside 1..3 fall back to level 1, and the fourth argument is ignored here.
    Show(aFlag >= 1 && aFlag <= 3 ? aFlag : 1, aTitle + "：" + aInfo);
  };
  aLib.FShowMainFormVoice = Speak;
  aLib.FShowMainFormPoiInfo = [](int aPlatId) { Say("[门店] " + TNVO2OLib::GetPlatName(aPlatId) + "门店信息已更新"); };
}

std::string WmKeyDecrypted() {
  return TNVO2OLib::SavedPassword();
}

// A back-office box often starts before its network or its database server: a connection that
// failed at start is tried again after 1 s, then twice as long each time up to a minute. False when
// the program is asked to end while it waits.
bool WaitBeforeRetry(int aAttempt, const std::string& aWhat, const std::string& aErro) {
  // The pause doubles with each attempt: attempt 1 waits 1 s, 2 waits 2 s, 6 waits 32 s, and 7
  // would wait 64 s but is capped to 60. The shift itself is capped at 6, so large attempt counts
  // never overflow.
  const int seconds = std::min(kMaxRetryPauseSeconds, 1 << std::min(aAttempt - 1, 6));
  Say("[重试] " + aWhat + "失败（第" + IntToStr(aAttempt) + "次）：" + aErro + "，" + IntToStr(seconds) + "秒后重试");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // Sleeps in 100 ms steps so that an exit request is noticed within a tenth of a second.
  while (std::chrono::steady_clock::now() < until) {
    if (GAppExiting) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return !GAppExiting;
}

// The store could not be reached (as opposed to a setting that is wrong and stays wrong).
bool IsStoreConnectionFailure(const std::string& aErro) {
  // Recognised by the message prefixes of the store's connection errors. Any other DMInit error is
  // treated as a lasting setting error and is not retried.
  return StartsWith(aErro, "连接数据库失败：") || StartsWith(aErro, "检测数据库连接失败：");
}

}  // namespace

// Returns false with aCode 2 for a lasting failure, and with aCode 0 when an exit request
// interrupts a retry, so a stop during start-up ends with a normal code.
bool HeadlessLogin(int& aCode) {
  std::string err;
  Say("正在连接软件数据库，请稍候...");
  for (int attempt = 1; !GO2OLib->DMInit(err); ++attempt) {
    if (!IsStoreConnectionFailure(err)) {
      aCode = Refuse("连接数据库失败：" + err, 2);
      return false;
    }
    if (!WaitBeforeRetry(attempt, "连接软件数据库", err)) {
      aCode = 0;
      return false;
    }
    // Cleared so that a stale message does not carry over into the next attempt.
    err.clear();
  }
  // The kitchen-print product variant needs its print server address before login can go on.
  if (GConfig.softver.find("_pineposfood_nvwaimai") != std::string::npos && GConfig.soft_pinepos_printsvrurl.empty()) {
    aCode = Refuse("还未配置厨打服务地址，请重新绑定对接软件", 2);
    return false;
  }
  const std::string wmid = ReadSetting(setting::WMID);
  const std::string wmkey = WmKeyDecrypted();
  // Both the id and the opened password are required, because headless mode cannot prompt for
  // them.
  if (Trim(wmid).empty() || wmkey.empty()) {
    aCode = Refuse(
        "无窗口模式需要已保存的账号：请在 NVWMConfig.ini [Option] 中设置 WMID 和加密后的 WMKEY "
        "（可用 NVWMClient --save-account 保存）",
        2);
    return false;
  }
  Say("正在登录，请稍候...");
  for (int attempt = 1;; ++attempt) {
    err.clear();
    if (GO2O->QYXLogin(wmid, wmkey, "", ReadSetting(setting::BranchNo), ReadSetting(setting::BranchName),
                       ReadSetting(setting::PosNo), err)) {
      break;
    }
    // A bare 4004 code is replaced by a readable message.
    if (err == "4004") err = "登录青禾外卖平台失败[4004]";
    // A refused account or product will be refused again: only an unreached service is retried.
    if (!GO2OLib->QYXSDK() || !GO2OLib->QYXSDK()->LastFailureUnreached()) {
      aCode = Refuse("登录失败：" + err, 2);
      return false;
    }
    if (!WaitBeforeRetry(attempt, "连接青禾外卖服务", err)) {
      aCode = 0;
      return false;
    }
  }
  Say("登录成功，正在升级数据库...");
  if (!GO2OLib->DM()->DBUpgrader(err)) {
    aCode = Refuse("升级数据库失败：" + err, 2);
    return false;
  }
  // The POS number set at login is kept unless the store returns 1 together with a non-blank
  // number; that number then replaces it, trimmed.
  std::string posNo = GSyn->PosNo();
  std::string posErr;
  if (GO2OLib->DM()->soft_getposno(GSyn->SoftId(), GSyn->BranchNo(), posNo, posErr) == 1 && !Trim(posNo).empty())
    GSyn->SetPosNo(Trim(posNo));

  // The operator: the saved one, else the first operator of the branch.
  TSoftOperList opers;
  std::string operErr;
  std::string operId = ReadSetting(setting::OperId);
  if (GO2OLib->DM()->soft_getoperlist(GSyn->SoftId(), GSyn->BranchNo(), opers, operErr) == 1) {
    for (const auto& o : opers) {
      // With no saved operator, the first non-null entry is taken; otherwise the first entry whose
      // id matches the saved one is taken.
      if (o && (operId.empty() || SameText(o->oper_id, operId))) {
        GSyn->SetOperId(o->oper_id);
        GSyn->SetOperName(o->oper_name);
        break;
      }
    }
  }
  // If no listed operator matched, the saved id is kept even though it has no name.
  if (GSyn->OperId().empty()) GSyn->SetOperId(operId);
  // An empty POS number defaults to 01. Both values are written back so that the next start reuses
  // them.
  if (GSyn->PosNo().empty()) GSyn->SetPosNo("01");
  WriteSetting(setting::PosNo, GSyn->PosNo());
  WriteSetting(setting::OperId, GSyn->OperId());
  Say("机构号：" + GSyn->BranchNo() + "，机号：" + GSyn->PosNo() + "，操作员：" + GSyn->OperName() + "[" +
      GSyn->OperId() + "]");

  // The ready flags are rebuilt from this login. A platform is ready only if its shop info loads
  // here and its interface init succeeds below.
  GPlatReady1 = false;
  GPlatReady2 = false;
  Say("登录成功，正在获取门店信息...");
  for (int plat : {1, 2}) {
    std::string shopErr;
    if (GO2OLib->Intf_GetShopInfo(plat, shopErr)) {
      (plat == 1 ? GPlatReady1 : GPlatReady2) = true;
    } else {
      Say("[消息] " + shopErr + "！");
    }
  }
  // Printers are registered only when the window layer supplies the system printer list, and
  // InitPrinter's errors are not shown.
  if (GPrintHooks.SystemPrinters) {
    Say("登录成功，正在加载打印机...");
    for (const std::string& name : GPrintHooks.SystemPrinters()) {
      std::string printErr;
      GO2OLib->InitPrinter(name, printErr);
    }
  }
  Say("登录成功，正在初始化接口...");
  for (int plat : {1, 2}) {
    auto& ready = plat == 1 ? GPlatReady1 : GPlatReady2;
    // Platforms whose shop info failed are skipped. A failed init clears the flag, so
    // HeadlessStart will not open that shop.
    if (!ready) continue;
    std::string initErr;
    if (!GO2OLib->Intf_Init(plat, initErr)) {
      ready = false;
      Say("[消息] " + initErr + "！");
    }
  }
  // Platform failures are only reported: login succeeds with zero, one or two ready platforms.
  return true;
}

void HeadlessStart() {
  std::string err;
  GO2OLib->ShowMainFormTips("加载数据库参数...");
  // A failed parameter load is reported but does not stop the start.
  if (!GO2OLib->LoadDMParams(err)) Say("[消息] " + err);
  GO2OLib->ShowMainFormTips("加载订单数据...");
  // Starts the background totals computation; its finishing message prints today's totals.
  GO2O->AdpterTotal();
  if (GPrintHooks.Start) GPrintHooks.Start();  // tickets left from the last run, before new orders
  // Sets id 0 to state 1, the same call TNVO2O::Start makes; id 0 is the id the order puller is
  // built with.
  GSyn->SetState(0, 1);
  GSyn->SetSyncItemPic(Now());
  GSyn->SetSyncItem(Now());
  for (int plat : {1, 2}) {
    const bool ready = plat == 1 ? GPlatReady1.load() : GPlatReady2.load();
    const std::string name = TNVO2OLib::GetPlatName(plat);
    if (!ready) {
      Say("[提示][" + name + "] 还未绑定" + name + "账号，请到青禾外卖平台上绑定！");
      continue;
    }
    std::string openErr;
    if (GO2OLib->Intf_OpenShop(plat, true, openErr)) {
      GO2OLib->ShowMainFormHint(plat, "店铺开始营业...");
      GSyn->SetState(plat, 1);
      // The platform's state becomes 1 and its sync stamp is set only when the open succeeded.
      GSyn->SetSyncPoi(Now());
    } else {
      GO2OLib->ShowMainFormHint(plat, "开启营业操作失败！" + openErr);
    }
  }
  GO2OLib->ShowMainFormTips(std::string(kAppTitle) + "启动完成.");
}

namespace {

// Order data changed (message 3025): refresh today's totals and say them.
void HandleHeadlessMessage(const TUiMessage& aMsg) {
  if (aMsg.Msg != WM_MSG_SYNC_BROADCAST) return;
  // WParam is the changed-order count from SyncBroadcast and LParam is the platform. A count of 0
  // is what AdpterTotal posts when its totals are ready, so the refresh here leads to the totals
  // line in a later message.
  if (aMsg.WParam > 0) {
    const int plat = static_cast<int>(aMsg.LParam);
    Say("[订单] " + (plat == 0 ? std::string("外卖平台") : TNVO2OLib::GetPlatName(plat)) + "订单数据已更新：" +
        IntToStr(aMsg.WParam) + "笔");
    if (GO2O) GO2O->AdpterTotal();
  } else if (GSampleTotal1 && GSampleTotal2) {
    Say("[统计] 今日有效订单：" + IntToStr(GSampleTotal1->ValidNum() + GSampleTotal2->ValidNum()) + "笔，预计收入：" +
        FormatFloat("#0.00", GSampleTotal1->ValidAmt() + GSampleTotal2->ValidAmt()) + "元，无效订单：" +
        IntToStr(GSampleTotal1->InvalidNum() + GSampleTotal2->InvalidNum()) + "笔");
  }
}

}  // namespace

// Later flags override earlier ones: for example, --upload-dishes 2 --copy-items leaves the action
// copy with platform 0.
bool ParseClientArgs(const std::vector<std::string>& aArgs, TClientOptions& aOptions, std::string& aErro) {
  for (size_t i = 0; i < aArgs.size(); ++i) {
    const std::string& a = aArgs[i];
    if (a == "--save-account") {
      if (i + 1 >= aArgs.size() || Trim(aArgs[i + 1]).empty()) {
        aErro = "--save-account 需要账号";
        return false;
      }
      aOptions.SaveAccount = Trim(aArgs[++i]);
    } else if (a == "--save-db-password") {
      aOptions.SaveDBPassword = true;
    } else if (a == "--headless") {
      aOptions.Headless = true;
    } else if (a == "--download-dishes" || a == "--upload-dishes") {
      // A missing or non-numeric value reads as 0 and is refused, so the next argument is consumed
      // as the value only when it is 1 or 2.
      const int plat = i + 1 < aArgs.size() ? StrToIntDef(Trim(aArgs[i + 1]), 0) : 0;
      if (plat != 1 && plat != 2) {
        aErro = a + " 需要平台编号（1美团，2饿了么）";
        return false;
      }
      ++i;
      aOptions.DishAction = a == "--download-dishes" ? "download" : "upload";
      aOptions.DishPlat = plat;
    } else if (a == "--copy-items") {
      aOptions.DishAction = "copy";
      aOptions.DishPlat = 0;
    } else if (a == "--help" || a == "-h") {
      aOptions.Help = true;
    } else {
      aErro = "未知参数：" + a;
      return false;
    }
  }
  return true;
}

// Reads the password as one line of stdin. The id is written only after the sealed password has
// been stored, so a failure leaves the saved id unchanged.
int SaveAccount(const std::string& aWmId) {
  std::string password;
  std::getline(std::cin, password);
  password = Trim(password);
  if (password.empty()) {
    std::cerr << "登录密码不能为空" << std::endl;
    return 2;
  }
  std::string err;
  if (!TNVO2OLib::SavePassword(password, err)) {
    std::cerr << "保存密码失败：" << err << std::endl;
    return 2;
  }
  WriteSetting(setting::WMID, aWmId);
  std::cout << "账号已保存：" << aWmId << std::endl;
  return 0;
}

int SaveDBPassword() {
  const std::string softver = ReadSetting(setting::SoftVer);
  // The product version names the ini section the password is stored under, so it must be valid
  // before anything is read.
  if (!TNVConst::IsValidSoftVer(softver)) {
    std::cerr << "未配置对接软件：请先设置 NVWMConfig.ini [Option] SoftVer" << std::endl;
    return 2;
  }
  std::string password;
  std::getline(std::cin, password);
  password = Trim(password);
  std::string sealed, err;
  if (!TSecretBox::Seal(password, sealed, err)) {
    std::cerr << "保存数据库密码失败：" << err << std::endl;
    return 2;
  }
  WriteSetting(setting::DBPswd, sealed, softver);
  std::cout << "数据库密码已保存：[" << softver << "] DBPswd" << std::endl;
  return 0;
}

int RunDishCommand(const std::string& aAction, int aPlatId) {
  const std::string plat = TNVO2OLib::GetPlatName(aPlatId);
  std::string err;
  if (aAction == "copy") {
    // The item window's copy, for every POS item of the branch: new items join the shop's menu,
    // copied ones take the POS's name, price and category again with a new change number.
    TItemList items;
    if (!GO2OLib->DM()->GetSoftItemList(GSyn->SoftId(), GSyn->BranchNo(), "", "", items, err)) {
      Say("[商品] 读取线下商品失败：" + err);
      return 1;
    }
    int copied = 0;
    std::string failed;
    for (const auto& item : items) {
      std::string copyErr;
      if (GO2OLib->DM()->soft_copyitem(GSyn->SoftId(), GSyn->BranchNo(), item->item_no, copyErr)) {
        ++copied;
      } else {
        failed += (failed.empty() ? "" : "，") + item->item_no + "：" + copyErr;
      }
    }
    Say("[商品] 拷贝线下商品" + IntToStr(copied) + "个" + (failed.empty() ? std::string() : "，失败：" + failed));
    return failed.empty() ? 0 : 1;
  }
  if (aAction == "download") {
    if (!GO2OLib->Intf_DownloadItems(aPlatId, err)) {
      Say("[商品] 下载" + plat + "商品失败：" + err);
      return 1;
    }
    TItemList items;
    GO2OLib->DM()->GetItemList("0", aPlatId, GSyn->SoftId(), GSyn->BranchNo(), "", items, err);
    Say("[商品] 下载" + plat + "商品成功，共" + IntToStr(static_cast<int64_t>(items.size())) + "个");
    return 0;
  }
  int code = 0;
  // The picture upload runs first, and its failure (including nothing to upload) never changes the
  // exit code; only the item upload can.
  if (GO2OLib->Intf_DoUploadPics(aPlatId, err)) {
    Say("[商品] 上传" + plat + "图片成功");
  } else {
    Say("[商品] " + plat + "图片：" + err);  // also "无待上传图片"
  }
  int maxChange = 0;
  err.clear();
  // Returns the number of changed items and fills maxChange, which is passed on to the upload; a
  // result of 0 or less means there is nothing to send.
  const int n = GO2OLib->Intf_GetUploadItemsTotal(aPlatId, maxChange, err);
  if (n <= 0) {
    Say("[商品] 无待上传商品" + (err.empty() ? std::string() : "：" + err));
  } else if (GO2OLib->Intf_DoUploadItems(aPlatId, maxChange, n, 0, err)) {
    Say("[商品] 上传" + plat + "商品成功，共" + IntToStr(n) + "个");
  } else {
    Say("[商品] 上传" + plat + "商品失败：" + err);
    code = 1;
  }
  return code;
}

int RunClient(const TClientOptions& aOptions) {
  // The two save commands return before logging, the signal mask or the core are set up.
  if (!aOptions.SaveAccount.empty()) return SaveAccount(aOptions.SaveAccount);
  if (aOptions.SaveDBPassword) return SaveDBPassword();
  // Signals are taken by one waiting thread, so every worker started later inherits the mask.
  sigset_t sigs;
  sigemptyset(&sigs);
  sigaddset(&sigs, SIGTERM);
  sigaddset(&sigs, SIGINT);
  sigaddset(&sigs, SIGHUP);
  // Blocked before any thread exists, so every later thread inherits the mask and only the sigwait
  // below receives these signals.
  pthread_sigmask(SIG_BLOCK, &sigs, nullptr);

  // Without a log the client still serves orders; InitLogging has said why on standard error.
  InitLogging("NVWM");

  // If another instance is running, this one closes the log and exits with 0.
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
  // The window build's bridge replaces the local queue, but the signal thread still quits the
  // local one.
  auto core = std::make_unique<TCoreObjects>(aOptions.UiBridge ? aOptions.UiBridge : &bridge);

  // The signal thread turns SIGTERM into the exit command: AppTag 9 and the loop ends.
  std::atomic<bool> signalDone{false};
  std::thread signalThread([&] {
    int sig = 0;
    while (sigwait(&sigs, &sig) == 0) {
      // Set during teardown, which wakes this thread with its own SIGTERM; the flag ends the
      // thread without logging that wake-up as an exit signal.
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

  // A non-zero handle is required for AdpterTotal and SyncBroadcast to post to the bridge.
  GMainFormHandle = 1;  // the headless loop stands in for the main window
  bridge.SetHandler(HandleHeadlessMessage);

  // A dish command logs in, runs once and ends without entering the message loop.
  if (!aOptions.DishAction.empty()) {
    ConnectHeadlessDisplay(*GO2OLib);
    if (!TNVConst::IsValidSoftVer(GConfig.softver)) {
      code = Refuse("未配置对接软件（NVWMConfig.ini [Option] SoftVer）", 2);
    } else if (HeadlessLogin(code)) {
      code = RunDishCommand(aOptions.DishAction, aOptions.DishPlat);
    }
  } else if (!aOptions.Headless) {
    if (aOptions.GuiMain) {
      std::string err;
      if (!TnvLib::CheckUpgrade(err)) TnvLib::Log("升级检测失败，" + err, true);
      code = aOptions.GuiMain();
    } else {
      code = Refuse("当前程序没有窗口界面，请使用 --headless 运行", 2);
    }
  } else {
    ConnectHeadlessDisplay(*GO2OLib);
    std::string err;
    if (!TnvLib::CheckUpgrade(err)) TnvLib::Log("升级检测失败，" + err, true);

    if (!TNVConst::IsValidSoftVer(GConfig.softver)) {
      code = Refuse("未配置对接软件（NVWMConfig.ini [Option] SoftVer = \"" + GConfig.softver +
                        "\"），无窗口模式不能显示数据库设置窗口，请先配置后再启动",
                    2);
    } else if (HeadlessLogin(code)) {
      HeadlessStart();
      SetAudioOutFolder(SpeechAudioOutFolder());
      // Read back because the folder actually used can differ from the one just set.
      const std::string wavs = AudioOutFolder();  // NV_AUDIO_OUT wins
      Say(wavs.empty() ? std::string("语音提醒输出到声卡") : "语音提醒写入声音文件：" + wavs);
      TnvLib::Log(std::string(kMainCaption) + "启动完成", true);
      Say(std::string(kAppTitle) + "启动完成.");
      // Blocks until the bridge is quit, for example by the signal thread.
      bridge.Run();
    }
  }

  // Teardown runs on every path: first AppTag 9 and the exit flag, then the workers stop, then the
  // signal thread is woken and joined, and only then is the core freed.
  if (GSyn) GSyn->SetAppTag(9);
  GAppExiting = true;
  bridge.Quit();
  GO2O->StopWorkers();
  signalDone = true;
  pthread_kill(signalThread.native_handle(), SIGTERM);
  signalThread.join();
  core.reset();
  // Cleared after the core is gone, so later posts find no main form handle.
  GMainFormHandle = 0;

  TnvLib::Log("退出NVWMClientOK.", true);
  TnvLib::Log(kRule, true);
  DoneLogging();
  return code;
}

}  // namespace nv
