// A scriptable core for the presenter tests: each operation answers what the test set and
// records that it was called.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "foundation/text.h"
#include "ui/client_core.h"

namespace nv::test {

// Each IClientCore operation answers from a public field the test set beforehand. Operations with
// side effects also append a line such as "TestConnection host user pswd name" to Calls, which
// tests check with Called or a starts-with search.
class TFakeCore : public IClientCore {
 public:
  std::map<std::string, std::string> Ini;     // "Section/Key" -> value
  std::map<std::string, std::string> Params;  // "BT002" -> value 1
  // Each entry is the operation name followed by its arguments, joined by single spaces, in call
  // order.
  std::vector<std::string> Calls;
  // Product name returned by SoftVer. WriteIni of the SoftVer setting updates it.
  std::string Soft = "db_pinepos_nvwaimai";
  std::string Soft_Id = "0";
  std::string PrintUrl;
  bool SaveAccount = false, FullScreen = false;
  std::string Oper, OperNm, Pos = "01";
  // Indexed by platform id 0 to 2, like Ready, ShopOk and InitOk.
  int64_t States[3] = {0, 0, 0};
  bool Ready[3] = {false, false, false};
  // DMOk answers the first DMInit, and DMOkAfterConfig answers every later one.
  bool DMOk = true, DMOkAfterConfig = true, LoginOk = true, UpgradeOk = true, OpenOk = true, TestOk = true;
  std::string LoginErro = "密码错误", OpenErro = "平台拒绝", TestErro, DMErro = "连接数据库失败：无法连接";
  bool ShopOk[3] = {true, true, true};
  bool InitOk[3] = {true, true, true};
  // A negative value makes ExistsPlatItemUnmap also report an error text.
  int Unmapped = 0;
  std::vector<std::string> Printers;
  std::vector<TNameItem> Opers, Poses;
  bool ListsOk = true;
  bool SqlTrace = false;
  std::vector<std::string> Dirs;
  TTodayTotals Tot;
  int DMInits = 0;
  bool Configured = false;

