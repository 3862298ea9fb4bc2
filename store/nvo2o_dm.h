// TNVO2ODM: the o2o store. One instance per process, created by the client core, derived from the
// connection module TDM. Its operations build T-SQL text with the helpers of store/sql_text.h
// (every text value through SqlQuoted) and run it with SqlExec/SqlOpen; the same statements run on
// SQL Server and on the embedded SQLite store (see store/dialect.h).
//
// The operations are grouped by concern, one .cpp per group:
//   nvo2o_dm.cpp          start-up (DBInit), settings of the connection
//   nvo2o_dm_upgrade.cpp  upgrade packages (DBUpgrader)
//   nvo2o_dm_settings.cpp parameters, printers, print templates, shop, reminder messages
//   nvo2o_dm_pos.cpp      the POS branch copy the settings store relies on
// The POS operations of the back office integration forward to the POS link (store/pos_link.h)
// that pos/ implements.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/work_queue.h"
#include "records/catalogue_records.h"
#include "records/order_records.h"
#include "records/syn_total.h"
#include "store/dm.h"
#include "store/pos_link.h"

namespace nv {

class TNVO2ODM : public TDM {
 public:
  TNVO2ODM();
  ~TNVO2ODM() override;

  // =============================================================================================
  // Start-up and configuration
  // =============================================================================================

  // Reads the settings of "NVWMConfig.ini", connects the store's database, upgrades it and, for a
  // pine POS product, opens the POS files "PosData/Down.pos" and "PosData/Up.pos".
  bool DBInit(std::string& aErro);
  bool IsDBInited() const { return FIsDBInited; }

  // The docked-product key ([Option] "SoftVer"); DBInit reads it, tests may set it.
  const std::string& SoftVer() const { return FSoftVer; }
  void SetSoftVer(const std::string& aSoftVer) { FSoftVer = aSoftVer; }
  // A product key that contains "_pinepos".
  bool IsPinePOS() const;
  static bool IsPinePOSKey(const std::string& aSoftVer);
  // Products whose POS back office is SQL Server cannot keep their store in SQLite.
  static bool AllowsSqliteStore(const std::string& aSoftVer);
  // The key "DBPswd" is encrypted under ([Option] "DBPswdKey").
  static std::string DBPswdKey();
  // The store engine when "DBEngine" is not set: "mssql" for a product whose back office has no
  // embedded form, or when the product's section names a SQL Server (DBHost, DBUser, DBPswd or
  // DBName set); otherwise "sqlite".
  static std::string DefaultEngine(const std::string& aSoftVer);

  // The pine POS files (open after DBInit for a pine POS product).
  TSqliteConnection* FDownSqliteConn() const { return FDown.get(); }
  TSqliteConnection* FUpSqliteConn() const { return FUp.get(); }

  // The POS side (pos/, TPosLink), installed by the core at start-up. Without one the POS
  // operations fail with "未加载POS模块" and the POS data fix of the start is skipped.
  void SetPosLink(std::unique_ptr<IPosLink> aLink);
  IPosLink& PosLink();

  // The kitchen tickets of postings wait on the POS link's queue for the print service, so that a
  // slow service never holds up the next order.
  TWorkQueue& KitchenPrints() { return PosLink().KitchenPrints(); }
  // Lets the waiting kitchen tickets go out for up to aWaitMs milliseconds, logs those left unsent
  // and prints later ones at once; before the store is disconnected at the end.
  void StopKitchenPrints(int aWaitMs) { PosLink().StopKitchenPrints(aWaitMs); }
  static constexpr int kKitchenPrintStopWaitMs = 5000;

  // =============================================================================================
  // Schema upgrades
  // =============================================================================================

  // Applies the public package, then the product's package.
  bool DBUpgrader(std::string& aErro);
  // Applies one package ("99999", "00012", ...) from the dialect's package folder.
  bool UpgradePackage(const std::string& aPackageId, std::string& aErro);
  // Executes one script by kind ("TB", "OT", "FN", "PR").
  bool UpgradeScript(const std::string& aUpType, const std::string& aUpFileNM, std::string& aErro,
                     const std::string& aUpTxt, const std::string& aUpObject);
  // The package of a product key ("" when the key has none).
  static std::string ProductPackage(const std::string& aSoftVer);
  // The package file of an id for this store's engine, relative to the program folder.
  std::string PackageFile(const std::string& aPackageId) const;
  // Scripts executed by the upgrades since the store was created ("<package>:<file>").
  const std::vector<std::string>& UpgradeRuns() const { return FUpgradeRuns; }

