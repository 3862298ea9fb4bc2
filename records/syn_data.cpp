/*
 * Implements the shared session state. The app tag, platform states, sync stamps and sync platform
 * id are atomics, loaded and stored whole. Each string field and the version id have their own
 * mutex, and the NV_LOCKED_PROP macro writes most of those accessor pairs. The account id and key
 * are kept in GConfig but share this object's FWmId_locker. The parameter list sits behind a
 * recursive mutex, so a thread holding ParamsLock can still call SetParams, ParamCount or
 * GetParam. GSyn starts null until someone assigns it.
 */
#include "records/syn_data.h"

#include "foundation/nv_const.h"
#include "foundation/nv_lib.h"
#include "foundation/text.h"
#include "records/catalogue_records.h"

namespace nv {

TSynData* GSyn = nullptr;

TSynData::TSynData() {
  // The state atomics are set to 0 explicitly, so every platform starts stopped whatever default
  // construction of the array left in them.
  for (auto& s : FState) s.store(0);
  // One Now() feeds all five stamps, so they start equal.
  const TDateTime now = Now();
  FSyncPoi = now;
  FSyncItem = now;
  FSyncItemCls = now;
  FSyncItemPic = now;
  FSyncOrder = now;
}

TSynData::~TSynData() = default;

int TSynData::AppTag() const {
  return FAppTag.load();
}
void TSynData::SetAppTag(int aValue) {
  FAppTag.store(aValue);
}

// The lock orders only the accesses made through these four accessors; WmId and WmKey share it.
std::string TSynData::WmId() const {
  std::lock_guard<std::mutex> lock(FWmId_locker);
  return GConfig.QYXAcctId;
}
void TSynData::SetWmId(const std::string& aValue) {
  std::lock_guard<std::mutex> lock(FWmId_locker);
  GConfig.QYXAcctId = aValue;
}
std::string TSynData::WmKey() const {
  std::lock_guard<std::mutex> lock(FWmId_locker);
  return GConfig.QYXAcctKey;
}
void TSynData::SetWmKey(const std::string& aValue) {
  std::lock_guard<std::mutex> lock(FWmId_locker);
  GConfig.QYXAcctKey = aValue;
}

// Expands to a getter that returns a copy under F<Name>_locker and a setter that assigns under it,
// so every use needs both a field F<Name> and a mutex F<Name>_locker.
#define NV_LOCKED_PROP(Type, Name)                      \
  Type TSynData::Name() const {                         \
    std::lock_guard<std::mutex> lock(F##Name##_locker); \
    return F##Name;                                     \
  }                                                     \
  void TSynData::Set##Name(const Type& aValue) {        \
    std::lock_guard<std::mutex> lock(F##Name##_locker); \
    F##Name = aValue;                                   \
  }

int TSynData::SoftVerId() const {
  std::lock_guard<std::mutex> lock(FSoftVerId_locker);
  return FSoftVerId;
}
void TSynData::SetSoftVerId(int aValue) {
  std::lock_guard<std::mutex> lock(FSoftVerId_locker);
  FSoftVerId = aValue;
}
NV_LOCKED_PROP(std::string, SoftId)
NV_LOCKED_PROP(std::string, BranchNo)
NV_LOCKED_PROP(std::string, BranchName)
NV_LOCKED_PROP(std::string, PosNo)
NV_LOCKED_PROP(std::string, OperId)
NV_LOCKED_PROP(std::string, OperName)
NV_LOCKED_PROP(std::string, SyncUIHint)
NV_LOCKED_PROP(std::string, SyncUIPlatHint)
#undef NV_LOCKED_PROP

int64_t TSynData::GetState(int aPlatId) const {
  // Ids outside 0..2 read as stopped; for example, GetState(3) returns 0.
  if (aPlatId < 0 || aPlatId > 2) return 0;
  return FState[aPlatId].load();
}

void TSynData::SetState(int aPlatId, int64_t aValue) {
  if (aPlatId < 0 || aPlatId > 2) return;
  FState[aPlatId].store(aValue);
}

bool TSynData::IsRunning(int aPlatId) const {
  const int64_t s = GetState(aPlatId);
  // State 3 (closed by the operator) is not running, and neither is 0.
  return s == 1 || s == 2;
}

bool TSynData::CompareAndSetState(int aPlatId, int64_t aExpected, int64_t aValue) {
  if (aPlatId < 0 || aPlatId > 2) return false;
  // aExpected is a by-value copy, so the caller never sees the value that was actually found. If
  // two threads both call (p, 1, 2), one gets true and the state becomes 2; the other then sees 2
  // and gets false, so only one starts the service.
  return FState[aPlatId].compare_exchange_strong(aExpected, aValue);
}

TDateTime TSynData::SyncPoi() const {
  return FSyncPoi.load();
}
void TSynData::SetSyncPoi(TDateTime aValue) {
  FSyncPoi.store(aValue);
}
TDateTime TSynData::SyncItem() const {
  return FSyncItem.load();
}
void TSynData::SetSyncItem(TDateTime aValue) {
  FSyncItem.store(aValue);
}
TDateTime TSynData::SyncItemCls() const {
  return FSyncItemCls.load();
}
void TSynData::SetSyncItemCls(TDateTime aValue) {
  FSyncItemCls.store(aValue);
}
TDateTime TSynData::SyncItemPic() const {
  return FSyncItemPic.load();
}
void TSynData::SetSyncItemPic(TDateTime aValue) {
  FSyncItemPic.store(aValue);
}
int TSynData::SyncPlatId() const {
  return FSyncPlatId.load();
}
void TSynData::SetSyncPlatId(int aValue) {
  FSyncPlatId.store(aValue);
}
TDateTime TSynData::SyncOrder() const {
  return FSyncOrder.load();
}
void TSynData::SetSyncOrder(TDateTime aValue) {
  FSyncOrder.store(aValue);
}

// Each ParamsLock must be matched by one ParamUnlock on the same thread, because the mutex is
// recursive and counts nested locks.
void TSynData::ParamsLock() {
  Params_locker.lock();
}
void TSynData::ParamUnlock() {
  Params_locker.unlock();
}

void TSynData::SetParams(TParamList aParams) {
  std::lock_guard<std::recursive_mutex> lock(Params_locker);
  // The old entries are destroyed together with the replaced vector.
  Params = std::move(aParams);
}

size_t TSynData::ParamCount() const {
  std::lock_guard<std::recursive_mutex> lock(Params_locker);
  return Params.size();
}

std::string TSynData::GetParam(const std::string& aVarNo, const std::string& aDefValue, int aParamIndex) {
  std::lock_guard<std::recursive_mutex> lock(Params_locker);
  std::string result = aDefValue;
  const TParam* found = nullptr;
  // The first entry whose var_no matches without regard to case wins; null entries are skipped.
  for (const auto& p : Params) {
    if (p && SameText(p->var_no, aVarNo)) {
      found = p.get();
      break;
    }
  }
  // When nothing matches, the default comes back without any ini lookup.
  if (!found) return aDefValue;
  switch (aParamIndex) {
    case 1:
      result = found->var_param1;
      break;
    case 2:
      result = found->var_param2;
      break;
    case 3:
      result = found->var_param3;
      break;
    case 4:
      result = found->var_param4;
      break;
    case 5:
      result = found->var_param5;
      break;
    case 6:
      result = found->var_param6;
      break;
    // An index outside 1..6 leaves result at aDefValue.
    default:
      break;
  }
  if (SameText(found->var_memo, "inifile")) {
    // The ini value falls back to aDefValue, or to the list value when aDefValue is empty. For
    // example, var_no "X", index 2, aDefValue "" and var_param2 "5" read key "X_2" in section
    // Params, and def "5" is passed as the last argument.
    const std::string def = aDefValue.empty() ? result : aDefValue;
    result = TnvLib::IniRead("Params", found->var_no + "_" + IntToStr(aParamIndex), "", def);
  }
  return result;
}

}  // namespace nv
