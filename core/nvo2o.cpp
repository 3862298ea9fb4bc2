/*
 * Runs the facade's lifecycle around the core library. The constructor creates the notification
 * thread and three sync workers and starts the workers at once. Login, shop and state calls are
 * forwarded to GO2OLib or GSyn, and AdpterTotal recomputes today's totals on a joinable background
 * thread. StopWorkers is the shutdown path and is called both by RunClient and by the destructor.
 */
#include "core/nvo2o.h"

#include <thread>

#include "core/nvo2o_lib.h"
#include "core/o2o_sync.h"
#include "core/play_text.h"
#include "core/tips_thread.h"
#include "core/ui_bridge.h"
#include "foundation/text.h"
#include "records/syn_data.h"
#include "records/syn_total.h"
#include "store/nvo2o_dm.h"

namespace nv {

TNVO2O* GO2O = nullptr;

TNVO2O::TNVO2O() {
  // The core library exists before the facade (TCoreObjects).
  FTipsThread = std::make_unique<TTipsThread>();
  // The order puller, then one uploader per platform; they idle until a platform is started.
  FSyncs.push_back(std::make_unique<TO2OSync>(0, 1));
  FSyncs.push_back(std::make_unique<TO2OSync>(1, 0));
  FSyncs.push_back(std::make_unique<TO2OSync>(2, 0));
  for (auto& s : FSyncs) s->Start();
  FIsInited = false;
}

TNVO2O::~TNVO2O() {
  StopWorkers();
  FreeBDAiHelper();
}

void TNVO2O::StopWorkers() {
  // The joinable check on the totals thread lets the destructor repeat this call after the caller
  // has already made it.
  if (FTipsThread) FTipsThread->Terminate();
  for (auto& s : FSyncs) s->Terminate();
  if (FTotalThread.joinable()) FTotalThread.join();
}

bool TNVO2O::QYXLogin(const std::string& aWmId, const std::string& aWmKey, const std::string& aSoftId,
                      const std::string& aBranchNo, const std::string& aBranchName, const std::string& aPosNo,
                      std::string& aErro) {
  GSyn->SetWmId(Trim(aWmId));
  GSyn->SetWmKey(Trim(aWmKey));
  GSyn->SetSoftId(Trim(aSoftId));
  GSyn->SetBranchNo(Trim(aBranchNo));
  GSyn->SetBranchName(Trim(aBranchName));
  GSyn->SetPosNo(Trim(aPosNo));
  // GO2OLib->QYXLogin receives only the error text, so the trimmed fields are stored in GSyn
  // first.
  if (GO2OLib->QYXLogin(aErro)) {
    // The notification thread resumes only after a successful login.
    if (FTipsThread) FTipsThread->Resume();
    return true;
  }
  // Supplies a generic message when the library gave none.
  if (aErro.empty()) aErro = "企业账号登录失败";
  return false;
}

bool TNVO2O::ShopRegister(int aPlatId, std::string& aErro) {
  return GO2OLib->ShopRegister(aPlatId, aErro);
}
bool TNVO2O::ShopBind(int aPlatId, std::string& aErro) {
  return GO2OLib->ShopBind(aPlatId, aErro);
}
bool TNVO2O::ShopUnBind(int aPlatId, std::string& aErro) {
  return GO2OLib->ShopUnBind(aPlatId, aErro);
}

int64_t TNVO2O::State(int aPlatId) const {
  return GSyn->GetState(aPlatId);
}

bool TNVO2O::Start(int aPlatId) {
  GSyn->SetState(aPlatId, 1);
  return true;
}

bool TNVO2O::Stop(int aPlatId) {
  GSyn->SetState(aPlatId, 0);
  return true;
}

void TNVO2O::AdpterTotal() {
  // Today's counters are computed off the UI thread; the windows read the totals objects. One
  // computation at a time, joined before the core goes away.
  if (FTotalThread.joinable()) FTotalThread.join();
  FTotalThread = std::thread([] {
    if (!GO2OLib || !GO2OLib->DM() || !GSyn) return;
    std::string err;
    GO2OLib->DM()->PlatTodayTotal(GSyn->WmId(), 1, GSyn->SoftId(), GSyn->BranchNo(), *GSampleTotal1, err);
    GO2OLib->DM()->PlatTodayTotal(GSyn->WmId(), 2, GSyn->SoftId(), GSyn->BranchNo(), *GSampleTotal2, err);
    // The WParam 0 message tells listeners that the totals are ready; nothing is posted without a
    // bridge or a main form handle.
    if (GUiBridge && GMainFormHandle) {
      GUiBridge->PostMessage(TUiMessage{GMainFormHandle, WM_MSG_SYNC_BROADCAST, 0, 0});
    }
  });
}

}  // namespace nv
