// TNVO2OLib (GO2OLib): the core library. It loads the settings, owns the session state, the store
// and the service clients, installs the default parameters, registers printers, forwards display
// requests to the main window, and carries the platform operations ("Intf_") of the login, the
// order workflow and the menu upload.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "foundation/date_time.h"
#include "records/order_records.h"

namespace nv {

class TSynData;
class TSynSampleTotal;
class TNVO2ODM;
class TNV3PlatSDK;
class TQYXPlatSDK;
class IUiBridge;
struct TParam;
struct TItemPic;

// The built-in key older versions enciphered the saved password with ([Option] "WMKEYKey"); only
// read now, new values are sealed with the installation's key (TSecretBox).
std::string WmKeyCipherKey();

// Display callbacks of the main window (empty until a window connects them).
using TShowMainFormPlatHint = std::function<void(int aPlatId, const std::string& aHint)>;
using TShowMainFormHint = std::function<void(const std::string& aHint)>;
using TShowMainFormTips = std::function<void(const std::string& aTips)>;
using TShowMainFormBall =
    std::function<void(const std::string& aInfo, const std::string& aTitle, int aFlag, int aTimeout)>;
using TShowMainFormVoice = std::function<void(const std::string& aText)>;
using TShowMainFormPoiInfo = std::function<void(int aPlatId)>;

// Process-wide state owned by the core.
extern uintptr_t GMainFormHandle;  // 0 until the main window exists
extern std::atomic<bool> GPlatReady1;
extern std::atomic<bool> GPlatReady2;
extern std::atomic<bool> GAppExiting;
extern TSynSampleTotal* GSampleTotal1;
extern TSynSampleTotal* GSampleTotal2;
// How worker threads reach the user interface (the main window or the headless loop).
extern IUiBridge* GUiBridge;
// The system's current default printer (set by the printing module; empty when none).
extern std::function<std::string()> GDefaultPrinterName;

class TNVO2OLib {
 public:
  // The account key of the menu rows (items, categories, pictures, platform dishes) and their
  // cursors: the menu belongs to the shop, whichever account is logged in.
  static inline const std::string kCatalogueWm = "0";

  TNVO2OLib();
  ~TNVO2OLib();
  TNVO2OLib(const TNVO2OLib&) = delete;
  TNVO2OLib& operator=(const TNVO2OLib&) = delete;

  static void Log(const std::string& aLog, bool aIsLog = false);

  // The saved account password ([Option] "WMKEY"): sealed with the installation's key, or an older
  // value under the built-in key (still read). Empty when none or when it does not open.
  static std::string SavedPassword();
  static bool SavePassword(const std::string& aPassword, std::string& aErro);

  // --- Set-up ---
  void ParamInit();
  static void LoadSoftConfig();
  bool DMInit(std::string& aErro);
  bool InitDMParams(std::string& aErro);
  bool LoadDMParams(std::string& aErro);
  bool InitPrinter(const std::string& aPrinter, std::string& aErro);
  // The default parameter rows written by InitDMParams (exposed for tests and the settings view).
  static std::vector<TParam> DefaultParamRows(const std::string& aSoftVer);

  // --- Display forwards (safe to call from any thread that runs on the UI; see TO2OSync) ---
  void ShowMainFormHint(int aPlatId, const std::string& aHint);
  void ShowMainFormTips(const std::string& aTips);
  void ShowMainFormBall(const std::string& aInfo, const std::string& aTitle);
  void ShowMainFormVoice(const std::string& aText);
  void ShowMainFormPoiInfo(int aPlatId);
  void SyncBroadcast(int aId, int aPlat, const std::string& aData);

  static std::string GetPlatName(int aPlatId);
  // Local cache of item pictures: program folder + "Images/" + WmId + "/" + SoftId + "_" + BranchNo
  // + "/" + aItemNo + "/" + aPicName, downloaded when missing.
  bool GetNetItemImage(const std::string& aUrl, const std::string& aItemNo, const std::string& aPicName,
                       std::string& aPicFile, std::string& aErro);