  // =============================================================================================
  // Settings store: parameters, printers, print templates, shop, reminder messages
  // =============================================================================================

  // Rows found (the first converted), 0 none (record untouched), -1 failure.
  int GetParam(const std::string& aWMId, const std::string& aPlatId, const std::string& aSoftId,
               const std::string& aBranchNo, const std::string& aVarNo, TParam& aParam, std::string& aErro);
  bool GetParamList(const std::string& aWMId, const std::string& aPlatId, const std::string& aSoftId,
                    const std::string& aBranchNo, const std::string& aWhere, TDataSet& aParamList, std::string& aErro);
  bool GetParamList(const std::string& aWMId, const std::string& aPlatId, const std::string& aSoftId,
                    const std::string& aBranchNo, const std::string& aWhere, TParamList& aParamList,
                    std::string& aErro);
  bool SetParam(const std::string& aWMId, const std::string& aPlatId, const std::string& aSoftId,
                const std::string& aBranchNo, const TParam* aParam, std::string& aErro);
  // Adds the parameter (with its own shop values) only when it is missing.
  bool InitParam(const TParam* aParam, std::string& aErro);

  bool GetNVPrintModelNewId(const std::string& aSoftId, int aStyle, std::string& aModelId, std::string& aErro);
  int SetNVPrintModel(const TNVPrintModel* aModel, std::string& aErro);
  bool DelNVPrintModel(const std::string& aSoftId, int aStyle, const std::string& aModelId, std::string& aErro);
  bool GetNVPrintModelList(const std::string& aSoftId, int aStyle, const std::string& aBranchNo,
                           const std::string& aOperId, const std::string& aWhere, TDataSet& aNVPrintModelList,
                           std::string& aErro);
  bool GetNVPrintModelList(const std::string& aSoftId, int aStyle, const std::string& aBranchNo,
                           const std::string& aOperId, const std::string& aWhere, TNVPrintModelList& aNVPrintModelList,
                           std::string& aErro);

  bool GetNVPrinter(const std::string& aWMId, const std::string& aPlatId, const std::string& aSoftId,
                    const std::string& aBranchNo, const std::string& aPosNo, const std::string& aPrinter,
                    TNVPrinter& aNVPrinter, std::string& aErro);
  bool GetNVPrinterList(const std::string& aWMId, const std::string& aPlatId, const std::string& aSoftId,
                        const std::string& aBranchNo, const std::string& aPosNo, const std::string& aWhere,
                        TDataSet& aNVPrinterList, std::string& aErro);
  bool GetNVPrinterList(const std::string& aWMId, const std::string& aPlatId, const std::string& aSoftId,
                        const std::string& aBranchNo, const std::string& aPosNo, const std::string& aWhere,
                        TNVPrinterList& aNVPrinterList, std::string& aErro);
  bool SetNVPrinterPrint(const std::string& aWMId, const std::string& aPlatId, const std::string& aSoftId,
                         const std::string& aBranchNo, const std::string& aPosNo, const std::string& aPrinter,
                         bool aIsPrint, std::string& aErro);
  bool SetNVPrinter(const std::string& aWMId, const std::string& aPlatId, const std::string& aSoftId,
                    const std::string& aBranchNo, const std::string& aPosNo, const TNVPrinter* aNVPrinter,
                    std::string& aErro);

  bool GetShopInfo(const std::string& aWMId, const std::string& aPlatId, const std::string& aSoftId,
                   const std::string& aBranchNo, TShopInfo& aShopInfo, std::string& aErro);
  bool SetShopInfo(const std::string& aWMId, const std::string& aPlatId, const std::string& aSoftId,
                   const std::string& aBranchNo, const TShopInfo* aShopInfo, std::string& aErro);

