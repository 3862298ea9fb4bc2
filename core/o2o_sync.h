// TO2OSync: the background workers. One order puller (platform 0, task 1) and one uploader per
// platform (task 0) loop once a second, decide from timers and the request stamps of GSyn what is
// due, do it on their own thread and report hints to the main window through the UI thread.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "foundation/date_time.h"

namespace nv {

class TO2OSync {
 public:
  TO2OSync(int aPlatId, int aTaskType);
  ~TO2OSync();  // asks the thread to end and joins it
  TO2OSync(const TO2OSync&) = delete;
  TO2OSync& operator=(const TO2OSync&) = delete;

  void Start();
  // Ends the loop at its next check (also ended by GSyn.AppTag 9) and waits for it.
  void Terminate();
  bool Running() const { return FRunning.load(); }

  // One pass of the loop body (steps after the AppTag check); tests drive it directly.
  void RunPass();
  // Time between passes (1000 ms in the product).
  void SetPassInterval(std::chrono::milliseconds aInterval) { FPassInterval = aInterval; }

  // A platform state in which the worker runs its passes: 1 (start requested) or 2 (running).
  static bool Serving(int64_t aState);
  // Elapsed test: the whole seconds from aMine to aShared are at least aN.
  static bool Elapsed(int aN, TDateTime aMine, TDateTime aShared);

  // Counters and settings (read by tests).
  int InfoUploadCount() const { return FInfoUploadCount; }
  int ItemFailedReTryCount() const { return FItemFailedReTryCount; }
  int PicFailedReTryCount() const { return FPicFailedReTryCount; }
  int PoiFailedReTryCount() const { return FPoiFailedReTryCount; }
  int OrderPullCount() const { return FOrderPullCount; }
  int OrderPullTime() const { return FOrderPullTime; }
  int InfoUploadTime() const { return FInfoUploadTime; }
  int InfoReUploadTime() const { return FInfoReUploadTime; }

 private:
  void Execute();
  void UploadPass();
  void PullPass();
  void DoSyncPoi();
  void DoUploadPics();
  void DoUploadItems();
  void PlatHint(const std::string& aHint);
  void Hint(const std::string& aHint);
  void Log(const std::string& aLog, bool aIsLog = false);

  int FPlatId;
  int FTaskType;
  int FInfoUploadTime;
  int FInfoReUploadTime;
  int FInfoUploadCount = 0;
  int FPoiFailedReTryCount = 0;
  int FPoiFailedReTryTimes;
  int FItemFailedReTryTimes;
  int FItemFailedReTryCount = 0;
  int FPicFailedReTryTimes;
  int FPicFailedReTryCount = 0;
  bool FInfoUploadTimeOK = false;
  bool FGetPoiReTry = false;
  bool FItemUploadReTry = false;
  bool FPicUploadReTry = false;
  TDateTime FSyncPoi = 0;
  TDateTime FSyncItem = 0;
  TDateTime FSyncItemCls = 0;
  TDateTime FSyncItemPic = 0;
  TDateTime FSyncOrder = 0;
  int FOrderPullTime;
  int FOrderPullCount = 0;

  std::chrono::milliseconds FPassInterval{1000};
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FRunning{false};
  std::thread FThread;
};

}  // namespace nv
