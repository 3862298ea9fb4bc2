// TNVO2OOrder's logic, the order board: filter tabs, platform switch, sort, paging and search over
// the shop's orders, one page of cards at a time, and the decisions on each card.
//
// Cards hold their own copy of their order. A decision runs off the UI thread while its card is
// busy (a second click does nothing); a refresh asked for meanwhile (message 3025, paging, a tab)
// runs once the decision is done, so no list is rebuilt under a running decision. Store reads run
// off the UI thread too; only the visible page's orders become cards.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/date_time.h"
#include "ui/board_core.h"
#include "ui/task_runner.h"

namespace nv {

// One card as shown. Empty texts are hidden.
struct TCardData {
  std::string OrderId;
  int PlatId = 0;
  std::string PlatName;
  std::string DaySeq;    // "#12"
  std::string Delivery;  // "配送：name phone"
  std::string Name, Phone, Address;
  int PayType = 0;  // 1 cash on delivery, 2 online
  std::string State;
  uint32_t StateColor = 0x203544;
  std::string OrderNo, Payable, Income, Time;
  std::string Left, Right;  // button captions; empty: hidden
  int LeftTag = 0, RightTag = 0;
  std::string Age, Countdown;  // waiting for a decision
  int AgeLevel = 0;            // 0 normal, 1 warn, 2 alarm
  std::string Print;           // "待打印", "已打印", "打印失败" or empty
  TPrintState PrintState = TPrintState::None;
  bool CanReprint = false;
  bool Busy = false;
  bool Selected = false;
};

struct TTabItem {
  int Tag = 0;
  std::string Caption;
};

class IBoardView {
 public:
  virtual ~IBoardView() = default;
  virtual void ShowTabs(const std::vector<TTabItem>& aTabs, int aCurrentTag) = 0;
  virtual void ShowPlatform(const std::string& aCaption, uint32_t aBack, uint32_t aText) = 0;
  virtual void ShowSort(bool aOn) = 0;
  virtual void ShowPage(const std::string& aText) = 0;
  // "加载中..." while the store is read; empty hides it.
  virtual void ShowLoading(const std::string& aText) = 0;
  // The text of an empty page or a failed query; empty hides it.
  virtual void ShowEmpty(const std::string& aText) = 0;
  virtual void ShowCard(int aSlot, const TCardData& aCard) = 0;
  virtual void HideCard(int aSlot) = 0;
  // The notice that the shown orders may be out of date; empty hides it.
  virtual void ShowStale(const std::string& aText) = 0;
  virtual void MsgBox(const std::string& aText, const std::string& aTitle) = 0;
  // The modal dialogs: cancel reason, rider, order lines.
  virtual bool AskCancelReason(std::string& aCode, std::string& aText) = 0;
  virtual bool AskRider(std::string& aName, std::string& aPhone) = 0;
  virtual void ShowOrderDetail(const TOrder& aOrder) = 0;
};

// Keys a keyboard or bump bar sends (digits are '1'..'9').
enum TBoardKey : int { kKeyPrev = 1000, kKeyNext, kKeyFirst, kKeyLast };

class TBoardPresenter {
 public:
  TBoardPresenter(IBoardView& aView, IBoardCore& aCore, ITaskRunner& aRunner, std::function<TDateTime()> aClock);
  ~TBoardPresenter();

  // Cards per page from the card area's height (88 px a card, at least 2).
  static int PageSizeFor(int aHeight);
  // First show: tabs, switch, sort (from "OrderSort") and aPageSize card slots.
  void Init(int aPageSize);
  void SetPageSize(int aPageSize);
  // Page 1 and read.
  void RefreshData();
  // Reads the current page again (tab, platform, page and selection kept).
  void AdpterData();
  // Message 3025: orders changed.
  void OnOrdersChanged();

  void OnTab(int aTag);
  void OnPlatform();
  void OnSort();
  void OnFirst();
  void OnPrev();
  void OnNext();
  void OnLast();
  // Day number or the tail of an order number; empty ends the search.
  void OnSearch(const std::string& aText);
  // True when the key did something.
  bool OnKey(int aKey);
  // Once a second: waiting times, countdowns and the stale notice.
  void OnTick();

  void OnSelect(int aSlot);
  void OnLeftClick(int aSlot);
  void OnRightClick(int aSlot);
  void OnDetailClick(int aSlot);
  void OnReprintClick(int aSlot);

  // The condition handed to the store for the current tab, platform, sort and search.
  std::string BuildWhere() const;
  int TabIndex() const { return FTabIndex; }
  int Platform() const { return FPlatform; }
  bool SortFlag() const { return FSortFlag; }
  int PageIndex() const { return FPageIndex; }
  int PageCount() const { return FPageCount; }
  int PageSize() const { return FPageSize; }
  int Total() const { return FTotal; }
  bool Loading() const { return FLoading; }
  int Running() const { return FRunning; }
  // The card's own order (tests); null when the slot is empty.
  const TOrder* CardOrder(int aSlot) const;
  static TCardData CardFor(const TOrder& aOrder, TDateTime aNow, int aWarnMin, int aAlarmMin, int aCancelMin);