  bool AddMsgInfo(const TMsgInfo* aMsgInfo, std::string& aErro);
  bool UpdateMsgInfo(const TMsgInfo* aMsgInfo, std::string& aErro);
  // An order that was handled: its open reminders (state 0 or 1, every type) become 3 (cancelled);
  // those already played keep their state and count.
  bool CancelMsgInfo(const std::string& aWMId, const std::string& aPlatId, const std::string& aSoftId,
                     const std::string& aBranchNo, const std::string& aMsgId, std::string& aErro);
  int GetMsgInfo(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                 const std::string& aMsgId, TMsgInfo& aMsgInfo, std::string& aErro);
  bool GetMsgInfoList(const std::string& aWMId, const std::string& aPlatId, const std::string& aSoftId,
                      const std::string& aBranchNo, const std::string& aWhere, TDataSet& aMsgInfoList,
                      std::string& aErro);
  bool GetMsgInfoList(const std::string& aWMId, const std::string& aPlatId, const std::string& aSoftId,
                      const std::string& aBranchNo, const std::string& aWhere, TMsgInfoList& aMsgInfoList,
                      std::string& aErro);

  // =============================================================================================
  // POS branch copy (used by SetShopInfo; implemented in store/nvo2o_dm_pos.cpp)
  // =============================================================================================

  // Copies the POS branch into the shop table (pine POS: from Down.pos; others: the product
  // package's procedure "pr_o2o_branch_copyinfo").
  bool soft_copybranchinfo(const std::string& aWMId, const std::string& aPlatId, const std::string& aSoftId,
                           const std::string& aBranchNo, std::string& aErro);

  // =============================================================================================
  // POS master data and order posting (declared here by the POS work, implemented in pos/)
  // =============================================================================================

  // =============================================================================================
  // Order store (store/nvo2o_dm_orders.cpp). The shop is named by account, platform (a bare
  // number in the SQL), product and branch. Integers: positive done/rows, 0 nothing found or
  // failed, -1 failed with a message.
  // =============================================================================================

  // 1 saved, 0 the order row failed, -1 a line failed (what was written before stays).
  int SavePullOrder(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                    const TOrder& aOrder, std::string& aErro);
  int SavePullRefundOrder(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                          const std::string& aBranchNo, const TRefundOrder& aOrder, std::string& aErro);
  // A text of a pulled record that its column of aTable cuts when it is saved leaves one log line
  // naming the record (aWhat, such as "订单123第2行") and the field, never the value.
  void NoteCutText(const std::string& aTable, const std::string& aWhat, std::string_view aField,
                   const std::string& aValue);
  // aStatus negative and aOrderType empty leave the column as it is.
  bool SetOrderStatus(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                      const std::string& aOrderId, int aStatus, const std::string& aOrderType, std::string& aErro);
  bool SetOrderExpStatus(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                         const std::string& aBranchNo, const std::string& aOrderId, int aExpStatus, std::string& aErro);
  bool SetOrderRefundStatus(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                            const std::string& aBranchNo, const std::string& aOrderId, int aRefundType,
                            const std::string& aRefundMemo, std::string& aErro);
  bool SetOrderCompletedStatus(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                               const std::string& aBranchNo, const std::string& aOrderId, int aCompleted,
                               std::string& aErro);
  // aWhere is an SQL condition built by the program (never typed text); rows or -1.
  int GetOrderList(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                   const std::string& aWhere, TDataSet& aOrderList, std::string& aErro);
  int GetOrderList(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                   const std::string& aWhere, TOrderList& aOrderList, std::string& aErro);
  // 1 found, 0 not found, -1 failure.
  int GetOrder(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
               const std::string& aOrderId, TOrder& aOrder, std::string& aErro);
  int GetOrderDetail(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                     const std::string& aOrderId, const std::string& aWhere, TDataSet& aOrderDetail,
                     std::string& aErro);
  int GetOrderDetail(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                     const std::string& aOrderId, const std::string& aWhere, TOrderDetailList& aOrderDetail,
                     std::string& aErro);
  // The order's reminder message (templates "BT011"/"BT012" of GSyn's parameters); its own shop
  // values are used. True when the last insert succeeded.
  bool AddOrderMsg(const TOrder& aOrder, std::string& aErro);
  bool PlatDailyTotal(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                      const std::string& aStartDate, const std::string& aEndDate, int aTotalType, TSynTotal& aPlatTotal,
                      std::string& aErro);
  bool PlatTodayTotal(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                      TSynSampleTotal& aTodayTotal, std::string& aErro);
  static std::string OrderListSql(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                                  const std::string& aBranchNo, const std::string& aWhere);

