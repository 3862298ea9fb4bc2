// IClientCore: what the windows ask of the core. The presenters talk only to this, so their tests
// run on a fake; TClientCore forwards to GO2O, GO2OLib, GSyn and the store.
#pragma once

#include <string>
#include <vector>

#include "foundation/date_time.h"
#include "foundation/settings.h"

namespace nv {

struct TTodayTotals {
  int ValidNum = 0;
  int InvalidNum = 0;
  double ValidAmt = 0;
  int New[3] = {0, 0, 0};  // per platform 1, 2 (index 0 unused)
  int Rev[3] = {0, 0, 0};
};

struct TShopLine {
  std::string Name;      // poi_name, or branch_name when empty
  std::string OpenTime;  // or "未设置"
};

struct TNameItem {
  std::string Id;
  std::string Name;
};

class IClientCore {
 public:
  virtual ~IClientCore() = default;

  // ---- settings (NVWMConfig.ini and the login flags of the configuration record) ----
  // A key of the settings table, trimmed; its default when missing. aSection names the section of
  // a docked-product key (kProductSection) and is empty for the others.
  virtual std::string ReadIni(const TSetting& aKey, const std::string& aSection = "") = 0;
  virtual void WriteIni(const TSetting& aKey, const std::string& aValue, const std::string& aSection = "") = 0;
  // Whether the file sets the key to a non-blank value (its default does not count).
  virtual bool IniIsSet(const TSetting& aKey, const std::string& aSection = "") = 0;
  virtual bool LoginSaveAccount() const = 0;
  virtual bool IsFullScreen() const = 0;
  virtual void SetLoginFlags(bool aSaveAccount, bool aFullScreen) = 0;
  // The kitchen print address of the pine POS fast-food product (from the product section).
  virtual std::string PinePosPrintSvrUrl() const = 0;

  // ---- account and session ----
  virtual std::string SoftVer() const = 0;
  virtual std::string WmId() const = 0;
  virtual std::string SoftId() const = 0;
  virtual std::string BranchNo() const = 0;
  virtual std::string PosNo() const = 0;
  virtual std::string OperId() const = 0;
  virtual std::string OperName() const = 0;
  virtual void SetOperator(const std::string& aOperId, const std::string& aOperName, const std::string& aPosNo) = 0;
  virtual void SetPosNo(const std::string& aPosNo) = 0;
  virtual std::string GetParam(const std::string& aVarNo, int aIndex) = 0;

  // ---- login (these may run off the UI thread) ----
  virtual void LoadSoftConfig() = 0;
  virtual bool DMInit(std::string& aErro) = 0;
  virtual bool QYXLogin(const std::string& aWmId, const std::string& aWmKey, std::string& aErro) = 0;
  virtual bool DBUpgrader(std::string& aErro) = 0;
  // The till number the POS knows for this machine; empty when none.
  virtual std::string PosNoFromPos() = 0;
  virtual bool OperList(std::vector<TNameItem>& aList, std::string& aErro) = 0;
  virtual bool PosList(std::vector<TNameItem>& aList, std::string& aErro) = 0;
  virtual bool GetShopInfo(int aPlatId, std::string& aErro) = 0;
  virtual std::vector<std::string> SystemPrinters() = 0;
  virtual bool InitPrinter(const std::string& aName, std::string& aErro) = 0;
  virtual bool IntfInit(int aPlatId, std::string& aErro) = 0;
  virtual void SetPlatReady(int aPlatId, bool aReady) = 0;
  virtual bool PlatReady(int aPlatId) const = 0;

  // ---- running shop ----
  virtual bool LoadDMParams(std::string& aErro) = 0;
  virtual int64_t GetState(int aPlatId) const = 0;
  virtual void SetState(int aPlatId, int64_t aValue) = 0;
  virtual void SetSyncPoi(TDateTime aNow) = 0;
  virtual void SetSyncItems(TDateTime aNow) = 0;
  virtual bool OpenShop(int aPlatId, bool aOpen, std::string& aErro) = 0;
  // Platform items without a POS item: rows, -1 on failure.
  virtual int ExistsPlatItemUnmap(std::string& aErro) = 0;
  virtual bool ShopLine(int aPlatId, TShopLine& aLine, std::string& aErro) = 0;
  // Resets the upload cursor (group "BI") of aTable so the uploader sends every row again.
  virtual bool DelTransChange(int aPlatId, const std::string& aTable) = 0;
  // Starts the ticket printing (tickets left from the last run first, before new orders).
  virtual void StartPrinting() = 0;
  // Starts today's totals off the UI thread; message 3025 (wParam 0) says when they are ready.
  virtual void AdpterTotal() = 0;
  virtual TTodayTotals Totals() const = 0;
  virtual bool SqlDebug() const = 0;
  virtual void SetSqlDebug(bool aOn) = 0;
  // Ends the session: AppTag 9, every worker leaves its loop.
  virtual void Shutdown() = 0;

