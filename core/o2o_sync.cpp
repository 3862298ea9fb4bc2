/*
 * Runs one background worker for one platform that repeatedly either pulls refund and order lists
 * (task type 1) or uploads shop, picture and item data (any other type), and only while the global
 * sync object marks that platform as running. Shared request timestamps on GSyn are compared with
 * the worker's own copies, and work starts when a shared stamp is at least a second newer or when
 * a pass counter reaches a configured limit. Failed uploads raise per-kind counters that make
 * later passes retry until a configured limit. Progress text goes to the main form through
 * GUiBridge when it exists, otherwise by a direct call. Start launches the thread, and Terminate
 * or the destructor stops it.
 */
#include "core/o2o_sync.h"

#include <cmath>
#include <exception>

#include "core/nvo2o_lib.h"
#include "core/ui_bridge.h"
#include "foundation/nv_lib.h"
#include "foundation/settings.h"
#include "foundation/text.h"
#include "records/syn_data.h"

namespace nv {

namespace {
// Put in front of every message written by Log.
const char* kLogPrefix = "[同步线程]";
// The service answers at most this many orders at a time.
constexpr int kServicePageSize = 100;
// Pulls one pass may add after a full answer, so one pass never runs unbounded.
constexpr int kMaxCatchUpPulls = 50;

int OptionInt(const TSetting& aKey) {
  return static_cast<int>(ReadSettingInt(aKey));
}

// Gives "-1" for true and "0" for false, for the shop log line in UploadPass.
std::string FlagText(bool aFlag) {
  return aFlag ? "-1" : "0";
}
}  // namespace

// All three retry limits come from the single InfoUploadFailedReUploadTimes setting.
TO2OSync::TO2OSync(int aPlatId, int aTaskType)
    : FPlatId(aPlatId),
      FTaskType(aTaskType),
      FInfoUploadTime(OptionInt(setting::InfoUploadTime)),
      FInfoReUploadTime(OptionInt(setting::InfoReUploadTime)),
      FPoiFailedReTryTimes(OptionInt(setting::InfoUploadFailedReUploadTimes)),
      FItemFailedReTryTimes(FPoiFailedReTryTimes),
      FPicFailedReTryTimes(FPoiFailedReTryTimes),
      FOrderPullTime(OptionInt(setting::OrderPullTime)) {}

TO2OSync::~TO2OSync() {
  Terminate();
}

// A second Start while the thread is still joinable does nothing. The flags are set before the
// thread exists, so Execute never sees stale values.
void TO2OSync::Start() {
  if (FThread.joinable()) return;
  FTerminated = false;
  FRunning = true;
  FThread = std::thread([this] { Execute(); });
}

void TO2OSync::Terminate() {
  FTerminated = true;
  if (FThread.joinable()) {
    // A thread cannot join itself (std::thread throws), so a call from the worker detaches it
    // instead.
    if (FThread.get_id() == std::this_thread::get_id()) {
      FThread.detach();
    } else {
      FThread.join();
    }
  }
  FRunning = false;
}

bool TO2OSync::Serving(int64_t aState) {
  return aState == 1 || aState == 2;
}

// True when aShared is at least aN whole seconds after aMine. For example, a gap of 1.6 s gives
// 1600 ms and 1 ≥ 1. Integer division truncates toward zero, so with aN = 0 a gap of -0.5 s still
// passes; only a shared stamp a full second older fails.
bool TO2OSync::Elapsed(int aN, TDateTime aMine, TDateTime aShared) {
  const int64_t ms = std::llround((aShared - aMine) * kMsPerDay);
  return ms / 1000 >= aN;
}

void TO2OSync::Log(const std::string& aLog, bool aIsLog) {
  TnvLib::Log(kLogPrefix + aLog, aIsLog);
}

void TO2OSync::Execute() {
  // Sleep in short steps so a shutdown request is seen quickly.
  auto exiting = [this] { return FTerminated.load() || !GSyn || GSyn->AppTag() == 9; };
  while (!exiting()) {
    RunPass();
    auto until = std::chrono::steady_clock::now() + FPassInterval;
    while (!exiting() && std::chrono::steady_clock::now() < until) {
      // Each nap lasts 50 ms, or the whole interval if that is shorter.
      std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(FPassInterval, std::chrono::milliseconds(50)));
    }
  }
  FRunning = false;
}

void TO2OSync::RunPass() {
  try {
    if (!GSyn || !GO2OLib) return;
    if (GSyn->AppTag() == 9) return;
    // A worker does nothing until the main window set its platform running (1, then 2 once seen).
    // That happens only after the login, which writes GConfig and the session fields the passes
    // read; the workers exist before the login but never read them while it runs.
    const int64_t state = GSyn->GetState(FPlatId);
    if (!Serving(state)) return;
    // Moves state 1 to 2 only once; a concurrent change by another thread is left alone.
    if (state == 1) GSyn->CompareAndSetState(FPlatId, 1, 2);
    if (FTaskType == 1) {
      PullPass();
    } else {
      UploadPass();
    }
  } catch (const std::exception& e) {
    Log(std::string("线程运行异常：") + e.what(), true);
  } catch (...) {
    Log("线程运行异常：未知错误", true);
  }
}