  // Orders the store refused on several pulls in a row ("o2o_t_order_fault"): recorded with the
  // reason and the pulled order's JSON, so the puller can move on and the operator sees them.
  // AddOrderFault adds or renews the order's row (open again, count and reason replaced).
  bool AddOrderFault(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                     const TOrder& aOrder, int aFailCount, const std::string& aReason, std::string& aErro);
  // The same for a record known by its key and its text only (one that could not be read, a
  // refund): aOrderId is cut to the column's 60 characters.
  bool AddOrderFault(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                     const std::string& aOrderId, int64_t aLastChange, const std::string& aOrderJson, int aFailCount,
                     const std::string& aReason, std::string& aErro);
  // Closes the order's open row (a later change of the order was saved).
  bool CloseOrderFault(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                       const std::string& aOrderId, std::string& aErro);
  // Open rows of the shop (all platforms), newest first; -1 on failure.
  int GetOrderFaults(const std::string& aWMId, const std::string& aSoftId, const std::string& aBranchNo,
                     TDataSet& aFaults, std::string& aErro);

  // =============================================================================================
  // Transfer cursors and deletion records (store/nvo2o_dm_trans.cpp)
  // =============================================================================================

  // The cursor, 0 when none, -1 on failure (with the driver's message in *aErro when given).
  int64_t GetTransChange1(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                          const std::string& aBranchNo, const std::string& aTable, const std::string& aTransType,
                          std::string* aErro = nullptr);
  // aChange of 1 or less: one past the table's highest last_change. Failures are not reported.
  void SetTransChange1(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                       const std::string& aTable, int64_t aChange, const std::string& aTransType);
  void SetTransChange1Inc(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                          const std::string& aBranchNo, const std::string& aTable, const std::string& aTransType);
  bool DelTransChange1(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                       const std::string& aTable, const std::string& aTransType);
  int64_t GetTransItemMaxChange1(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                                 const std::string& aBranchNo, std::string* aErro = nullptr);
  void SetTransItemChange1(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                           const std::string& aBranchNo, int64_t aMaxChange);
  int64_t GetTransItemClsMaxChange1(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                                    const std::string& aBranchNo, std::string* aErro = nullptr);
  void SetTransItemClsChange1(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                              const std::string& aBranchNo, int64_t aMaxChange);
  int64_t GetTransPicMaxChange1(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                                const std::string& aBranchNo, std::string* aErro = nullptr);
  void SetTransItemPicChange1(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                              const std::string& aBranchNo, int64_t aMaxChange);
  int64_t GetTransOrderMaxChange1(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                                  const std::string& aBranchNo, std::string* aErro = nullptr);
  void SetTransOrderMaxChange1(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                               const std::string& aBranchNo, int64_t aMaxChange);
  int64_t GetTransRefundOrderMaxChange1(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                                        const std::string& aBranchNo, std::string* aErro = nullptr);
  void SetTransRefundOrderMaxChange1(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                                     const std::string& aBranchNo, int64_t aMaxChange);
  // Pending deletion records matching the table and the non-empty keys; -1 on failure.
  int GetDelRecord(const std::string& aTable, const std::string& aKey1, const std::string& aKey2 = "",
                   const std::string& aKey3 = "", const std::string& aKey4 = "", const std::string& aKey5 = "");
  bool RemoveDelRecord(const std::string& aTable, const std::string& aKey1, const std::string& aKey2 = "",
                       const std::string& aKey3 = "", const std::string& aKey4 = "", const std::string& aKey5 = "");

  // =============================================================================================
  // Catalogue store (store/nvo2o_dm_items.cpp): the shop's items, categories and pictures
  // (platform 0 = the shop's own, shared by all platforms), the platforms' dishes and their mapping
  // to POS items, and the selection of what to upload. aWhere conditions are built by the program
  // (never typed text). Integers: 1 done / rows found, -1 failure; Booleans: done.
  // =============================================================================================