  // Builds the Ini map key, falling back to the setting's own section when aSection is empty. For
  // example, key DBName with section db_pinepos_nvwaimai gives "db_pinepos_nvwaimai/DBName".
  static std::string IniName(const TSetting& aKey, const std::string& aSection) {
    return (aSection.empty() ? std::string(aKey.Section) : aSection) + "/" + aKey.Name;
  }
  // Only a missing key falls back to the default. A stored empty string is returned as empty.
  std::string ReadIni(const TSetting& aKey, const std::string& aSection) override {
    auto it = Ini.find(IniName(aKey, aSection));
    return it == Ini.end() ? aKey.Default : it->second;
  }
  bool IniIsSet(const TSetting& aKey, const std::string& aSection) override {
    auto it = Ini.find(IniName(aKey, aSection));
    // Whitespace-only values count as not set.
    return it != Ini.end() && !Trim(it->second).empty();
  }
  void WriteIni(const TSetting& aKey, const std::string& aValue, const std::string& aSection) override {
    Ini[IniName(aKey, aSection)] = aValue;
    // The check compares addresses, so only a write through the setting::SoftVer object itself
    // changes what SoftVer() returns, as happens after the dialog picks a product.
    if (&aKey == &setting::SoftVer) Soft = aValue;
  }
  bool LoginSaveAccount() const override { return SaveAccount; }
  bool IsFullScreen() const override { return FullScreen; }
  void SetLoginFlags(bool aSave, bool aFull) override { SaveAccount = aSave, FullScreen = aFull; }
  std::string PinePosPrintSvrUrl() const override { return PrintUrl; }
  std::string SoftVer() const override { return Soft; }
  std::string WmId() const override { return "10086"; }
  std::string SoftId() const override { return Soft_Id; }
  std::string BranchNo() const override { return "0001"; }
  std::string PosNo() const override { return Pos; }
  std::string OperId() const override { return Oper; }
  std::string OperName() const override { return OperNm; }
  void SetOperator(const std::string& aId, const std::string& aName, const std::string& aPos) override {
    Oper = aId, OperNm = aName, Pos = aPos;
  }
  void SetPosNo(const std::string& aPos) override { Pos = aPos; }
  // operator[] inserts an empty entry for an unknown number, so unset params read as empty. The
  // second argument is ignored.
  std::string GetParam(const std::string& aVarNo, int) override { return Params[aVarNo]; }
  void LoadSoftConfig() override { Calls.push_back("LoadSoftConfig"); }
  bool DMInit(std::string& aErro) override {
    Calls.push_back("DMInit");
    // Post-increment makes DMInits 0 only on the first call. With DMOk false and DMOkAfterConfig
    // true, the first call fails and the second succeeds.
    const bool ok = DMInits++ == 0 ? DMOk : DMOkAfterConfig;
    if (!ok) aErro = DMErro;
    return ok;
  }
  bool QYXLogin(const std::string& aWmId, const std::string& aWmKey, std::string& aErro) override {
    Calls.push_back("QYXLogin " + aWmId + " " + aWmKey);
    if (!LoginOk) aErro = LoginErro;
    return LoginOk;
  }
  bool DBUpgrader(std::string& aErro) override {
    Calls.push_back("DBUpgrader");
    if (!UpgradeOk) aErro = "升级失败";
    return UpgradeOk;
  }
  // Returns a padded value. The login test expects the stored POS number to be "07", so callers
  // are expected to trim it.
  std::string PosNoFromPos() override { return " 07 "; }
  bool OperList(std::vector<TNameItem>& aList, std::string& aErro) override {
    if (!ListsOk) aErro = "读取操作员失败";
    // Opers is copied out even when the read is scripted to fail.
    aList = Opers;
    return ListsOk;
  }
  bool PosList(std::vector<TNameItem>& aList, std::string&) override {
    aList = Poses;
    return true;
  }
  bool GetShopInfo(int aPlatId, std::string& aErro) override {
    Calls.push_back("GetShopInfo " + std::to_string(aPlatId));
    // The error text ends with the platform id; id 2 gives a text ending in 2.
    if (!ShopOk[aPlatId]) aErro = "获取门店信息失败" + std::to_string(aPlatId);
    return ShopOk[aPlatId];
  }
  std::vector<std::string> SystemPrinters() override { return Printers; }
  bool InitPrinter(const std::string& aName, std::string&) override {
    Calls.push_back("InitPrinter " + aName);
    return true;
  }
  bool IntfInit(int aPlatId, std::string& aErro) override {
    Calls.push_back("IntfInit " + std::to_string(aPlatId));
    if (!InitOk[aPlatId]) aErro = "刷新饿了么TOKEN失败：过期";
    return InitOk[aPlatId];
  }
  void SetPlatReady(int aPlatId, bool aReady) override { Ready[aPlatId] = aReady; }
  bool PlatReady(int aPlatId) const override { return Ready[aPlatId]; }
  bool LoadDMParams(std::string&) override {
    Calls.push_back("LoadDMParams");
    return true;
  }
  int64_t GetState(int aPlatId) const override { return States[aPlatId]; }
  void SetState(int aPlatId, int64_t aValue) override { States[aPlatId] = aValue; }
  // The time is formatted with std::to_string, so tests build the expected line from the same
  // injected value.
  void SetSyncPoi(TDateTime aNow) override { Calls.push_back("SetSyncPoi " + std::to_string(aNow)); }
  void SetSyncItems(TDateTime aNow) override { Calls.push_back("SetSyncItems " + std::to_string(aNow)); }
  bool OpenShop(int aPlatId, bool aOpen, std::string& aErro) override {
    Calls.push_back(std::string(aOpen ? "Open " : "Close ") + std::to_string(aPlatId));
    if (!OpenOk) aErro = OpenErro;
    return OpenOk;
  }
  int ExistsPlatItemUnmap(std::string& aErro) override {
    Calls.push_back("ExistsPlatItemUnmap");
    if (Unmapped < 0) aErro = "查询失败";
    return Unmapped;
  }
  bool ShopLine(int aPlatId, TShopLine& aLine, std::string&) override {
    // Only platform 1 gets a shop name.
    aLine.Name = aPlatId == 1 ? "美团店" : "";
    return true;
  }
  bool DelTransChange(int aPlatId, const std::string& aTable) override {
    Calls.push_back("DelTransChange " + std::to_string(aPlatId) + " " + aTable);
    return true;
  }
  void StartPrinting() override { Calls.push_back("StartPrinting"); }
  void AdpterTotal() override { Calls.push_back("AdpterTotal"); }
  TTodayTotals Totals() const override { return Tot; }
  bool SqlDebug() const override { return SqlTrace; }
  void SetSqlDebug(bool aOn) override { SqlTrace = aOn; }
  void Shutdown() override { Calls.push_back("Shutdown"); }
  bool TestConnection(const std::string& aHost, const std::string& aUser, const std::string& aPswd,
                      const std::string& aDbName, std::string& aErro) override {
    Calls.push_back("TestConnection " + aHost + " " + aUser + " " + aPswd + " " + aDbName);
    // The error text is only set on failure, and an empty TestErro leaves it empty.
    if (!TestOk) aErro = TestErro;
    return TestOk;
  }
  std::string OpenDbPassword(const std::string& aStored) override {
    // Strips the seven-character "sealed:" prefix, and any other stored value gives an empty
    // password. For example, "sealed: pw " opens to " pw ".
    return aStored.rfind("sealed:", 0) == 0 ? aStored.substr(7) : "";
  }
  bool SealDbPassword(const std::string& aPlain, std::string& aSealed, std::string&) override {
    aSealed = "sealed:" + aPlain;
    // Never fails, so after a successful connection test the sealed password is always available
    // to save.
    return true;
  }
  bool DirectoryExists(const std::string& aPath) override {
    // Exact string match: "/pos/" would not be found when Dirs holds "/pos".
    for (const auto& d : Dirs) {
      if (d == aPath) return true;
    }
    return false;
  }
  // Matches a whole entry, so the expected call must include all its arguments.
  bool Called(const std::string& aCall) const {
    for (const auto& c : Calls) {
      if (c == aCall) return true;
    }
    return false;
  }
};

}  // namespace nv::test
