/*
 * Defines the process-wide globals and the core library, which reads the configuration, holds the
 * service SDKs and routes display requests. The constructor relies on GSyn and GDM already
 * existing: ParamInit fills GConfig and the session state from NVWMConfig.ini before the SDKs are
 * created. Display calls go through the Show* callbacks that the window or headless layer
 * installs, and voice and balloon are further gated by the BT001 and BT002 parameters that
 * LoadDMParams loads. The destructor stops the print queues before it disconnects the store they
 * read.
 */
#include "core/nvo2o_lib.h"

#include <filesystem>

#include "cloud/nv3_plat_sdk.h"
#include "cloud/nv_net.h"
#include "cloud/qyx_plat_sdk.h"
#include "core/ui_bridge.h"
#include "foundation/nv_const.h"
#include "foundation/nv_lib.h"
#include "foundation/secret_box.h"
#include "foundation/settings.h"
#include "foundation/text.h"
#include "records/catalogue_records.h"
#include "records/syn_data.h"
#include "records/syn_total.h"
#include "store/nvo2o_dm.h"

namespace nv {

uintptr_t GMainFormHandle = 0;
std::atomic<bool> GPlatReady1{false};
std::atomic<bool> GPlatReady2{false};
std::atomic<bool> GAppExiting{false};
TSynSampleTotal* GSampleTotal1 = nullptr;
TSynSampleTotal* GSampleTotal2 = nullptr;
IUiBridge* GUiBridge = nullptr;
std::function<std::string()> GDefaultPrinterName;
TNVO2OLib* GO2OLib = nullptr;
TNVO2ODM* GDM = nullptr;

std::string WmKeyCipherKey() {
  return ReadSetting(setting::WMKEYKey);
}

std::string TNVO2OLib::SavedPassword() {
  const std::string stored = ReadSetting(setting::WMKEY);
  std::string plain, err;
  // On failure the error is logged and plain is returned as Open left it, so callers get no error
  // flag.
  if (!TSecretBox::Open(stored, WmKeyCipherKey(), plain, err)) Log("读取保存的登录密码失败：" + err, true);
  return plain;
}

bool TNVO2OLib::SavePassword(const std::string& aPassword, std::string& aErro) {
  std::string sealed;
  if (!TSecretBox::Seal(aPassword, sealed, aErro)) return false;
  // WMKEY is replaced only when sealing succeeded; the result is that of the setting write.
  return WriteSetting(setting::WMKEY, sealed);
}

TNVO2OLib::TNVO2OLib() {
  // The session state, the totals and the store are made before the library (TCoreObjects).
  GPlatReady1 = false;
  GPlatReady2 = false;
  FShowMainFormPlatHint = nullptr;
  FShowMainFormHint = nullptr;
  FShowMainFormTips = nullptr;
  FShowMainFormBall = nullptr;
  FShowMainFormVoice = nullptr;
  FShowMainFormPoiInfo = nullptr;
  FDM = GDM;
  FIsLogined = false;
  ParamInit();
  FQYXSDK = std::make_unique<TQYXPlatSDK>();
  FPlatSDK = std::make_unique<TNV3PlatSDK>();
  FElemeLastRefreshToken = 0;
}

TNVO2OLib::~TNVO2OLib() {
  if (GPrintHooks.Stop) GPrintHooks.Stop();  // the ticket queue reads the store
  if (FDM) {
    FDM->StopKitchenPrints(TNVO2ODM::kKitchenPrintStopWaitMs);  // they read the store
    FDM->SqlDisconn();
  }
  FDM = nullptr;
  FQYXSDK.reset();
  FPlatSDK.reset();
}

void TNVO2OLib::Log(const std::string& aLog, bool aIsLog) {
  TnvLib::Log(aLog, aIsLog);
}

void TNVO2OLib::ParamInit() {
  TnvLib::ReadConfig();
  // [Option] "SoftVer" replaces the [Main] one.
  GConfig.softver = ReadSetting(setting::SoftVer);
  GConfig.LoginSaveAccount = ReadSetting(setting::LoginSaveAccount) == "1";
  GConfig.IsFullScreen = ReadSetting(setting::MainFormFullScreen) == "1";
  GSyn->SetWmId(ReadSetting(setting::WMID));
  GSyn->SetWmKey(SavedPassword());
  GSyn->SetBranchNo("");
  GSyn->SetBranchName("");
  GSyn->SetPosNo(ReadSetting(setting::PosNo));
  GSyn->SetOperId(ReadSetting(setting::OperId));
  // Records the thread that builds the library as the main thread.
  GConfig.MainThreadId = std::this_thread::get_id();
  LoadSoftConfig();
}

void TNVO2OLib::LoadSoftConfig() {
  TNVConst::InitSoftDockConfig();
  const std::string& v = GConfig.softver;
  // These are substring matches: a version containing _pinepos, including _pineposfood_nvwaimai,
  // enables all five order actions, while _t3dinner enables only confirm and cancel.
  if (v.find("_t3dinner") != std::string::npos) {
    GConfig.soft_orderconfirm = 1;
    GConfig.soft_ordercancel = 1;
  }
  if (v.find("_pinepos") != std::string::npos) {
    GConfig.soft_orderconfirm = 1;
    GConfig.soft_ordercancel = 1;
    GConfig.soft_orderdelivering = 1;
    GConfig.soft_orderserved = 1;
    GConfig.soft_ordercompleted = 1;
  }
  // The print server address is read from the section named by the product version.
  GConfig.soft_pinepos_printsvrurl = ReadSetting(setting::DBPineposPrintSvrUrl, v);
}

bool TNVO2OLib::DMInit(std::string& aErro) {
  // Once init has succeeded, later calls return true without reconnecting, so HeadlessLogin's
  // retry loop can call this on each attempt.
  if (FDM->IsDBInited()) return true;
  return FDM->DBInit(aErro);
}

std::vector<TParam> TNVO2OLib::DefaultParamRows(const std::string& aSoftVer) {
  std::vector<TParam> rows;
  // One record is reused from row to row: a value set on a row stays on the following rows
  // unless the row sets it again.
  TParam p;
  p.wmid = GSyn ? GSyn->WmId() : std::string();
  p.platId = "0";
  p.softId = GSyn ? GSyn->SoftId() : std::string();
  p.branch_no = GSyn ? GSyn->BranchNo() : std::string();
  p.softVer = "";
  p.can_modify = "1";
  auto row = [&](const char* no, const char* group, int style, const char* name, const char* desc,
                 const std::string& p1, const char* memo, const char* display) {
    p.var_no = no;
    p.var_group = group;
    p.var_style = style;
    p.var_name = name;
    p.var_desc = desc;
    p.var_param1 = p1;
    p.var_memo = memo;
    p.can_display = display;
    rows.push_back(p);
  };
  row("A0001", "系统参数", 0, "对接软件", "对接的软件版本", aSoftVer, "", "1");
  row("BI001", "基础数据", 4, "商品管理",
      "管理并自动上传各平台的商品。* 注意：开启此功能后，软件会自动上传在软件中添加的商品，原平台上的商品会被清空。",
      "0", "inifile", "1");
  row("BO001", "订单业务", 4, "自动接单", "来新订单时程序自动接单", "1", "inifile", "1");
  row("BO008", "订单业务", 4, "自动完单", "顾客确认收货后程序自动完单", "1", "inifile", "1");
  // Set once before BT001, these values (0, 10, 5) carry into BT001, BT002, BT011 and BT012 but
  // not into the earlier rows.
  p.var_param2 = "0";
  p.var_param3 = "10";
  p.var_param4 = "5";
  row("BT001", "订单提醒", 4, "语音提醒", "提醒消息转换成语音播放", "1", "inifile", "0");
  row("BT002", "订单提醒", 4, "弹窗提醒", "右下角弹出小消息窗口", "1", "inifile", "0");
  row("BT011", "订单提醒", 1, "新订单提醒内容", "新订单提醒内容模板", "您有新的[平台名称]订单，请及时处理", "inifile",
      "0");
  row("BT012", "订单提醒", 1, "新订单(自动接单)提醒内容", "新订单(自动接单)提醒内容模板",
      "已接到新的[平台名称]订单，请及时处理", "inifile", "0");
  return rows;
}

bool TNVO2OLib::InitDMParams(std::string& aErro) {
  for (const TParam& p : DefaultParamRows(GConfig.softver)) {
    // Stops at the first row the store rejects; rows before it stay initialised.
    if (!FDM->InitParam(&p, aErro)) return false;
  }
  return true;
}

bool TNVO2OLib::LoadDMParams(std::string& aErro) {
  // The list is replaced while the params lock is held; on failure the previous parameters are
  // kept.
  GSyn->ParamsLock();
  TParamList list;
  const bool ok = FDM->GetParamList(GSyn->WmId(), "0", GSyn->SoftId(), GSyn->BranchNo(), "", list, aErro);
  if (ok) GSyn->SetParams(std::move(list));
  GSyn->ParamUnlock();
  return ok;
}

bool TNVO2OLib::InitPrinter(const std::string& aPrinter, std::string& aErro) {
  TNVPrinter found;
  std::string err;
  // An existing printer record is left unchanged.
  if (FDM->GetNVPrinter("0", "0", GSyn->SoftId(), GSyn->BranchNo(), GSyn->PosNo(), aPrinter, found, err)) return true;
  TNVPrinter p;
  p.softVer = "0";
  p.wmid = "0";
  p.platId = "0";
  p.softId = GSyn->SoftId();
  p.branch_no = GSyn->BranchNo();
  p.pos_no = GSyn->PosNo();
  p.printer = aPrinter;
  p.printer_port = "";
  p.printer_type = "DRV";
  p.printer_size = 58;
  // Only the printer matching the default printer name is set to print.
  p.is_print = GDefaultPrinterName && aPrinter == GDefaultPrinterName() ? "1" : "0";
  p.is_confirm = "1";
  p.is_express = "1";
  p.is_refund = "1";
  p.is_style1 = "1";
  p.is_style2 = "0";
  p.is_style3 = "0";
  p.is_style4 = "0";
  p.style1_copys = p.style2_copys = p.style3_copys = p.style4_copys = 1;
  if (FDM->SetNVPrinter("0", "0", GSyn->SoftId(), GSyn->BranchNo(), GSyn->PosNo(), &p, err)) {
    Log("添加打印机“" + aPrinter + "”成功");
  } else {
    Log("添加打印机“" + aPrinter + "”失败：" + err);
  }
  // Returns true even when storing the new record failed; the outcome is only logged.
  return true;
}

void TNVO2OLib::ShowMainFormHint(int aPlatId, const std::string& aHint) {
  // Platform ids below 1 go to the general hint.
  if (aPlatId < 1) {
    if (FShowMainFormHint) FShowMainFormHint(aHint);
  } else {
    if (FShowMainFormPlatHint) FShowMainFormPlatHint(aPlatId, aHint);
  }
}

void TNVO2OLib::ShowMainFormTips(const std::string& aTips) {
  Log("ShowMainFormTips...");
  if (FShowMainFormTips) FShowMainFormTips(aTips);
}

void TNVO2OLib::ShowMainFormBall(const std::string& aInfo, const std::string& aTitle) {
  Log("ShowMainFormBall...");
  // Shown only when parameter BT002 is 1, and always with flag 1 and 3000.
  if (GSyn && GSyn->GetParam("BT002", "", 1) == "1" && FShowMainFormBall) FShowMainFormBall(aInfo, aTitle, 1, 3000);
}

void TNVO2OLib::ShowMainFormVoice(const std::string& aText) {
  Log("ShowMainFormVoice...");
  if (GSyn && GSyn->GetParam("BT001", "", 1) == "1" && FShowMainFormVoice) FShowMainFormVoice(aText);
}

void TNVO2OLib::ShowMainFormPoiInfo(int aPlatId) {
  // An installed callback takes precedence over the bridge message.
  if (FShowMainFormPoiInfo) {
    FShowMainFormPoiInfo(aPlatId);
    return;
  }
  if (GUiBridge && GMainFormHandle) {
    GUiBridge->SendMessage(TUiMessage{GMainFormHandle, WM_MSG_MAINFORM_SHOW_POIINFO, aPlatId, 0});
  }
}

void TNVO2OLib::SyncBroadcast(int aId, int aPlat, const std::string& aData) {
  // Only broadcast 3025 reaches the main form. The data text becomes the count in WParam (0 if it
  // is not a number), and the platform goes in LParam.
  if (aId != 3025 || GMainFormHandle == 0 || !GUiBridge) return;
  GUiBridge->PostMessage(TUiMessage{GMainFormHandle, WM_MSG_SYNC_BROADCAST, StrToIntDef(aData, 0), aPlat});
}

std::string TNVO2OLib::GetPlatName(int aPlatId) {
  if (aPlatId == 1) return "美团";
  if (aPlatId == 2) return "饿了么";
  return "未知";
}

bool TNVO2OLib::GetNetItemImage(const std::string& aUrl, const std::string& aItemNo, const std::string& aPicName,
                                std::string& aPicFile, std::string& aErro) {
  namespace fs = std::filesystem;
  // Names from data must stay inside the cache folder.
  auto safe = [](const std::string& s) {
    // Rejects empty names, path separators and dot entries, so names from data cannot leave the
    // per-item folder.
    return !s.empty() && s.find('/') == std::string::npos && s.find('\\') == std::string::npos && s != "." && s != "..";
  };
  if (!safe(aItemNo) || !safe(aPicName)) {
    aErro = "图片文件名无效";
    return false;
  }
  const std::string folder = TnvLib::GetCurrPath() + "Images/" + GSyn->WmId() + "/" + GSyn->SoftId() + "_" +
                             GSyn->BranchNo() + "/" + aItemNo + "/";
  aPicFile = folder + aPicName;
  std::error_code ec;
  // A file already in the cache is reused without downloading.
  if (fs::exists(aPicFile, ec)) return true;
  fs::create_directories(folder, ec);
  if (ec) {
    aErro = ec.message();
    return false;
  }
  std::string err;
  // HTTPGetFile reports success with 1, and the file's presence is checked once more afterwards.
  if (TNvNet::HTTPGetFile(aUrl, aPicFile, err) != 1) {
    Log("ImgUrl：" + aUrl + "，ImgFile：" + aPicFile + "，失败信息：" + err);
    aErro = err;
    return false;
  }
  return fs::exists(aPicFile, ec);
}

}  // namespace nv