  // ---- database dialog ----
  // The stored "DBPswd" opened (empty when it does not open), and a new one sealed.
  virtual std::string OpenDbPassword(const std::string& aStored) = 0;
  virtual bool SealDbPassword(const std::string& aPlain, std::string& aSealed, std::string& aErro) = 0;
  virtual bool DirectoryExists(const std::string& aPath) = 0;
  // Tries a SQL Server connection with these values; aErro holds the driver's message.
  virtual bool TestConnection(const std::string& aHost, const std::string& aUser, const std::string& aPswd,
                              const std::string& aDbName, std::string& aErro) = 0;
};

// The real core (GO2O and friends must exist while it is used).
class TClientCore : public IClientCore {
 public:
  std::string ReadIni(const TSetting& aKey, const std::string& aSection = "") override;
  void WriteIni(const TSetting& aKey, const std::string& aValue, const std::string& aSection = "") override;
  bool IniIsSet(const TSetting& aKey, const std::string& aSection = "") override;
  bool LoginSaveAccount() const override;
  bool IsFullScreen() const override;
  void SetLoginFlags(bool aSaveAccount, bool aFullScreen) override;
  std::string PinePosPrintSvrUrl() const override;
  std::string SoftVer() const override;
  std::string WmId() const override;
  std::string SoftId() const override;
  std::string BranchNo() const override;
  std::string PosNo() const override;
  std::string OperId() const override;
  std::string OperName() const override;
  void SetOperator(const std::string& aOperId, const std::string& aOperName, const std::string& aPosNo) override;
  void SetPosNo(const std::string& aPosNo) override;
  std::string GetParam(const std::string& aVarNo, int aIndex) override;
  void LoadSoftConfig() override;
  bool DMInit(std::string& aErro) override;
  bool QYXLogin(const std::string& aWmId, const std::string& aWmKey, std::string& aErro) override;
  bool DBUpgrader(std::string& aErro) override;
  std::string PosNoFromPos() override;
  bool OperList(std::vector<TNameItem>& aList, std::string& aErro) override;
  bool PosList(std::vector<TNameItem>& aList, std::string& aErro) override;
  bool GetShopInfo(int aPlatId, std::string& aErro) override;
  std::vector<std::string> SystemPrinters() override;
  bool InitPrinter(const std::string& aName, std::string& aErro) override;
  bool IntfInit(int aPlatId, std::string& aErro) override;
  void SetPlatReady(int aPlatId, bool aReady) override;
  bool PlatReady(int aPlatId) const override;
  bool LoadDMParams(std::string& aErro) override;
  int64_t GetState(int aPlatId) const override;
  void SetState(int aPlatId, int64_t aValue) override;
  void SetSyncPoi(TDateTime aNow) override;
  void SetSyncItems(TDateTime aNow) override;
  bool OpenShop(int aPlatId, bool aOpen, std::string& aErro) override;
  int ExistsPlatItemUnmap(std::string& aErro) override;
  bool ShopLine(int aPlatId, TShopLine& aLine, std::string& aErro) override;
  bool DelTransChange(int aPlatId, const std::string& aTable) override;
  void StartPrinting() override;
  void AdpterTotal() override;
  TTodayTotals Totals() const override;
  bool SqlDebug() const override;
  void SetSqlDebug(bool aOn) override;
  void Shutdown() override;
  bool TestConnection(const std::string& aHost, const std::string& aUser, const std::string& aPswd,
                      const std::string& aDbName, std::string& aErro) override;
  std::string OpenDbPassword(const std::string& aStored) override;
  bool SealDbPassword(const std::string& aPlain, std::string& aSealed, std::string& aErro) override;
  bool DirectoryExists(const std::string& aPath) override;
};

}  // namespace nv