// The text is stored on GSyn and read back when the call runs, so the display shows the latest
// hint rather than a captured copy.
void TO2OSync::PlatHint(const std::string& aHint) {
  GSyn->SetSyncUIPlatHint(aHint);
  const int plat = FPlatId;
  auto call = [plat] {
    if (GO2OLib && GSyn) GO2OLib->ShowMainFormHint(plat, GSyn->SyncUIPlatHint());
  };
  if (GUiBridge) {
    GUiBridge->Invoke(call);
  } else {
    call();
  }
}

void TO2OSync::Hint(const std::string& aHint) {
  GSyn->SetSyncUIHint(aHint);
  auto call = [] {
    if (GO2OLib && GSyn) GO2OLib->ShowMainFormHint(0, GSyn->SyncUIHint());
  };
  if (GUiBridge) {
    GUiBridge->Invoke(call);
  } else {
    call();
  }
}

void TO2OSync::UploadPass() {
  // True on the first pass (count 0) or once the count reaches FInfoUploadTime×60. For example, a
  // setting of 5 means 300 passes.
  FInfoUploadTimeOK = FInfoUploadCount == 0 || FInfoUploadCount >= FInfoUploadTime * 60;
  // Each retry flag is true only while its failure count lies between 1 and its limit.
  FGetPoiReTry = FPoiFailedReTryCount > 0 && FPoiFailedReTryCount <= FPoiFailedReTryTimes;
  FItemUploadReTry = FItemFailedReTryCount > 0 && FItemFailedReTryCount <= FItemFailedReTryTimes;
  FPicUploadReTry = FPicFailedReTryCount > 0 && FPicFailedReTryCount <= FPicFailedReTryTimes;

  const TDateTime syncPoi = GSyn->SyncPoi();
  const TDateTime syncItem = GSyn->SyncItem();
  const TDateTime syncItemPic = GSyn->SyncItemPic();
  // With "BI001" off the item and picture requests are never served, so they are no requests here:
  // counted as new they would keep every pass from idling (no regular upload time would ever come,
  // and a failed shop refresh would be repeated every second).
  const bool manageItems = GSyn->GetParam("BI001", "1", 1) == "1";
  const bool poiNew = Elapsed(1, FSyncPoi, syncPoi);
  const bool itemNew = manageItems && Elapsed(1, FSyncItem, syncItem);
  const bool picNew = manageItems && Elapsed(1, FSyncItemPic, syncItemPic);

  // The pass idles only if there is no new request and no regular time, and either no item or
  // picture retry is pending or the count is still below FInfoReUploadTime×60. A pending shop
  // retry alone does not end idling.
  if (!poiNew && !itemNew && !picNew && !FInfoUploadTimeOK &&
      (!(FItemUploadReTry || FPicUploadReTry) || FInfoUploadCount < FInfoReUploadTime * 60)) {
    ++FInfoUploadCount;
    return;
  }
  FInfoUploadCount = 0;

  // SyncPlatId 0 lets any platform act. Each branch below clears it after taking it.
  auto platAllowed = [this] {
    const int p = GSyn->SyncPlatId();
    return p == 0 || p == FPlatId;
  };

  // Elapsed(0) lets equal stamps through, so a regular or retry run goes ahead without a new
  // request.
  if (Elapsed(0, FSyncPoi, syncPoi) && (FInfoUploadTimeOK || FGetPoiReTry || poiNew) && platAllowed()) {
    Log("<DoSyncPoi>GSyn.SyncPoi=" + DateTimeToStr(syncPoi) + "，FSyncPoi=" + DateTimeToStr(FSyncPoi) +
            "，FInfoUploadTimeOK=" + FlagText(FInfoUploadTimeOK) + "，FGetPoiReTry=" + FlagText(FGetPoiReTry),
        true);
    FSyncPoi = syncPoi;
    GSyn->SetSyncPlatId(0);
    DoSyncPoi();
    // Once failures pass the limit, the counter restarts so later failures get retries again.
    if (FPoiFailedReTryCount > FPoiFailedReTryTimes) FPoiFailedReTryCount = 0;
  }

  // Pictures are handled before items in the same pass.
  if (manageItems && Elapsed(0, FSyncItemPic, syncItemPic) && (FInfoUploadTimeOK || FPicUploadReTry || picNew) &&
      platAllowed()) {
    FSyncItemPic = syncItemPic;
    GSyn->SetSyncPlatId(0);
    DoUploadPics();
    if (FPicFailedReTryCount > FPicFailedReTryTimes) FPicFailedReTryCount = 0;
  }
  if (manageItems && Elapsed(0, FSyncItem, syncItem) && (FInfoUploadTimeOK || FItemUploadReTry || itemNew) &&
      platAllowed()) {
    FSyncItem = syncItem;
    GSyn->SetSyncPlatId(0);
    DoUploadItems();
    if (FItemFailedReTryCount > FItemFailedReTryTimes) FItemFailedReTryCount = 0;
  }
  ++FInfoUploadCount;
}