  // --- Account and shops ---
  bool QYXLogin(std::string& aErro);
  bool QYXRegister(std::string& aErro);
  bool ShopRegister(int aPlatId, std::string& aErro);
  bool ShopBind(int aPlatId, std::string& aErro);
  bool ShopUnBind(int aPlatId, std::string& aErro);
  bool Intf_GetBranchNo(std::string& aBranchNo, std::string& aErro);
  bool Intf_GetShopInfo(int aPlatId, std::string& aErro);
  bool Intf_Init(int aPlatId, std::string& aResult);
  bool Intf_OpenShop(int aPlatId, bool aIsOpen, std::string& aErro);
  bool Intf_ShopHeart(int aPlatId, std::string& aErro);

  // --- Menu upload ---
  bool Intf_DoUploadPics(int aPlatId, std::string& aErro);
  int Intf_GetUploadItemsTotal(int aPlatId, int& aMaxChange, std::string& aErro);
  int Intf_GetMaxChangeItemsTotal(int aPlatId, int aMaxChange, std::string& aErro);
  bool Intf_DoUploadItems(int aPlatId, int aMaxChange, int aPageSize, int aPageIndex, std::string& aResult);
  bool Intf_DoPlatItemClear(int aPlatId, std::string& aResult);
  // Sends the dish mapping of the shop (Meituan).
  bool Intf_DoUploadItemMap(int aPlatId, std::string& aErro);
  // Stores the platform's dishes (account "0") and removes those it no longer has.
  bool Intf_DownloadItems(int aPlatId, std::string& aErro);
  // The file of a stored picture: its folder and its name, which must be a bare file name (empty
  // with the reason otherwise).
  static std::string ItemPicFile(const TItemPic& aPic, std::string& aErro);

  // --- Orders ---
  bool Intf_GetOrderList(int aPlatId, std::string& aErro);
  // Orders in the last answer of Intf_GetOrderList, and whether its cursor moved on: a full answer
  // (the service sends at most 100 orders at a time) that moved the cursor means more are waiting.
  int LastOrderPullCount() const { return FLastOrderPullCount.load(); }
  bool LastOrderPullAdvanced() const { return FLastOrderPullAdvanced.load(); }
  // Whether the last order pull failed to reach the service (the order board then says its data
  // may be stale until a pull succeeds again).
  bool LastOrderPullFailed() const { return FLastOrderPullFailed.load(); }
  bool Intf_GetRefunOrderList(int aPlatId, std::string& aErro);
  bool Intf_CheckOrderRefund(const TOrder& aOrder, std::string& aErro);
  bool Intf_orderconfirm(int aPlatId, const std::string& aOrderId, std::string& aResult);
  bool Intf_ordercancel(int aPlatId, const std::string& aOrderId, const std::string& aReasonCode,
                        const std::string& aReason, std::string& aResult);
  bool Intf_orderdelivering(int aPlatId, const std::string& aOrderId, const std::string& aCourierName,
                            const std::string& aCourierPhone, std::string& aResult);
  bool Intf_orderserved(int aPlatId, const std::string& aOrderId, std::string& aResult);
  bool Intf_ordercompleted(int aPlatId, const std::string& aOrderId, std::string& aResult);
  bool Intf_agreerefund(int aPlatId, const std::string& aOrderId, std::string& aResult);
  bool Intf_rejectrefund(int aPlatId, const std::string& aOrderId, std::string& aResult);

  // --- Accessors ---
  TNVO2ODM* DM() const { return FDM; }
  TNV3PlatSDK* PlatSDK() const { return FPlatSDK.get(); }
  TQYXPlatSDK* QYXSDK() const { return FQYXSDK.get(); }
  bool IsLogined() const { return FIsLogined; }
  TDateTime ElemeLastRefreshToken() const { return FElemeLastRefreshToken; }

  // Event slots.
  TShowMainFormPlatHint FShowMainFormPlatHint;
  TShowMainFormHint FShowMainFormHint;
  TShowMainFormTips FShowMainFormTips;
  TShowMainFormBall FShowMainFormBall;
  TShowMainFormVoice FShowMainFormVoice;
  TShowMainFormPoiInfo FShowMainFormPoiInfo;

