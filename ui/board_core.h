// IBoardCore: what the order board, its dialogs and the reports ask of the core. The presenters
// talk only to this, so their tests run on a fake; TBoardCore forwards to GO2OLib, GSyn, the store
// and the ticket printing. The decisions and the store reads may run off the UI thread.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "foundation/settings.h"
#include "records/order_records.h"

namespace nv {

// Where an order's tickets are in the ticket queue.
enum class TPrintState { None, Waiting, Printed, Failed };

// The figures of one period (the store's sums of one platform or all).
struct TPeriodTotal {
  double ValidAmt = 0;
  double PayType1Amt = 0;  // cash on delivery
  double PayType2Amt = 0;  // paid online
  double ItemAmt = 0;
  double BoxAmt = 0;
  double ExpAmt = 0;
  int ValidNum = 0;
  int InvalidNum = 0;
};

class IBoardCore {
 public:
  virtual ~IBoardCore() = default;

  // Orders of this shop (account, product, branch) matching aWhere (a condition the board built,
  // with an "order by" when it sorts): their number, -1 on failure. aPage gets the ones from
  // aOffset on, at most aCount of them, each with its lines not loaded.
  virtual int GetOrderPage(const std::string& aWhere, int aOffset, int aCount, TOrderList& aPage,
                           std::string& aErro) = 0;
  // The order's lines: their number, -1 on failure.
  virtual int GetOrderDetail(const TOrder& aOrder, TOrderDetailList& aLines, std::string& aErro) = 0;
  // The ticket queue's state of each of these orders (missing: no ticket on record).
  virtual std::map<std::string, TPrintState> PrintStates(const std::vector<std::string>& aOrderIds) = 0;

  // The operator's decisions (POS when flagged, service, store).
  virtual bool OrderConfirm(int aPlatId, const std::string& aOrderId, std::string& aResult) = 0;
  virtual bool OrderCancel(int aPlatId, const std::string& aOrderId, const std::string& aReasonCode,
                           const std::string& aReason, std::string& aResult) = 0;
  virtual bool OrderDelivering(int aPlatId, const std::string& aOrderId, const std::string& aName,
                               const std::string& aPhone, std::string& aResult) = 0;
  virtual bool OrderServed(int aPlatId, const std::string& aOrderId, std::string& aResult) = 0;
  virtual bool OrderCompleted(int aPlatId, const std::string& aOrderId, std::string& aResult) = 0;
  virtual bool AgreeRefund(int aPlatId, const std::string& aOrderId, std::string& aResult) = 0;
  virtual bool RejectRefund(int aPlatId, const std::string& aOrderId, std::string& aResult) = 0;

  // The tickets of a decision (occasion 1 accepted, 2 dispatched, 3 cancelled or refunded), through
  // the ticket queue; a reprint prints again now. The order carries its lines.
  virtual bool PrintTickets(int aOccasion, const TOrder& aOrder, std::string& aResult) = 0;
  virtual bool Reprint(int aOccasion, const TOrder& aOrder, std::string& aResult) = 0;
  // Drops the order's pending reminders (1 new order, 2 other).
  virtual void MSGDel(int aType, const std::string& aOrderId) = 0;

  // The shop's own name and phone (shop information of platform "0") for self-delivery.
  virtual bool ShopContact(std::string& aBranchName, std::string& aBranchTel, std::string& aErro) = 0;
  // Whether the last order pull could not reach the service.
  virtual bool PullFailed() const = 0;

  // The sums of a period ("yyyy-MM-dd hh:mm:ss" both ends) for this account and product.
  virtual bool PlatDailyTotal(int aPlatId, const std::string& aStart, const std::string& aEnd, TPeriodTotal& aTotal,
                              std::string& aErro) = 0;

  virtual std::string Setting(const TSetting& aKey) = 0;
  virtual void SetSetting(const TSetting& aKey, const std::string& aValue) = 0;
};

// The real core (GO2OLib and GSyn must exist while it is used).
class TNVO2ODM;
class TBoardCore : public IBoardCore {
 public:
  // aDM: the store to read (none: the core library's).
  explicit TBoardCore(TNVO2ODM* aDM = nullptr) : FDM(aDM) {}
  int GetOrderPage(const std::string& aWhere, int aOffset, int aCount, TOrderList& aPage, std::string& aErro) override;
  int GetOrderDetail(const TOrder& aOrder, TOrderDetailList& aLines, std::string& aErro) override;
  std::map<std::string, TPrintState> PrintStates(const std::vector<std::string>& aOrderIds) override;
  bool OrderConfirm(int aPlatId, const std::string& aOrderId, std::string& aResult) override;
  bool OrderCancel(int aPlatId, const std::string& aOrderId, const std::string& aReasonCode, const std::string& aReason,
                   std::string& aResult) override;
  bool OrderDelivering(int aPlatId, const std::string& aOrderId, const std::string& aName, const std::string& aPhone,
                       std::string& aResult) override;
  bool OrderServed(int aPlatId, const std::string& aOrderId, std::string& aResult) override;
  bool OrderCompleted(int aPlatId, const std::string& aOrderId, std::string& aResult) override;
  bool AgreeRefund(int aPlatId, const std::string& aOrderId, std::string& aResult) override;
  bool RejectRefund(int aPlatId, const std::string& aOrderId, std::string& aResult) override;
  bool PrintTickets(int aOccasion, const TOrder& aOrder, std::string& aResult) override;
  bool Reprint(int aOccasion, const TOrder& aOrder, std::string& aResult) override;
  void MSGDel(int aType, const std::string& aOrderId) override;
  bool ShopContact(std::string& aBranchName, std::string& aBranchTel, std::string& aErro) override;
  bool PullFailed() const override;
  bool PlatDailyTotal(int aPlatId, const std::string& aStart, const std::string& aEnd, TPeriodTotal& aTotal,
                      std::string& aErro) override;
  std::string Setting(const TSetting& aKey) override;
  void SetSetting(const TSetting& aKey, const std::string& aValue) override;

 private:
  TNVO2ODM* DM() const;
  TNVO2ODM* FDM;
};

}  // namespace nv