  int SetItem(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
              const std::string& aItemNo, const TItem* aItem, std::string& aErro);
  int DelItem(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
              const std::string& aItemNo, std::string& aErro);
  int GetItem(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
              const std::string& aItemNo, TItem& aItem, std::string& aErro);
  bool GetItemList(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                   const std::string& aWhere, TDataSet& aItemList, std::string& aErro);
  bool GetItemList(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                   const std::string& aWhere, TItemList& aItemList, std::string& aErro);

  // A platform dish by its dish code; a dish mapped to a POS item keeps the item.
  int SetPlatItem(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                  const std::string& aItemPlatNo, const TItem* aItem, std::string& aErro);
  // The dish falls back to its own code as item number.
  int SetPlatItemUnmap(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                       const std::string& aItemPlatNo, std::string& aErro);
  int ClearPlatItemMap(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                       std::string& aErro);
  // Deletes the platform's dishes except the SKUs of the comma list (empty: all).
  int ClearPlatItem(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                    const std::string& aNotDelSkuIds, std::string& aErro);
  int IsPlatItemMaped(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                      const std::string& aItemNo, std::string& aErro);
  int ExistsPlatItemUnmap(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                          const std::string& aBranchNo, std::string& aErro);
  bool GetMapedPlatItem(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                        const std::string& aItemNo, std::string& aPlatItemNo, std::string& aPlatItemName,
                        std::string& aErro);

  // Pictures of an item (class 'I'); aPicFile is a full path, stored as name and folder.
  bool ItemPicAdd(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                  const std::string& aItemNo, const std::string& aPicFile, int& aPicSort, std::string& aErro);
  bool ItemPicDel(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                  const std::string& aItemNo, int aPicSort, std::string& aErro);
  bool ItemPicMdf(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                  const std::string& aItemNo, const std::string& aPicFile, int aPicSort, std::string& aErro);
  bool ItemPicGet(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                  const std::string& aItemNo, int aPicSort, TItemPic& aItemPic, std::string& aErro);
  // pic_id1 for platform 1, pic_id2 for platform 2, pic_id for any other.
  bool SetItemPicId(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                    const std::string& aItemNo, int aPicSort, const std::string& aPicId, int aPicPlatId,
                    std::string& aErro);
  bool SetItemPicFile(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                      const std::string& aItemNo, int aPicSort, const std::string& aPicPath,
                      const std::string& aPicName, std::string& aErro);
  bool GetItemPicList(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                      const std::string& aWhere, TDataSet& aItemPicList, std::string& aErro);
  bool GetItemPicList(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                      const std::string& aItemNo, TItemPicList& aItemPicList, std::string& aErro);
  // The shop's shared categories without a Meituan category of the same number, and the
  // platform's own.
  bool GetItemClsList(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                      const std::string& aWhere, TDataSet& aItemClsList, std::string& aErro);
  bool GetItemClsList(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                      const std::string& aWhere, TItemClsList& aItemClsList, std::string& aErro);

  // Items changed from aMaxChange on (0 = all); 0 on failure.
  int GetTransItemsTotal(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                         const std::string& aBranchNo, int64_t aMaxChange, std::string& aErro);
  // The items to upload with their categories and pictures. aPageSize 0 = all; otherwise page
  // aPageIndex (from 0) of aPageSize items in item number order.
  bool GetTransItems(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                     int64_t aMaxChange, int aPageIndex, int aPageSize, TItemList& aItemList,
                     TItemClsList& aItemClsList, TItemPicList& aItemPicList, std::string& aErro);
  bool GetTransPics(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                    TItemPicList& aItemPicList, int64_t aMaxChange, std::string& aErro);

  // ---- POS master data and order posting: forwarded to the POS link (store/nvo2o_dm_pos.cpp) ----
  // Routed by product: a pine POS product reads "Down.pos" and posts into "Up.pos"; any other
  // product calls its product package's functions and procedures on the store's database.