void TO2OSync::DoSyncPoi() {
  const std::string verb = FGetPoiReTry ? "重取" : "获取";
  const std::string retry =
      FGetPoiReTry ? "第" + IntToStr(FPoiFailedReTryCount) + "/" + IntToStr(FPoiFailedReTryTimes) + "次" : "";
  PlatHint("正在" + retry + verb + "门店数据...");
  std::string err;
  if (GO2OLib->Intf_GetShopInfo(FPlatId, err)) {
    FPoiFailedReTryCount = 0;
    PlatHint(retry + verb + "门店数据成功");
    Log("<DoSyncPoi>" + retry + verb + "门店数据成功");
    const int plat = FPlatId;
    auto call = [plat] {
      if (GO2OLib) GO2OLib->ShowMainFormPoiInfo(plat);
    };
    if (GUiBridge) {
      GUiBridge->Invoke(call);
    } else {
      call();
    }
  } else {
    ++FPoiFailedReTryCount;
    Log("<DoSyncPoi>" + retry + verb + "门店数据失败：" + err);
    PlatHint(retry + verb + err);
  }
}

void TO2OSync::DoUploadPics() {
  const std::string verb = "上传";
  PlatHint("正在" + verb + "图片数据...");
  std::string err;
  if (GO2OLib->Intf_DoUploadPics(FPlatId, err)) {
    FPicFailedReTryCount = 0;
    PlatHint(verb + "图片数据成功");
  } else {
    Log(verb + "图片失败[平台" + IntToStr(FPlatId) + "]：" + err);
    PlatHint(verb + "图片数据失败");
    ++FPicFailedReTryCount;
  }
}

void TO2OSync::DoUploadItems() {
  const std::string verb = "上传";
  PlatHint("正在" + verb + "商品数据...");
  int maxChange = 0;
  std::string err;
  // Returns the number of items waiting to upload and fills maxChange.
  const int n = GO2OLib->Intf_GetUploadItemsTotal(FPlatId, maxChange, err);
  if (n > 0) {
    // Items always go as a single batch, so the progress is fixed at 1/1.
    PlatHint("正在" + verb + "商品" + "1" + "/" + "1" + "...");
    if (GO2OLib->Intf_DoUploadItems(FPlatId, maxChange, n, 0, err)) {
      FItemFailedReTryCount = 0;
      PlatHint(verb + "商品成功");
    } else {
      PlatHint(verb + "商品失败，" + err);
      ++FItemFailedReTryCount;
    }
    return;
  }
  // If nothing is waiting but maxChange is positive and the max-change total is zero, local items
  // were emptied, so the platform's items are cleared too. Platform 1 is excluded.
  if (maxChange > 0 && FPlatId != 1 && GO2OLib->Intf_GetMaxChangeItemsTotal(FPlatId, 0, err) == 0) {
    PlatHint("检测到商品已清空，正在清空平台商品...");
    if (GO2OLib->Intf_DoPlatItemClear(FPlatId, err)) {
      PlatHint("平台商品已清空.");
    } else {
      PlatHint("清空商品失败，" + err);
    }
    return;
  }
  PlatHint("无待" + verb + "商品");
}

void TO2OSync::PullPass() {
  // Pulls only while platform 1 or 2 is running.
  if (!GSyn->IsRunning(1) && !GSyn->IsRunning(2)) return;
  const TDateTime syncOrder = GSyn->SyncOrder();
  // Pulls on a new request or when the pass counter reaches FOrderPullTime.
  if (Elapsed(1, FSyncOrder, syncOrder) || FOrderPullCount >= FOrderPullTime) {
    FSyncOrder = syncOrder;
    FOrderPullCount = 0;
    std::string err;
    Hint("正在拉取退单数据...");
    if (GO2OLib->Intf_GetRefunOrderList(0, err)) {
      Hint("拉取退单数据成功");
    } else {
      Hint(err);
    }
    err.clear();
    Hint("正在拉取订单数据...");
    bool ok = GO2OLib->Intf_GetOrderList(0, err);
    // At a rush the service holds more than one answer: a full answer that moved the cursor is
    // followed at once by the next pull instead of waiting for the next regular time.
    for (int more = 0; ok && more < kMaxCatchUpPulls && GO2OLib->LastOrderPullCount() >= kServicePageSize &&
                       GO2OLib->LastOrderPullAdvanced() && GSyn->AppTag() != 9 && !FTerminated;
         ++more) {
      ok = GO2OLib->Intf_GetOrderList(0, err);
    }
    if (ok) {
      Hint("拉取订单数据成功");
    } else {
      Hint(err);
    }
  }
  // Counts every pass, including the one that pulled, so the counter is 1 right after a pull.
  ++FOrderPullCount;
}

}  // namespace nv