 private:
  bool CheckOrderRefund(const TOrder& aPulled, const TOrder& aStored, std::string& aErro);
  // A pulled order the store refused: true when it has now failed on kSaveFailurePasses passes
  // at the same change and was recorded for the operator, so the cursor may pass it.
  bool PassFailedOrder(int aPlatId, const TOrder& aOrder, const std::string& aReason);
  // A pulled order or refund that cannot be taken as it came (it cannot be read, or its lines can
  // be no sale): recorded for the operator at once, since the same change reads the same on every
  // pass. True when recorded, so the cursor may pass it.
  bool SetAsideUnread(int aPlatId, const TUnreadRecord& aRecord, bool aRefund);
  bool SetAsideInvalid(int aPlatId, const TOrder& aOrder, const std::string& aReason);
  // The passes at aChange in which the record under aKey ("platform|fault id") was not stored.
  int CountFailedPass(const std::string& aKey, int64_t aChange);
  // Writes the fault row (aFaultId, the record's text, the count and reason); the warning aHint
  // is shown the first time for a change. False when the store cannot record it.
  bool RecordFault(int aPlatId, const std::string& aFaultId, int64_t aChange, const std::string& aText, int aPasses,
                   const std::string& aReason, const std::string& aHint);
  // A pulled record saved under aFaultId: forgets its failures and closes a recorded fault.
  void FaultCleared(int aPlatId, const std::string& aFaultId);

  static constexpr int kSaveFailurePasses = 3;
  struct TSaveFailure {
    int64_t Change = 0;
    int Passes = 0;
    bool Shown = false;  // the warning of this change was shown
  };
  std::mutex FSaveFailuresLock;
  std::map<std::string, TSaveFailure> FSaveFailures;  // "platform|order id"
  std::set<std::string> FOpenFaults;                  // recorded and not yet saved again
  bool FOpenFaultsLoaded = false;

  std::atomic<int> FLastOrderPullCount{0};
  std::atomic<bool> FLastOrderPullAdvanced{false};
  std::atomic<bool> FLastOrderPullFailed{false};
  bool FIsLogined = false;
  std::atomic<TDateTime> FElemeLastRefreshToken{0};
  TNVO2ODM* FDM = nullptr;
  std::unique_ptr<TQYXPlatSDK> FQYXSDK;
  std::unique_ptr<TNV3PlatSDK> FPlatSDK;
};

extern TNVO2OLib* GO2OLib;
// The store of the process (created by the core library when none exists yet).
extern TNVO2ODM* GDM;

// The ticket printing entry (print occasion 1 = accepted, 3 = cancelled or refund agreed); set by
// the printing module. Empty: nothing is printed.
extern std::function<bool(int aOccasion, const std::string& aWmId, const TOrder* aOrder, const std::string& aOrderId,
                          const std::string& aPosNo, const std::string& aBranchNo, const std::string& aSoftId,
                          int aPlatId, std::string& aErro)>
    GPrintOrderTickets;
// The rest of the workflow's ticket printing (set by the printing module; an empty member does
// nothing): the system's printer names the login registers, the record of the tickets an accept
// will print (made before the accept goes to the platform, so a kill in between loses no ticket),
// and the start (after login: tickets left from the last run) and stop (before the store closes)
// of the ticket queue.
struct TPrintHooks {
  std::function<std::vector<std::string>()> SystemPrinters;
  std::function<void(int aOccasion, const std::string& aWmId, const std::string& aOrderId, const std::string& aPosNo,
                     const std::string& aBranchNo, const std::string& aSoftId, int aPlatId)>
      Pending;
  std::function<void()> Start;
  std::function<void()> Stop;
  // A reprint asked for by the operator: prints now, past the queue (which prints a decision
  // once), and answers with the outcome.
  std::function<bool(int aOccasion, const std::string& aWmId, const TOrder* aOrder, const std::string& aOrderId,
                     const std::string& aPosNo, const std::string& aBranchNo, const std::string& aSoftId, int aPlatId,
                     std::string& aErro)>
      Reprint;
};
extern TPrintHooks GPrintHooks;
// Removes an order's reminders from the reminder list (type 1 new order, 2 refund).
extern std::function<void(int aMsgType, const std::string& aOrderId)> GMSGDel;

}  // namespace nv