  // 1 done, -1 the rows did not convert, 0 the query failed.
  int soft_getbranchlist(const std::string& aSoftId, TSoftbranchList& aList, std::string& aErro);
  int soft_getoperlist(const std::string& aSoftId, const std::string& aBranchNo, TSoftOperList& aList,
                       std::string& aErro);
  int soft_getposlist(const std::string& aSoftId, const std::string& aBranchNo, TSoftPosList& aList,
                      std::string& aErro);
  // This computer's till; 1 done, 0 failed. A pine POS branch without a takeaway till keeps aPosNo.
  int soft_getposno(const std::string& aSoftId, const std::string& aBranchNo, std::string& aPosNo, std::string& aErro);
  // Copies into the shared catalogue (account "0", platform "0").
  bool soft_copyitemcls(const std::string& aSoftId, const std::string& aBranchNo, const std::string& aClsNo,
                        std::string& aErro);
  bool soft_copyitem(const std::string& aSoftId, const std::string& aBranchNo, const std::string& aItemNo,
                     std::string& aErro);
  // POS categories that hold active items; POS items of a category (empty = all) matching a search text
  // (empty = all) on number, barcode, name or short name.
  bool GetSoftItemClsList(const std::string& aSoftId, const std::string& aBranchNo, TDataSet& aItemClsList,
                          std::string& aErro);
  bool GetSoftItemClsList(const std::string& aSoftId, const std::string& aBranchNo, TItemClsList& aItemClsList,
                          std::string& aErro);
  bool GetSoftItemList(const std::string& aSoftId, const std::string& aBranchNo, const std::string& aClsNo,
                       const std::string& aItemLike, TDataSet& aItemList, std::string& aErro);
  bool GetSoftItemList(const std::string& aSoftId, const std::string& aBranchNo, const std::string& aClsNo,
                       const std::string& aItemLike, TItemList& aItemList, std::string& aErro);

  // The POS side of an order's state change, with the logged-in shop's product, branch, till and
  // operator (GSyn). 1 done (or nothing to post), 0 (other products) or -1 (pine POS) failed.
  int soft_orderconfirm(int aPlatId, const std::string& aOrderId, std::string& aErro);
  int soft_ordercancel(int aPlatId, const std::string& aOrderId, std::string& aErro);
  int soft_orderdelivering(int aPlatId, const std::string& aOrderId, std::string& aErro);
  int soft_orderserved(int aPlatId, const std::string& aOrderId, std::string& aErro);
  int soft_orderagreerefund(int aPlatId, const std::string& aOrderId, std::string& aErro);
  int soft_orderrejectrefund(int aPlatId, const std::string& aOrderId, std::string& aErro);
  int soft_ordercompleted(int aPlatId, const std::string& aOrderId, std::string& aErro);
  // Kitchen print of a posted sheet (aType 0 sale, 1 return); pine POS only, others 1.
  int soft_order_kitchen_print(int aType, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                               const std::string& aPosNo, const std::string& aOperId, const std::string& aOrderId,
                               std::string& aErro);

 protected:
  // The shop condition " and wmid=.. and platid=.. and softid=.. and branch_no=.." with every value
  // quoted (the settings store writes the platform as a text).
  static std::string ShopWhere(const std::string& aWMId, const std::string& aPlatId, const std::string& aSoftId,
                               const std::string& aBranchNo);
  // The platform condition of the list reads: platform "0" alone, or the shared rows with the
  // platform's own.
  static std::string PlatListWhere(const std::string& aPlatId);

  // The sized text columns of a table (lower-cased names), read from the store once.
  struct TTextColumn {
    size_t Size = 0;
    bool Wide = false;
  };
  using TTextColumns = std::map<std::string, TTextColumn>;
  const TTextColumns& TextColumns(const std::string& aTable);
  std::mutex FTextColumnsLock;
  std::map<std::string, TTextColumns> FTextColumns;

  bool FIsDBInited = false;
  std::string FSoftVer = "db_oms";
  std::unique_ptr<TSqliteConnection> FDown;
  std::unique_ptr<TSqliteConnection> FUp;
  std::vector<std::string> FUpgradeRuns;
  std::unique_ptr<IPosLink> FPosLink;
};

}  // namespace nv
