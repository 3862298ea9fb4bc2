/*
 * TClientCore is the live IClientCore. Every method forwards to the process-wide objects: GConfig,
 * GSyn, GO2O, GO2OLib with its store DM(), the print hooks, the platform ready flags and the two
 * sample totals. It holds no state of its own, so all of its instances see and change the same
 * globals. The session getters give an empty string or 0 while GSyn is null. The setters and the
 * store calls assume GSyn and GO2OLib already exist, as the login sequence sets them up.
 */
#include "ui/client_core.h"

#include <filesystem>

#include "core/nvo2o.h"
#include "core/nvo2o_lib.h"
#include "foundation/nv_const.h"
#include "foundation/nv_lib.h"
#include "foundation/secret_box.h"
#include "foundation/text.h"
#include "records/catalogue_records.h"
#include "records/syn_data.h"
#include "records/syn_total.h"
#include "store/nvo2o_dm.h"

namespace nv {

// The stored value is trimmed, so a key holding only blanks reads back as an empty string.
std::string TClientCore::ReadIni(const TSetting& aKey, const std::string& aSection) {
  return Trim(ReadSetting(aKey, aSection));
}

void TClientCore::WriteIni(const TSetting& aKey, const std::string& aValue, const std::string& aSection) {
  WriteSetting(aKey, aValue, aSection);
}

bool TClientCore::IniIsSet(const TSetting& aKey, const std::string& aSection) {
  return SettingIsSet(aKey, aSection);
}

bool TClientCore::LoginSaveAccount() const {
  return GConfig.LoginSaveAccount;
}

bool TClientCore::IsFullScreen() const {
  return GConfig.IsFullScreen;
}

void TClientCore::SetLoginFlags(bool aSaveAccount, bool aFullScreen) {
  GConfig.LoginSaveAccount = aSaveAccount;
  GConfig.IsFullScreen = aFullScreen;
}

std::string TClientCore::PinePosPrintSvrUrl() const {
  return GConfig.soft_pinepos_printsvrurl;
}

std::string TClientCore::SoftVer() const {
  return GConfig.softver;
}
std::string TClientCore::WmId() const {
  return GSyn ? GSyn->WmId() : "";
}
std::string TClientCore::SoftId() const {
  return GSyn ? GSyn->SoftId() : "";
}
std::string TClientCore::BranchNo() const {
  return GSyn ? GSyn->BranchNo() : "";
}
std::string TClientCore::PosNo() const {
  return GSyn ? GSyn->PosNo() : "";
}
std::string TClientCore::OperId() const {
  return GSyn ? GSyn->OperId() : "";
}
std::string TClientCore::OperName() const {
  return GSyn ? GSyn->OperName() : "";
}

void TClientCore::SetOperator(const std::string& aOperId, const std::string& aOperName, const std::string& aPosNo) {
  GSyn->SetOperId(aOperId);
  GSyn->SetOperName(aOperName);
  GSyn->SetPosNo(aPosNo);
}

void TClientCore::SetPosNo(const std::string& aPosNo) {
  GSyn->SetPosNo(aPosNo);
}

std::string TClientCore::GetParam(const std::string& aVarNo, int aIndex) {
  return GSyn ? GSyn->GetParam(aVarNo, "", aIndex) : "";
}

void TClientCore::LoadSoftConfig() {
  GConfig.softver = TnvLib::IniOptRead("SoftVer", "");
  TNVO2OLib::LoadSoftConfig();
}

bool TClientCore::DMInit(std::string& aErro) {
  return GO2OLib->DMInit(aErro);
}

bool TClientCore::QYXLogin(const std::string& aWmId, const std::string& aWmKey, std::string& aErro) {
  return GO2O->QYXLogin(aWmId, aWmKey, "", "", "", "", aErro);
}

bool TClientCore::DBUpgrader(std::string& aErro) {
  return GO2OLib->DM()->DBUpgrader(aErro);
}

std::string TClientCore::PosNoFromPos() {
  std::string posNo, err;
  // Only a result of 1 counts as found; any other result gives an empty till number and drops the
  // error text.
  if (GO2OLib->DM()->soft_getposno(GSyn->SoftId(), GSyn->BranchNo(), posNo, err) == 1) return posNo;
  return "";
}

bool TClientCore::OperList(std::vector<TNameItem>& aList, std::string& aErro) {
  TSoftOperList list;
  // A negative result is a failure. Null entries are skipped, and rows are appended to aList
  // without clearing it first.
  if (GO2OLib->DM()->soft_getoperlist(GSyn->SoftId(), GSyn->BranchNo(), list, aErro) < 0) return false;
  for (const auto& o : list) {
    if (o) aList.push_back({o->oper_id, o->oper_name});
  }
  return true;
}

bool TClientCore::PosList(std::vector<TNameItem>& aList, std::string& aErro) {
  TSoftPosList list;
  // Same rule as OperList: a negative result fails, null rows are skipped and aList is appended
  // to.
  if (GO2OLib->DM()->soft_getposlist(GSyn->SoftId(), GSyn->BranchNo(), list, aErro) < 0) return false;
  for (const auto& p : list) {
    if (p) aList.push_back({p->pos_no, p->pos_name});
  }
  return true;
}

bool TClientCore::GetShopInfo(int aPlatId, std::string& aErro) {
  return GO2OLib->Intf_GetShopInfo(aPlatId, aErro);
}

std::vector<std::string> TClientCore::SystemPrinters() {
  return GPrintHooks.SystemPrinters ? GPrintHooks.SystemPrinters() : std::vector<std::string>{};
}

bool TClientCore::InitPrinter(const std::string& aName, std::string& aErro) {
  return GO2OLib->InitPrinter(aName, aErro);
}

bool TClientCore::IntfInit(int aPlatId, std::string& aErro) {
  return GO2OLib->Intf_Init(aPlatId, aErro);
}

// Platform 1 sets its own flag and every other id sets platform 2's flag.
void TClientCore::SetPlatReady(int aPlatId, bool aReady) {
  (aPlatId == 1 ? GPlatReady1 : GPlatReady2) = aReady;
}

bool TClientCore::PlatReady(int aPlatId) const {
  // Reads the flags with load(), so the value may be set on another thread; any id other than 1 or
  // 2 gives false.
  return aPlatId == 1 ? GPlatReady1.load() : aPlatId == 2 ? GPlatReady2.load() : false;
}

bool TClientCore::LoadDMParams(std::string& aErro) {
  return GO2OLib->LoadDMParams(aErro);
}

int64_t TClientCore::GetState(int aPlatId) const {
  return GSyn ? GSyn->GetState(aPlatId) : 0;
}

void TClientCore::SetState(int aPlatId, int64_t aValue) {
  GSyn->SetState(aPlatId, aValue);
}

void TClientCore::SetSyncPoi(TDateTime aNow) {
  GSyn->SetSyncPoi(aNow);
}

void TClientCore::SetSyncItems(TDateTime aNow) {
  // Both sync times get the same aNow, the picture time first.
  GSyn->SetSyncItemPic(aNow);
  GSyn->SetSyncItem(aNow);
}

bool TClientCore::OpenShop(int aPlatId, bool aOpen, std::string& aErro) {
  return GO2OLib->Intf_OpenShop(aPlatId, aOpen, aErro);
}

int TClientCore::ExistsPlatItemUnmap(std::string& aErro) {
  // Meituan's dishes are stored under the menu's account key, not the logged-in account.
  return GO2OLib->DM()->ExistsPlatItemUnmap(TNVO2OLib::kCatalogueWm, 1, GSyn->SoftId(), GSyn->BranchNo(), aErro);
}

bool TClientCore::ShopLine(int aPlatId, TShopLine& aLine, std::string& aErro) {
  // Returns false without touching aErro while any of the globals is missing.
  if (!GO2OLib || !GO2OLib->DM() || !GSyn) return false;
  TShopInfo shop;
  if (!GO2OLib->DM()->GetShopInfo(GSyn->WmId(), IntToStr(aPlatId), GSyn->SoftId(), GSyn->BranchNo(), shop, aErro)) {
    return false;
  }
  // Example: poi_name "" with branch_name "East" gives Name "East".
  aLine.Name = shop.poi_name.empty() ? shop.branch_name : shop.poi_name;
  aLine.OpenTime = shop.open_time;
  return true;
}

bool TClientCore::DelTransChange(int aPlatId, const std::string& aTable) {
  return GO2OLib->DM()->DelTransChange1(GSyn->WmId(), aPlatId, GSyn->SoftId(), GSyn->BranchNo(), aTable, "BI");
}

void TClientCore::StartPrinting() {
  if (GPrintHooks.Start) GPrintHooks.Start();
}

void TClientCore::AdpterTotal() {
  if (GO2O) GO2O->AdpterTotal();
}

TTodayTotals TClientCore::Totals() const {
  TTodayTotals t;
  int plat = 1;
  // plat advances even for a null total, so New and Rev stay at index 1 and 2 for their platforms.
  // Counts and amount are summed over both, e.g. ValidNum 3 and 5 give 8.
  for (TSynSampleTotal* s : {GSampleTotal1, GSampleTotal2}) {
    if (s) {
      t.ValidNum += s->ValidNum();
      t.InvalidNum += s->InvalidNum();
      t.ValidAmt += s->ValidAmt();
      t.New[plat] = s->New();
      t.Rev[plat] = s->Rev();
    }
    ++plat;
  }
  return t;
}

bool TClientCore::SqlDebug() const {
  return GO2OLib && GO2OLib->DM() && GO2OLib->DM()->SqlTrace();
}

void TClientCore::SetSqlDebug(bool aOn) {
  // The trace is switched only when the store exists, but the log line is written either way.
  if (GO2OLib && GO2OLib->DM()) GO2OLib->DM()->SetSqlTrace(aOn);
  TnvLib::Log(aOn ? "SQLDebug开启：执行的SQL语句将写入日志（含顾客资料）" : "SQLDebug关闭", true);
}

void TClientCore::Shutdown() {
  // AppTag 9 is set before GAppExiting, and only while GSyn exists.
  if (GSyn) GSyn->SetAppTag(9);
  GAppExiting = true;
}

bool TClientCore::TestConnection(const std::string& aHost, const std::string& aUser, const std::string& aPswd,
                                 const std::string& aDbName, std::string& aErro) {
  // A throwaway TDM is used, so the live connection is untouched. Its ODBC driver comes from the
  // settings under the softver section.
  TDM dm;
  dm.SetOdbcDriver(ReadIni(setting::DBOdbcDriver, GConfig.softver));
  const bool ok = dm.SQLServerConn(aErro, aHost, aUser, aPswd, aDbName);
  // Disconnects whether or not the connection succeeded, so no test connection stays open.
  dm.SqlDisconn();
  return ok;
}

std::string TClientCore::OpenDbPassword(const std::string& aStored) {
  std::string plain, err;
  // A stored value that does not open gives an empty string and drops the error. A caller
  // therefore cannot tell it apart from an empty password.
  if (!TSecretBox::Open(aStored, TNVO2ODM::DBPswdKey(), plain, err)) return "";
  return plain;
}

bool TClientCore::SealDbPassword(const std::string& aPlain, std::string& aSealed, std::string& aErro) {
  return TSecretBox::Seal(aPlain, aSealed, aErro);
}

bool TClientCore::DirectoryExists(const std::string& aPath) {
  std::error_code ec;
  // An empty path is false without a filesystem call. The error_code overload turns access errors
  // into false instead of throwing.
  return !aPath.empty() && std::filesystem::is_directory(aPath, ec);
}

}  // namespace nv