 private:
  struct TCard;
  struct TLoad;
  void StartLoad();
  void LoadDone(const std::shared_ptr<TLoad>& aLoad);
  void Render(int aSlot);
  void ShowHeader();
  void AfterRun();
  bool CardReady(int aSlot) const;
  // Runs aWork (worker thread) on the card's order with the card busy, then aDone on the UI thread.
  void RunOnCard(int aSlot, std::function<void(TOrder&)> aWork, std::function<void(TOrder&)> aDone);
  struct TAfter;
  // The UI part of a decision: shows what failed, runs aOk after a success, reads the page again.
  std::function<void(TOrder&)> Done(std::shared_ptr<TAfter> aAfter, std::string aFailText,
                                    std::function<void(const TOrder&)> aOk);
  // Loads the lines when the order has none; false with the reason (any thread).
  static bool EnsureLines(IBoardCore& aCore, TOrder& aOrder, std::string& aErro);
  void Accept(int aSlot);
  void Cancel(int aSlot);
  void Deliver(int aSlot);
  void Served(int aSlot);
  void AgreeRefund(int aSlot);
  void RejectRefund(int aSlot);
  void Complete(int aSlot);
  int MinutesSetting(const TSetting& aKey);

  IBoardView& FView;
  IBoardCore& FCore;
  ITaskRunner& FRunner;
  std::function<TDateTime()> FClock;
  std::vector<TCard> FCards;
  int FPageSize = 0;
  int FPageIndex = 1;
  int FPageCount = 1;
  int FTabIndex = 0;
  int FPlatform = 0;
  bool FSortFlag = false;
  int FTotal = 0;
  std::string FSearch;
  std::string FSelected;  // order id
  bool FLoading = false;
  bool FReloadPending = false;
  int FRunning = 0;  // decisions on their way
  bool FStale = false;
  std::shared_ptr<bool> FAlive;
};

// The reason dialog TNVOrderCancel.
class TOrderCancelPresenter {
 public:
  struct TReason {
    int Code;
    const char* Caption;
  };
  // The ten choices in their order; "其他原因" (2007) is the last.
  static const std::vector<TReason>& Reasons();
  // The platform's whole reason table (hidden list).
  static const std::vector<std::string>& PlatformReasons();

  TOrderCancelPresenter();
  // Turning one on turns the previous off; turning the current one off leaves none on.
  void Check(int aIndex, bool aOn);
  int Checked() const { return FChecked; }
  // The text box is enabled only for "其他原因".
  bool OtherEnabled() const;
  void SetOtherText(const std::string& aText) { FOther = aText; }
  // "确定": true with the code and reason; the typed text when "其他原因" is on and something was
  // typed. False with the message to show.
  bool Confirm(std::string& aCode, std::string& aText, std::string& aMessage) const;

 private:
  int FChecked = 0;
  std::string FOther;
};

// The rider dialog TNVDistributor.
class TDistributorPresenter {
 public:
  explicit TDistributorPresenter(IBoardCore& aCore) : FCore(aCore) {}
  // "门店自送": the shop's name ("门店自送" when empty) and phone ("-" when empty).
  bool SelfDelivery(std::string& aName, std::string& aPhone, std::string& aErro);
  // "确定": both trimmed; the message and which box to focus (1 name, 2 phone) when one is empty.
  bool Confirm(std::string& aName, std::string& aPhone, std::string& aMessage, int& aFocus) const;
  static constexpr int kNameMax = 16;
  static constexpr int kPhoneMax = 20;

 private:
  IBoardCore& FCore;
};

// The order lines dialog TNVOrderDetail.
struct TDetailRow {
  std::string No, Name, Spec, Qty, Unit, Price, Amount, Prop;
};
struct TDetailData {
  std::vector<TDetailRow> Rows;
  std::string Remark;
  std::string ShippingCaption, Shipping;  // empty when no fee
  std::string BoxCaption, Box;
  std::string Subtotal, Payable, Income;
  bool RefundPrint = false;  // "(退款)打印" shown
};
class TOrderDetailPresenter {
 public:
  // aOrder: the dialog's own copy, with its lines.
  TOrderDetailPresenter(IBoardCore& aCore, ITaskRunner& aRunner, const TOrder& aOrder);
  static TDetailData Build(const TOrder& aOrder);
  TDetailData Data() const { return Build(*FOrder); }
  // "(接单)打印" 1, "(配送)打印" 2, "(退款)打印" 3: prints again off the UI thread; aDone gets the
  // text to show (empty when it printed). False while a print of the dialog is running.
  bool Print(int aOccasion, std::function<void(const std::string& aShow)> aDone);
  bool Printing() const { return *FPrinting; }

 private:
  IBoardCore& FCore;
  ITaskRunner& FRunner;
  std::shared_ptr<TOrder> FOrder;
  std::shared_ptr<bool> FPrinting;
};

}  // namespace nv
