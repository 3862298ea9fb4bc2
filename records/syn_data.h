// TSynData (GSyn): the shared session state every thread reads: account, enterprise, branch, till,
// operator, the per-platform service states, the sync request stamps, the hint hand-over buffers
// and the parameter list. One lock per field; the platform states are atomics.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/date_time.h"

namespace nv {

struct TParam;
using TParamList = std::vector<std::unique_ptr<TParam>>;

class TSynData {
 public:
  TSynData();
  ~TSynData();
  TSynData(const TSynData&) = delete;
  TSynData& operator=(const TSynData&) = delete;

  int AppTag() const;
  void SetAppTag(int aValue);
  bool Exiting() const { return AppTag() == 9; }

  // Account id and password live in GConfig (QYXAcctId/QYXAcctKey) under this object's lock.
  std::string WmId() const;
  void SetWmId(const std::string& aValue);
  std::string WmKey() const;
  void SetWmKey(const std::string& aValue);

  int SoftVerId() const;
  void SetSoftVerId(int aValue);
  std::string SoftId() const;
  void SetSoftId(const std::string& aValue);
  std::string BranchNo() const;
  void SetBranchNo(const std::string& aValue);
  std::string BranchName() const;
  void SetBranchName(const std::string& aValue);
  std::string PosNo() const;
  void SetPosNo(const std::string& aValue);
  std::string OperId() const;
  void SetOperId(const std::string& aValue);
  std::string OperName() const;
  void SetOperName(const std::string& aValue);

  // Service state per platform 0, 1, 2 (other ids read 0, writes ignored):
  // 0 stopped, 1 start requested, 2 running, 3 closed by the operator.
  int64_t GetState(int aPlatId) const;
  void SetState(int aPlatId, int64_t aValue);
  // Only 1 and 2 count as running.
  bool IsRunning(int aPlatId) const;
  // Turns 1 into 2 atomically; true when it did.
  bool CompareAndSetState(int aPlatId, int64_t aExpected, int64_t aValue);

  TDateTime SyncPoi() const;
  void SetSyncPoi(TDateTime aValue);
  TDateTime SyncItem() const;
  void SetSyncItem(TDateTime aValue);
  TDateTime SyncItemCls() const;
  void SetSyncItemCls(TDateTime aValue);
  TDateTime SyncItemPic() const;
  void SetSyncItemPic(TDateTime aValue);
  int SyncPlatId() const;
  void SetSyncPlatId(int aValue);
  TDateTime SyncOrder() const;
  void SetSyncOrder(TDateTime aValue);
  std::string SyncUIHint() const;
  void SetSyncUIHint(const std::string& aValue);
  std::string SyncUIPlatHint() const;
  void SetSyncUIPlatHint(const std::string& aValue);

  // The parameter list, guarded by its own lock.
  void ParamsLock();
  void ParamUnlock();
  // Replaces the list (takes ownership) under the lock.
  void SetParams(TParamList aParams);
  size_t ParamCount() const;
  // The parameter value of aVarNo at aParamIndex (1..6), with the "inifile" override from
  // NVWMConfig.ini [Params] <var_no>_<index>.
  std::string GetParam(const std::string& aVarNo, const std::string& aDefValue, int aParamIndex);

 private:
  std::atomic<int> FAppTag{1};
  mutable std::mutex FWmId_locker;
  mutable std::mutex FSoftVerId_locker;
  int FSoftVerId = 0;
  mutable std::mutex FSoftId_locker;
  std::string FSoftId;
  mutable std::mutex FBranchNo_locker;
  std::string FBranchNo;
  mutable std::mutex FBranchName_locker;
  std::string FBranchName;
  mutable std::mutex FPosNo_locker;
  std::string FPosNo;
  mutable std::mutex FOperId_locker;
  std::string FOperId;
  mutable std::mutex FOperName_locker;
  std::string FOperName;
  std::atomic<int64_t> FState[3];
  // The stamps are single values read and written whole: an atomic per field guards each.
  std::atomic<TDateTime> FSyncPoi, FSyncItem, FSyncItemCls, FSyncItemPic, FSyncOrder;
  std::atomic<int> FSyncPlatId{0};
  mutable std::mutex FSyncUIHint_locker;
  std::string FSyncUIHint;
  mutable std::mutex FSyncUIPlatHint_locker;
  std::string FSyncUIPlatHint;
  mutable std::recursive_mutex Params_locker;
  TParamList Params;
};

// The process-wide session state; created and destroyed by the core (tests may create their own).
extern TSynData* GSyn;

}  // namespace nv
