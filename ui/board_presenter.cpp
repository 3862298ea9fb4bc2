/*
 * Drives the order board. It turns the operator's tab, platform, sort, paging and search choices
 * into a condition, reads one page of orders and their ticket states through IBoardCore off the UI
 * thread via ITaskRunner, and fills numbered card slots on IBoardView. A decision on a card runs
 * its core workflow on the card's shared order copy while the card shows as busy; when it
 * finishes, failures are shown and the page is read again. FLoading, FRunning and FReloadPending
 * serialise this: a read requested while anything runs only sets the pending flag, and AfterRun
 * starts it once all is idle. FAlive is shared with every completion so none acts on a destroyed
 * presenter; small presenters for the cancel, rider and detail dialogs follow.
 */
#include "ui/board_presenter.h"

#include <algorithm>
#include <cctype>

#include "foundation/nv_const.h"
#include "foundation/text.h"

namespace nv {

namespace {

// Height of one card slot in the units of the board height; PageSizeFor divides by it, e.g. a
// height of 300 gives 300 / 88 = 3 slots.
constexpr int kCardHeight = 88;

// Tag is the FTabIndex value that BuildWhere switches on; tags skip 2, so the tab shown at a
// position is not the position itself.
struct TTabDef {
  int Tag;
  const char* Caption;
};
// Left to right; "已催单" (2) is hidden.
const TTabDef kTabs[] = {{0, "新订单"},   {1, "待配送单"}, {3, "待退款单"},
                         {4, "今日所有"}, {5, "最近三天"}, {6, "最近七天"}};

// Any tag not in kTabs, 2 included, gets the hidden tab's caption.
const char* TabCaption(int aTag) {
  for (const auto& t : kTabs)
    if (t.Tag == aTag) return t.Caption;
  return "已催单";
}

// Only the date part of each end is used, so DayRange(now - 3, now) runs from midnight three days
// back to the end of today, four calendar days in all.
std::string DayRange(TDateTime aFrom, TDateTime aNow) {
  return "orderSendTime between '" + FormatDateTime("yyyy-MM-dd ", aFrom) + "00:00:00' and '" +
         FormatDateTime("yyyy-MM-dd ", aNow) + "23:59:59'";
}

// For example, 12.5 becomes "￥12.50".
std::string Money(double aValue) {
  return "￥" + FormatFloat("#0.00", aValue);
}

// Seconds are padded to two digits: 125 seconds gives "2分05秒", 600 gives "10分00秒".
std::string Minutes(int64_t aSeconds) {
  return IntToStr(aSeconds / 60) + "分" + (aSeconds % 60 < 10 ? "0" : "") + IntToStr(aSeconds % 60) + "秒";
}

// Keeps the ASCII digits in order, so "#12" and "A12" both give "12"; the unsigned char cast keeps
// isdigit defined for the high bytes of multibyte text.
std::string OnlyDigits(const std::string& aText) {
  std::string d;
  for (char c : aText)
    if (std::isdigit(static_cast<unsigned char>(c))) d += c;
  return d;
}

}  // namespace

// Order is a shared pointer because RunOnCard's worker and completion hold the same object; the
// completion finds its card again by comparing pointers.
struct TBoardPresenter::TCard {
  std::shared_ptr<TOrder> Order;  // the card's own copy
  TPrintState Print = TPrintState::None;
  bool Busy = false;
  TCardData Shown;  // what a busy card shows (its order is the worker's meanwhile)
};

// One page read, shared by the worker, which fills Total, Erro, Page and Print, and the
// completion, which reads them. A negative Total marks a failed read.
struct TBoardPresenter::TLoad {
  std::string Where;
  int Offset = 0, Count = 0;
  int Total = -1;
  std::string Erro;
  TOrderList Page;
  std::map<std::string, TPrintState> Print;
};

// FClock supplies "now" for the date tabs and the waiting times, so a test can fix the time.
TBoardPresenter::TBoardPresenter(IBoardView& aView, IBoardCore& aCore, ITaskRunner& aRunner,
                                 std::function<TDateTime()> aClock)
    : FView(aView), FCore(aCore), FRunner(aRunner), FClock(std::move(aClock)), FAlive(std::make_shared<bool>(true)) {}

// Completions still queued see the shared flag false and return without touching this object.
TBoardPresenter::~TBoardPresenter() {
  *FAlive = false;
}

// A page has at least 2 slots, whatever the height.
int TBoardPresenter::PageSizeFor(int aHeight) {
  return std::max(2, aHeight / kCardHeight);
}

// Restores the sort choice from its stored "1", then starts on the first tab for all platforms. No
// read starts here; RefreshData does that.
void TBoardPresenter::Init(int aPageSize) {
  FSortFlag = FCore.Setting(setting::OrderSort) == "1";
  FTabIndex = 0;
  FPlatform = 0;
  SetPageSize(aPageSize);
  ShowHeader();
}

// Clamped to at least 2; an unchanged size does nothing.
void TBoardPresenter::SetPageSize(int aPageSize) {
  aPageSize = std::max(2, aPageSize);
  if (aPageSize == FPageSize) return;
  // A bigger page only adds empty slots while a decision runs; the cards themselves come with the
  // next read.
  if (FRunning == 0 || aPageSize > FPageSize) FCards.resize(aPageSize);
  // Slots beyond the new size are hidden. While a decision runs the vector is not shrunk, because
  // its completion searches FCards for its order; loops bounded by FPageSize ignore the slots that
  // are kept.
  for (int i = aPageSize; i < FPageSize; ++i) FView.HideCard(i);
  FPageSize = aPageSize;
}

// Rebuilds the whole header from the fields: tabs, platform button, sort mark and "page / count".
void TBoardPresenter::ShowHeader() {
  std::vector<TTabItem> tabs;
  for (const auto& t : kTabs) {
    std::string caption = t.Caption;
    // The current tab carries its count, so the operator sees how many wait without paging.
    if (t.Tag == FTabIndex && FSearch.empty() && !FLoading) caption += "(" + IntToStr(FTotal) + ")";
    tabs.push_back({t.Tag, caption});
  }
  // During a search no tab is marked current (-1), and the count is left off every caption.
  FView.ShowTabs(tabs, FSearch.empty() ? FTabIndex : -1);
  // FPlatform 0 is all platforms, 1 and 2 are single platforms; the "all" button uses inverted
  // colours.
  switch (FPlatform) {
    case 1:
      FView.ShowPlatform(TNVConst::GetPlatName(1), 0x36BAAA, 0xFFFFFF);
      break;
    case 2:
      FView.ShowPlatform(TNVConst::GetPlatName(2), 0x2295FF, 0xFFFFFF);
      break;
    default:
      FView.ShowPlatform("所有平台", 0xFFFFFF, 0x36BAAA);
      break;
  }
  FView.ShowSort(FSortFlag);
  FView.ShowPage(IntToStr(FPageIndex) + " / " + IntToStr(FPageCount));
}

// A search replaces the tab's condition. The platform filter is put in front and the ordering is
// put last.
std::string TBoardPresenter::BuildWhere() const {
  std::string cond;
  // Only the digits of the search text count; a search with no digits falls back to the tab's
  // condition.
  const std::string digits = FSearch.empty() ? std::string() : OnlyDigits(FSearch);
  if (!digits.empty()) {
    // A search looks at every state: the day number, or the end of either order number.
    cond = "(a.daySeq=" + IntToStr(StrToIntDef(digits.substr(0, 9), 0)) + " or a.orderId like '%" + digits +
           "' or a.orderIdView like '%" + digits + "')";
  } else {
    // Read once, so all date tabs measure from the same moment.
    const TDateTime now = FClock();
    switch (FTabIndex) {
      case 0:
        cond = "status in (1,2) and refundType=0";
        break;
      case 1:
        cond = "status=4 and (not (refundType in (1,2))) ";
        break;
      case 2:
        cond = "status=0";
        break;
      case 3:
        cond = "status<>9 and refundType=1";
        break;
      case 4:
        // Tags 4, 5 and 6 select today, the last three days and the last seven days by
        // orderSendTime; other tags select by status and refund type.
        cond = DayRange(now, now);
        break;
      case 5:
        cond = DayRange(now - 3, now);
        break;
      case 6:
        cond = DayRange(now - 7, now);
        break;
      // An unknown tag leaves the condition empty, so only the platform filter, if any, applies.
      default:
        break;
    }
  }
  // For example, platform 1 on tab 0 gives "(platid=1) and status in (1,2) and refundType=0"; with
  // no condition the " and " is left out.
  std::string where;
  if (FPlatform == 1 || FPlatform == 2) {
    where = "(platid=" + IntToStr(FPlatform) + ")";
    if (!cond.empty()) where += " and ";
  }
  where += cond;
  // Newest day first by orderSendTime (style 112 gives yyyymmdd), then the highest day number. A
  // search sorts this way even when the sort flag is off.
  if (FSortFlag || !digits.empty())
    where += " order by substring(convert(varchar,a.orderSendTime,112),1,10) desc,a.daySeq desc";
  return where;
}

// Back to page 1, with the count reset, before reading.
void TBoardPresenter::RefreshData() {
  FPageIndex = 1;
  FPageCount = 1;
  AdpterData();
}

// Every re-read goes through here. During a read or a decision it only marks one as pending, so
// reads never overlap and never replace cards a worker is using.
void TBoardPresenter::AdpterData() {
  if (FLoading || FRunning > 0) {
    FReloadPending = true;
    return;
  }
  StartLoad();
}

// Outside notice of changed orders goes through the same gate.
void TBoardPresenter::OnOrdersChanged() {
  AdpterData();
}

// Clears the pending flag first, so a request made during this read sets it again and causes
// exactly one more read afterwards.
void TBoardPresenter::StartLoad() {
  FReloadPending = false;
  FLoading = true;
  FView.ShowLoading("加载中...");
  ShowHeader();
  auto load = std::make_shared<TLoad>();
  load->Where = BuildWhere();
  // Page 3 with 4 slots reads from offset 8, at most 4 orders.
  load->Offset = (FPageIndex - 1) * FPageSize;
  load->Count = FPageSize;
  // The worker uses only the core and the TLoad, never presenter fields, which the UI thread keeps
  // changing meanwhile.
  IBoardCore& core = FCore;
  std::shared_ptr<bool> alive = FAlive;
  FRunner.Run(
      [load, &core] {
        load->Total = core.GetOrderPage(load->Where, load->Offset, load->Count, load->Page, load->Erro);
        // On a failed read the ticket states are not asked for; the negative Total tells LoadDone.
        if (load->Total < 0) return;
        std::vector<std::string> ids;
        // Null entries of the page are skipped.
        for (const auto& o : load->Page)
          if (o) ids.push_back(o->orderId);
        load->Print = core.PrintStates(ids);
      },
      [this, load, alive] {
        if (*alive) LoadDone(load);
      });
}

// Runs on the UI thread once the worker is done.
void TBoardPresenter::LoadDone(const std::shared_ptr<TLoad>& aLoad) {
  FLoading = false;
  FView.ShowLoading("");
  // The stale notice is brought up to date with every read.
  FStale = FCore.PullFailed();
  FView.ShowStale(FStale ? "服务暂时连接不上，以下订单可能不是最新状态" : "");
  // A failed read clears and hides every slot and shows the error. The total becomes 0 for the
  // header, and a pending read may still start.
  if (aLoad->Total < 0) {
    FTotal = 0;
    for (int i = 0; i < FPageSize; ++i) {
      FCards[i] = TCard();
      FView.HideCard(i);
    }
    FView.ShowEmpty("抱歉，查询订单失败：\r\n" + aLoad->Erro);
    ShowHeader();
    AfterRun();
    return;
  }
  FTotal = aLoad->Total;
  // Rounds up, with at least one page: 9 orders at 4 per page give 3 pages, 0 orders give 1.
  FPageCount = std::max(1, (FTotal + FPageSize - 1) / FPageSize);
  if (FPageIndex > FPageCount && FTotal > 0) {
    // Orders left the tab since the page was chosen: show its last page instead of an empty one.
    FPageIndex = FPageCount;
    // FLoading was just cleared, so AfterRun starts the read of the last page at once; the old
    // cards stay until it lands.
    FReloadPending = true;
    AfterRun();
    return;
  }
  // Slot i gets the i-th order of the page, which is what keys 1 to 9 and the click handlers
  // address.
  for (int i = 0; i < FPageSize; ++i) {
    TCard& c = FCards[i];
    c = TCard();
    if (i < static_cast<int>(aLoad->Page.size()) && aLoad->Page[i]) {
      // The page's entry is moved into the card's shared pointer, so the card now owns the order.
      c.Order = std::shared_ptr<TOrder>(std::move(aLoad->Page[i]));
      auto it = aLoad->Print.find(c.Order->orderId);
      // An order with no ticket state keeps None.
      if (it != aLoad->Print.end()) c.Print = it->second;
      Render(i);
    } else {
      FView.HideCard(i);
    }
  }
  if (aLoad->Page.empty()) {
    // The three-day and seven-day tabs name no tab in the empty text, only orders.
    const std::string caption = (FTabIndex == 5 || FTabIndex == 6) ? "订单" : TabCaption(FTabIndex);
    FView.ShowEmpty(FSearch.empty() ? "没有任何" + caption : "没有找到订单“" + FSearch + "”");
  } else {
    FView.ShowEmpty("");
  }
  ShowHeader();
  AfterRun();
}

// Only here does a deferred read start: when one is pending, no decision runs and no read is in
// progress. Both reads and decisions call it when they finish.
void TBoardPresenter::AfterRun() {
  if (FReloadPending && FRunning == 0 && !FLoading) StartLoad();
}

// Uses the stored value; if that is empty or not a number, the key's default; if that is not a
// number either, 0.
int TBoardPresenter::MinutesSetting(const TSetting& aKey) {
  return StrToIntDef(FCore.Setting(aKey), StrToIntDef(aKey.Default, 0));
}

// Builds a card from the order alone, with now and the thresholds passed in, so its output depends
// only on its arguments.
TCardData TBoardPresenter::CardFor(const TOrder& o, TDateTime aNow, int aWarnMin, int aAlarmMin, int aCancelMin) {
  TCardData c;
  c.OrderId = o.orderId;
  c.PlatId = StrToIntDef(o.platId, 0);
  c.PlatName = TNVConst::GetPlatName(c.PlatId);
  c.DaySeq = "#" + IntToStr(o.daySeq);
  // The rider is shown only once the logistics status is positive and a rider mobile is recorded.
  if (StrToIntDef(o.logisticsStatus, 0) > 0 && !o.logisticsDispatcherMobile.empty())
    c.Delivery = "配送：" + o.logisticsDispatcherName + " " + o.logisticsDispatcherMobile;
  c.Name = o.recipientName;
  c.Phone = o.recipientPhone;
  c.Address = o.recipientAddress;
  // Platform 1 addresses are cut at the first "@#", so only the part before it is shown.
  if (o.platId == "1") {
    const size_t cut = c.Address.find("@#");
    if (cut != std::string::npos) c.Address = c.Address.substr(0, cut);
  }
  c.PayType = o.payType;
  c.State = TNVConst::GetOrderState(o.status);
  // Platform 2 shows orderId; the others show orderIdView.
  c.OrderNo = "单号：" + (o.platId == "2" ? o.orderId : o.orderIdView);
  c.Payable = "应付：" + Money(o.total);
  c.Income = "收入：" + Money(o.real_total_amt);
  c.Time = "下单：" + FormatDateTime("MM-dd hh:mm", o.create_date);
  // A null caption gives an empty caption and tag 0, and the click handlers and OnKey treat tag 0
  // as no action.
  auto buttons = [&c](const char* aLeft, int aLeftTag, const char* aRight, int aRightTag) {
    c.Left = aLeft ? aLeft : "";
    c.LeftTag = aLeft ? aLeftTag : 0;
    c.Right = aRight ? aRight : "";
    c.RightTag = aRight ? aRightTag : 0;
  };
  const int logistics = StrToIntDef(o.logisticsStatus, 0);
  // Left tags 1, 2 and 4 cancel and 3 rejects a refund. Right tags are 1 accept, 2 deliver, 3
  // agree to a refund, 4 served and 8 complete. States not listed leave the buttons as they are.
  switch (o.status) {
    case 1:
    case 2:
      c.StateColor = 0x36BAAA;
      buttons("拒接", 1, "接单", 1);
      break;
    case 4:
      c.StateColor = 0x203544;
      if (o.refundType == 1) {
        buttons("驳回退款", 3, "同意退款", 3);
      } else if (o.refundType == 2 || o.isThirdShipping != 0 || logistics > 0) {
        buttons(nullptr, 0, nullptr, 0);
      } else {
        buttons("取消", 2, "配送", 2);
      }
      break;
    case 6:
      c.StateColor = 0x203544;
      if (o.refundType == 1) {
        buttons("拒绝退款", 3, "同意退款", 3);
      } else if (o.refundType == 2 || o.isThirdShipping != 0 || logistics == 40 || logistics == 100) {
        buttons(nullptr, 0, nullptr, 0);
      } else {
        buttons("取消", 4, "送达", 4);
      }
      break;
    case 8:
      c.StateColor = 0xFF8000;
      // Completion is offered first; refund buttons appear only on an order that is already
      // completed.
      if (o.isCompleted == 0) {
        buttons(nullptr, 0, "完单", 8);
      } else if (o.refundType == 1) {
        buttons("拒绝退款", 3, "同意退款", 3);
      }
      break;
    case 9:
      c.StateColor = 0x6A6A6A;
      if (o.isCompleted == 0) buttons(nullptr, 0, "完单", 8);
      break;
    default:
      break;
  }
  // Waiting for a decision: a new order (since it was placed) or a refund request.
  const bool waitsNew = o.status == 1 || o.status == 2;
  // A pending refund counts as waiting unless the order is in status 9.
  const bool waitsRefund = o.refundType == 1 && o.status != 9;
  if (waitsNew || waitsRefund) {
    // The platform's order time, unless it lies ahead of this machine's clock (a clock or zone
    // apart): then the time the order reached the store.
    TDateTime since = waitsNew ? o.orderSendTime : o.modify_date;
    // A missing time (<= 0) also falls back to create_date; if that is missing too, no age is
    // shown.
    if (since <= 0 || since > aNow) since = o.create_date;
    if (since > 0) {
      // The wait is never negative. With warn 5 and alarm 10 minutes, 420 seconds gives "已等待7分00秒"
      // at level 1, and 600 seconds gives level 2.
      const int64_t waited = aNow > since ? SecondsBetween(aNow, since) : 0;
      c.Age = "已等待" + Minutes(waited);
      c.AgeLevel = waited >= int64_t(aAlarmMin) * 60 ? 2 : waited >= int64_t(aWarnMin) * 60 ? 1 : 0;
      // Only new orders get a countdown, and only when a cancel time is set. With 15 minutes and
      // 420 seconds waited, 480 seconds are left: "8分00秒后平台自动取消".
      if (waitsNew && aCancelMin > 0) {
        const int64_t left = int64_t(aCancelMin) * 60 - waited;
        c.Countdown = left > 0 ? Minutes(left) + "后平台自动取消" : "已超过平台自动取消时间";
      }
    }
  }
  return c;
}

// A busy card keeps the Shown it had when its work began, while the worker changes its order; only
// the Busy and Selected marks are refreshed.
void TBoardPresenter::Render(int aSlot) {
  TCard& card = FCards[aSlot];
  if (!card.Order) {
    FView.HideCard(aSlot);
    return;
  }
  if (!card.Busy) {
    const int plat = StrToIntDef(card.Order->platId, 0);
    // The cancel countdown setting depends on the platform; other platforms get 0, which shows no
    // countdown.
    card.Shown =
        CardFor(*card.Order, FClock(), MinutesSetting(setting::BoardAgeWarn), MinutesSetting(setting::BoardAgeAlarm),
                plat == 1   ? MinutesSetting(setting::BoardAutoCancel1)
                : plat == 2 ? MinutesSetting(setting::BoardAutoCancel2)
                            : 0);
    card.Shown.PrintState = card.Print;
    switch (card.Print) {
      case TPrintState::Waiting:
        card.Shown.Print = "待打印";
        break;
      case TPrintState::Printed:
        card.Shown.Print = "已打印";
        break;
      case TPrintState::Failed:
        card.Shown.Print = "打印失败";
        break;
      default:
        break;
    }
    // Tickets exist for accepted, dispatched, finished and cancelled orders.
    card.Shown.CanReprint = card.Order->status >= 4 || card.Print != TPrintState::None;
  }
  // Busy and Selected are updated even on a busy card.
  card.Shown.Busy = card.Busy;
  // Selection goes by order id, so it follows the order across page reads; an empty selection
  // matches no card.
  card.Shown.Selected = !FSelected.empty() && FSelected == card.Order->orderId;
  FView.ShowCard(aSlot, card.Shown);
}

// Called periodically. It updates the stale notice when the pull state changes, and re-renders the
// waiting cards so their ages and countdowns advance.
void TBoardPresenter::OnTick() {
  const bool stale = FCore.PullFailed();
  if (stale != FStale) {
    FStale = stale;
    FView.ShowStale(FStale ? "服务暂时连接不上，以下订单可能不是最新状态" : "");
    // The pull works again: what it brought shows at once.
    if (!FStale) AdpterData();
  }
  // Only cards showing an age are re-rendered; busy ones keep their frozen content.
  for (int i = 0; i < FPageSize; ++i) {
    const TCard& c = FCards[i];
    if (c.Order && !c.Busy && !c.Shown.Age.empty()) Render(i);
  }
}

// Clicking the current tab does nothing unless a search is active; any tab click ends the search.
void TBoardPresenter::OnTab(int aTag) {
  if (aTag == FTabIndex && FSearch.empty()) return;
  FTabIndex = aTag;
  FSearch.clear();
  FPageIndex = 1;
  AdpterData();
}

void TBoardPresenter::OnPlatform() {
  // Cycles 0 → 1 → 2 → 0: all platforms, then each single platform.
  FPlatform = (FPlatform + 1) % 3;
  FPageIndex = 1;
  AdpterData();
}

void TBoardPresenter::OnSort() {
  FSortFlag = !FSortFlag;
  // The choice is stored, so Init restores it next time.
  FCore.SetSetting(setting::OrderSort, FSortFlag ? "1" : "0");
  AdpterData();
}

void TBoardPresenter::OnFirst() {
  FPageIndex = 1;
  AdpterData();
}

void TBoardPresenter::OnPrev() {
  // The first page and the last page ignore further steps.
  if (FPageIndex <= 1) return;
  --FPageIndex;
  AdpterData();
}

void TBoardPresenter::OnNext() {
  if (FPageIndex >= FPageCount) return;
  ++FPageIndex;
  AdpterData();
}

void TBoardPresenter::OnLast() {
  // Uses the page count of the last read.
  FPageIndex = FPageCount;
  AdpterData();
}

// The trimmed text is compared with the current search; if they are equal, nothing is read again.
void TBoardPresenter::OnSearch(const std::string& aText) {
  const std::string text = Trim(aText);
  if (text == FSearch) return;
  // A day number ("#12" or "12") or the digits an order number ends with; anything else ends the
  // search.
  const std::string digits = OnlyDigits(text);
  // "#12" and "12" search for 12. "A12" or "12 34" have digits that differ from the text, so they
  // clear the search and the tab's condition applies again.
  const bool number = !digits.empty() && (digits == text || "#" + digits == text);
  FSearch = number ? digits : "";
  FPageIndex = 1;
  AdpterData();
}

// Digit keys 1 to 9 select slots 0 to 8 and press their right button. The key is reported as
// unhandled when the slot is not ready or has no right action, though the card is still selected
// in that second case.
bool TBoardPresenter::OnKey(int aKey) {
  if (aKey >= '1' && aKey <= '9') {
    const int slot = aKey - '1';
    if (!CardReady(slot)) return false;
    OnSelect(slot);
    if (FCards[slot].Shown.RightTag == 0) return false;
    OnRightClick(slot);
    return true;
  }
  switch (aKey) {
    case kKeyPrev:
      OnPrev();
      return true;
    case kKeyNext:
      OnNext();
      return true;
    case kKeyFirst:
      OnFirst();
      return true;
    case kKeyLast:
      OnLast();
      return true;
    default:
      return false;
  }
}

// Bounded by the vector, not the page size, so slots kept while a decision runs can still be asked
// for; out of range or empty gives nullptr.
const TOrder* TBoardPresenter::CardOrder(int aSlot) const {
  if (aSlot < 0 || aSlot >= static_cast<int>(FCards.size())) return nullptr;
  return FCards[aSlot].Order.get();
}

// A card is ready when it is on the page, holds an order and no work runs on it. Handlers that
// open a dialog check this again after the dialog closes.
bool TBoardPresenter::CardReady(int aSlot) const {
  return aSlot >= 0 && aSlot < FPageSize && aSlot < static_cast<int>(FCards.size()) && FCards[aSlot].Order &&
         !FCards[aSlot].Busy;
}

// Only the previously selected card and the newly selected one are re-rendered.
void TBoardPresenter::OnSelect(int aSlot) {
  if (aSlot < 0 || aSlot >= static_cast<int>(FCards.size()) || !FCards[aSlot].Order) return;
  const std::string was = FSelected;
  FSelected = FCards[aSlot].Order->orderId;
  for (int i = 0; i < FPageSize; ++i) {
    const TCard& c = FCards[i];
    if (c.Order && (c.Order->orderId == was || c.Order->orderId == FSelected)) Render(i);
  }
}

// Callers first check CardReady, so the slot holds an order. The busy mark and FRunning make
// re-reads wait until this work is done.
void TBoardPresenter::RunOnCard(int aSlot, std::function<void(TOrder&)> aWork, std::function<void(TOrder&)> aDone) {
  TCard& card = FCards[aSlot];
  card.Busy = true;
  ++FRunning;
  Render(aSlot);
  // The worker changes this same object, so its new state shows on the card after completion
  // without a read.
  std::shared_ptr<TOrder> order = card.Order;
  std::shared_ptr<bool> alive = FAlive;
  FRunner.Run([order, work = std::move(aWork)] { work(*order); },
              [this, order, alive, done = std::move(aDone)] {
                // After destruction nothing runs, not even aDone.
                if (!*alive) return;
                --FRunning;
                // The order is found again by pointer, and only slots on the page are rendered.
                for (int i = 0; i < static_cast<int>(FCards.size()); ++i) {
                  if (FCards[i].Order == order) {
                    FCards[i].Busy = false;
                    if (i < FPageSize) Render(i);
                  }
                }
                // aDone runs before AfterRun, so a reload it marks as pending starts right away if
                // nothing else runs.
                done(*order);
                AfterRun();
              });
}

// Runs on the worker thread. Lines already loaded are kept; on failure, if the core gave no text,
// a default message is used.
bool TBoardPresenter::EnsureLines(IBoardCore& aCore, TOrder& aOrder, std::string& aErro) {
  if (!aOrder.detaillist.empty()) return true;
  TOrderDetailList lines;
  const int n = aCore.GetOrderDetail(aOrder, lines, aErro);
  if (n < 0) {
    if (aErro.empty()) aErro = "查询订单明细失败";
    return false;
  }
  aOrder.detaillist = std::move(lines);
  return true;
}

// What a decision leaves to show: its outcome, a failed line read, a failed print.
struct TBoardPresenter::TAfter {
  bool Ok = false;
  std::string Result;
  std::string LinesErro;
  // Starts true, so work that prints nothing reports no print failure.
  bool PrintOk = true;
  std::string PrintResult;
};

// Builds the completion of a decision. On failure it shows the prefix plus the core's result and
// does not re-read. On success it shows a line or print failure, runs aOk, then marks a re-read
// that AfterRun starts.
std::function<void(TOrder&)> TBoardPresenter::Done(std::shared_ptr<TAfter> aAfter, std::string aFailText,
                                                   std::function<void(const TOrder&)> aOk) {
  return [this, after = std::move(aAfter), fail = std::move(aFailText), ok = std::move(aOk)](TOrder& aOrder) {
    if (!after->Ok) {
      FView.MsgBox(fail + after->Result, "消息");
      return;
    }
    if (!after->LinesErro.empty()) FView.MsgBox(after->LinesErro, "消息");
    if (!after->PrintOk) FView.MsgBox(after->PrintResult, "消息");
    if (ok) ok(aOrder);
    FReloadPending = true;
  };
}

void TBoardPresenter::OnLeftClick(int aSlot) {
  if (!CardReady(aSlot)) return;
  OnSelect(aSlot);
  // Dispatches on the tag the card currently shows, so a button acts on the state the operator
  // saw.
  switch (FCards[aSlot].Shown.LeftTag) {
    case 1:
    case 2:
    case 4:
      Cancel(aSlot);
      break;
    case 3:
      RejectRefund(aSlot);
      break;
    default:
      break;
  }
}

void TBoardPresenter::OnRightClick(int aSlot) {
  if (!CardReady(aSlot)) return;
  OnSelect(aSlot);
  switch (FCards[aSlot].Shown.RightTag) {
    case 1:
      Accept(aSlot);
      break;
    case 2:
      Deliver(aSlot);
      break;
    case 3:
      AgreeRefund(aSlot);
      break;
    case 4:
      Served(aSlot);
      break;
    case 8:
      Complete(aSlot);
      break;
    default:
      break;
  }
}

// The decisions. Each: the workflow (POS, service, store) off the UI thread; on success the
// card's copy takes the new state, its lines are loaded and the tickets of the occasion go to the
// printer; then, on the UI thread, what failed is shown and the page is read again.
// The decisions. Each: the workflow (POS, service, store) off the UI thread; on success the
// card's copy takes the new state, its lines are loaded and the tickets of the occasion go to the
// printer; then, on the UI thread, what failed is shown and the page is read again.
void TBoardPresenter::Accept(int aSlot) {
  // Sets the new status on the copy before the lines and the tickets, so the accept tickets
  // (occasion 1) print the accepted state; a line failure does not stop the printing.
  auto after = std::make_shared<TAfter>();
  IBoardCore& core = FCore;
  RunOnCard(
      aSlot,
      [after, &core](TOrder& o) {
        after->Ok = core.OrderConfirm(StrToIntDef(o.platId, 0), o.orderId, after->Result);
        if (!after->Ok) return;
        o.status = 4;
        EnsureLines(core, o, after->LinesErro);
        after->PrintOk = core.PrintTickets(1, o, after->PrintResult);
      },
      Done(after, "抱歉，接单操作失败！\r\n",
           [this, kind = 1](const TOrder& aOrder) { FCore.MSGDel(kind, aOrder.orderId); }));
}

void TBoardPresenter::Cancel(int aSlot) {
  std::string code, reason;
  // A cancelled dialog or an empty code stops here without any work.
  if (!FView.AskCancelReason(code, reason) || code.empty()) return;
  if (!CardReady(aSlot)) return;  // the page changed while the dialog was open
  // Computed before the work changes the status: reminders of a still-new order are kind 1, those
  // of others kind 2.
  const int kind = FCards[aSlot].Order->status == 1 || FCards[aSlot].Order->status == 2 ? 1 : 2;
  auto after = std::make_shared<TAfter>();
  IBoardCore& core = FCore;
  RunOnCard(
      aSlot,
      [after, &core, code, reason](TOrder& o) {
        after->Ok = core.OrderCancel(StrToIntDef(o.platId, 0), o.orderId, code, reason, after->Result);
        if (!after->Ok) return;
        // The copy is marked cancelled and refunded before the occasion 3 tickets print.
        o.order_type = "2";
        o.status = 9;
        o.refundType = 2;
        o.refundMemo = reason;
        EnsureLines(core, o, after->LinesErro);
        after->PrintOk = core.PrintTickets(3, o, after->PrintResult);
      },
      Done(after, "抱歉，取消订单操作失败！\r\n",
           [this, kind](const TOrder& aOrder) { FCore.MSGDel(kind, aOrder.orderId); }));
}

void TBoardPresenter::Deliver(int aSlot) {
  std::string name, phone;
  // The rider's name, after trimming, must not be empty; the phone may be.
  if (!FView.AskRider(name, phone)) return;
  name = Trim(name);
  phone = Trim(phone);
  if (name.empty() || !CardReady(aSlot)) return;
  auto after = std::make_shared<TAfter>();
  IBoardCore& core = FCore;
  RunOnCard(
      aSlot,
      [after, &core, name, phone](TOrder& o) {
        after->Ok = core.OrderDelivering(StrToIntDef(o.platId, 0), o.orderId, name, phone, after->Result);
        if (!after->Ok) return;
        // Status 6 and the rider are set before printing, so the dispatch tickets (occasion 2)
        // carry them.
        o.status = 6;
        o.logisticsDispatcherName = name;
        o.logisticsDispatcherMobile = phone;
        EnsureLines(core, o, after->LinesErro);
        after->PrintOk = core.PrintTickets(2, o, after->PrintResult);
      },
      Done(after, "抱歉，订单配送操作失败！\r\n",
           [this, kind = 2](const TOrder& aOrder) { FCore.MSGDel(kind, aOrder.orderId); }));
}

void TBoardPresenter::Served(int aSlot) {
  auto after = std::make_shared<TAfter>();
  IBoardCore& core = FCore;
  RunOnCard(
      aSlot,
      [after, &core](TOrder& o) {
        after->Ok = core.OrderServed(StrToIntDef(o.platId, 0), o.orderId, after->Result);
        // Served loads no lines and prints no tickets; logistics 40 hides the status-6 buttons
        // until the re-read.
        if (after->Ok) o.logisticsStatus = "40";
      },
      Done(after, "抱歉，已配送状态标记操作失败！\r\n", nullptr));
}

void TBoardPresenter::AgreeRefund(int aSlot) {
  auto after = std::make_shared<TAfter>();
  IBoardCore& core = FCore;
  RunOnCard(
      aSlot,
      [after, &core](TOrder& o) {
        after->Ok = core.AgreeRefund(StrToIntDef(o.platId, 0), o.orderId, after->Result);
        if (!after->Ok) return;
        // Agreeing to a refund cancels the order on the copy and prints the occasion 3 tickets,
        // like a cancel; no reminders are dropped.
        o.refundType = 2;
        o.status = 9;
        EnsureLines(core, o, after->LinesErro);
        after->PrintOk = core.PrintTickets(3, o, after->PrintResult);
      },
      Done(after, "抱歉，同意退款操作失败！\r\n", nullptr));
}

void TBoardPresenter::RejectRefund(int aSlot) {
  auto after = std::make_shared<TAfter>();
  IBoardCore& core = FCore;
  RunOnCard(
      aSlot,
      [after, &core](TOrder& o) {
        after->Ok = core.RejectRefund(StrToIntDef(o.platId, 0), o.orderId, after->Result);
        // Rejecting a refund only sets refundType 3 on the copy; no tickets are printed.
        if (after->Ok) o.refundType = 3;
      },
      Done(after, "抱歉，驳回退款操作失败！\r\n", nullptr));
}

void TBoardPresenter::Complete(int aSlot) {
  auto after = std::make_shared<TAfter>();
  IBoardCore& core = FCore;
  RunOnCard(
      aSlot,
      [after, &core](TOrder& o) {
        after->Ok = core.OrderCompleted(StrToIntDef(o.platId, 0), o.orderId, after->Result);
        // Marking the copy completed removes the complete button on the next render.
        if (after->Ok) o.isCompleted = 1;
      },
      Done(after, "抱歉，订单完单操作失败！\r\n", nullptr));
}

// Uses RunOnCard so the card stays busy while its lines load; its completion does not set a
// re-read.
void TBoardPresenter::OnDetailClick(int aSlot) {
  if (!CardReady(aSlot)) return;
  OnSelect(aSlot);
  auto erro = std::make_shared<std::string>();
  auto ok = std::make_shared<bool>(false);
  RunOnCard(
      aSlot,
      [&core = FCore, erro, ok](TOrder& o) {
        // The lines are read again: they may have changed since the card was filled.
        o.detaillist.clear();
        *ok = EnsureLines(core, o, *erro);
      },
      [this, erro, ok](TOrder& o) {
        if (*ok) {
          FView.ShowOrderDetail(o);
        } else {
          FView.MsgBox("抱歉，查询订单明细失败！" + *erro, "消息");
        }
      });
}

void TBoardPresenter::OnReprintClick(int aSlot) {
  if (!CardReady(aSlot)) return;
  OnSelect(aSlot);
  const TOrder& order = *FCards[aSlot].Order;
  // The tickets of the order's last decision: a cancelled or refunded order's, else the accept's.
  const int occasion = (order.status == 9 || order.refundType == 2) ? 3 : 1;
  auto after = std::make_shared<TAfter>();
  IBoardCore& core = FCore;
  RunOnCard(
      aSlot,
      [after, &core, occasion](TOrder& o) {
        // If the lines cannot be loaded, nothing is reprinted.
        if (!EnsureLines(core, o, after->LinesErro)) return;
        after->PrintOk = core.Reprint(occasion, o, after->PrintResult);
      },
      [this, after](TOrder& o) {
        // A line failure is shown before a print failure; empty text means the reprint went
        // through.
        std::string text = !after->LinesErro.empty() ? after->LinesErro : after->PrintOk ? "" : after->PrintResult;
        for (int i = 0; i < FPageSize; ++i) {
          if (FCards[i].Order && FCards[i].Order->orderId == o.orderId) {
            // The card's ticket state is set locally to Printed or Failed without asking the queue
            // again.
            FCards[i].Print = text.empty() ? TPrintState::Printed : TPrintState::Failed;
            Render(i);
          }
        }
        if (!text.empty()) FView.MsgBox(text, "消息");
      });
}

// ---- TNVOrderCancel ----

const std::vector<TOrderCancelPresenter::TReason>& TOrderCancelPresenter::Reasons() {
  // The shop's reasons in dialog order; Check and Confirm index this list, and code 2007 is the
  // free-text choice.
  static const std::vector<TReason> reasons = {
      {2008, "店铺太忙"},     {2009, "商品已售完"},   {2010, "地址无法配送"},
      {2011, "店铺已打烊"},   {2012, "联系不上用户"}, {2013, "重复订单"},
      {2014, "配送员取餐慢"}, {2015, "配送员送餐慢"}, {2016, "配送员丢餐、少餐、餐洒"},
      {2007, "其他原因"}};
  return reasons;
}

const std::vector<std::string>& TOrderCancelPresenter::PlatformReasons() {
  // Built once: the platform's codes 2001 to 2007 first, then the shop's reasons except 2007, each
  // as "code<TAB>caption".
  static const std::vector<std::string> list = [] {
    std::vector<std::string> l = {"2001\t商家超时接单【商家取消时填写】",
                                  "2002\t非顾客原因修改订单",
                                  "2003\t非客户原因取消订单",
                                  "2004\t配送延迟",
                                  "2005\t售后投诉",
                                  "2006\t用户要求取消",
                                  "2007\t其他原因（未传code，默认为此）"};
    for (const auto& r : Reasons())
      if (r.Code != 2007) l.push_back(IntToStr(r.Code) + "\t" + r.Caption);
    return l;
  }();
  return list;
}

// FChecked is the 1-based position of the chosen reason, 0 for none; the dialog opens with the
// first reason chosen.
TOrderCancelPresenter::TOrderCancelPresenter() : FChecked(1) {}

// Checking a box chooses it, e.g. Check(3, true) gives FChecked 4, which is code 2011. Unchecking
// clears only the reason currently chosen, and an index out of range is ignored.
void TOrderCancelPresenter::Check(int aIndex, bool aOn) {
  const int n = static_cast<int>(Reasons().size());
  if (aIndex < 0 || aIndex >= n) return;
  if (aOn) {
    FChecked = aIndex + 1;
  } else if (FChecked == aIndex + 1) {
    FChecked = 0;
  }
}

// Free text can be typed only while reason 2007 is chosen.
bool TOrderCancelPresenter::OtherEnabled() const {
  return FChecked > 0 && Reasons()[FChecked - 1].Code == 2007;
}

// Fails with a message when nothing is chosen; otherwise gives the reason's code and caption.
bool TOrderCancelPresenter::Confirm(std::string& aCode, std::string& aText, std::string& aMessage) const {
  if (FChecked == 0) {
    aMessage = "请选择取消订单/退单原因！";
    return false;
  }
  const TReason& r = Reasons()[FChecked - 1];
  aCode = IntToStr(r.Code);
  aText = r.Caption;
  // The operator's own words go to the platform when "其他原因" is chosen and something was typed
  // (the placeholder itself is no reason).
  const std::string typed = Trim(FOther);
  // For example, choosing 2007 and typing "  顾客改地址 " sends "顾客改地址"; blank text or the caption
  // itself keeps the caption.
  if (r.Code == 2007 && !typed.empty() && typed != r.Caption) aText = typed;
  return true;
}

// ---- TNVDistributor ----

bool TDistributorPresenter::SelfDelivery(std::string& aName, std::string& aPhone, std::string& aErro) {
  // A blank shop name becomes "门店自送" and a blank phone "-", so the rider fields are never empty
  // after self-delivery.
  std::string name, tel;
  if (!FCore.ShopContact(name, tel, aErro)) return false;
  aName = Trim(name).empty() ? "门店自送" : Trim(name);
  aPhone = Trim(tel).empty() ? "-" : Trim(tel);
  return true;
}

// Trims both fields in place. aFocus tells the dialog which field to focus: 1 for the name, 2 for
// the phone, 0 when both are filled.
bool TDistributorPresenter::Confirm(std::string& aName, std::string& aPhone, std::string& aMessage, int& aFocus) const {
  aName = Trim(aName);
  aPhone = Trim(aPhone);
  if (aName.empty()) {
    aMessage = "配送员名不能为空！";
    aFocus = 1;
    return false;
  }
  if (aPhone.empty()) {
    aMessage = "配送员电话不能为空！";
    aFocus = 2;
    return false;
  }
  aFocus = 0;
  return true;
}

// ---- TNVOrderDetail ----

TOrderDetailPresenter::TOrderDetailPresenter(IBoardCore& aCore, ITaskRunner& aRunner, const TOrder& aOrder)
    : FCore(aCore),
      FRunner(aRunner),
      FOrder(std::make_shared<TOrder>(CopyOrder(aOrder))),
      FPrinting(std::make_shared<bool>(false)) {}

// Sums the goods and the boxes over the lines and formats each amount to two decimals; null lines
// are skipped and are not numbered.
TDetailData TOrderDetailPresenter::Build(const TOrder& aOrder) {
  TDetailData d;
  double subtotal = 0, box = 0;
  int no = 0;
  for (const auto& line : aOrder.detaillist) {
    if (!line) continue;
    int qty = 1;
    // A quantity that is not a number counts as 1 in the sums, while the row still shows the raw
    // text.
    if (!TryStrToInt(Trim(line->item_qty), qty)) qty = 1;
    // A quantity of "2" at 12.5 gives an amount of 25.00 and adds 25 to the subtotal.
    const double amount = qty * line->item_price;
    subtotal += amount;
    box += line->box_num * line->box_price;
    d.Rows.push_back({IntToStr(++no), line->item_name, line->item_spec, line->item_qty, line->item_unit,
                      FormatFloat("#0.00", line->item_price), FormatFloat("#0.00", amount), line->item_prop});
  }
  d.Remark = aOrder.remark;
  // The shipping and box rows appear only for amounts above 0.000001; otherwise their captions
  // stay empty.
  if (aOrder.shippingFee > 0.000001) {
    d.ShippingCaption = "配送费：";
    d.Shipping = FormatFloat("#0.00", aOrder.shippingFee);
  }
  if (box > 0.000001) {
    d.BoxCaption = "包装费：";
    d.Box = FormatFloat("#0.00", box);
  }
  d.Subtotal = FormatFloat("#0.00", subtotal);
  d.Payable = FormatFloat("#0.00", aOrder.total);
  d.Income = FormatFloat("#0.00", aOrder.real_total_amt);
  // A refund pending (1) or done (2) marks the detail as needing refund tickets.
  d.RefundPrint = aOrder.refundType == 1 || aOrder.refundType == 2;
  return d;
}

// Reprints the presenter's own copy of the order. It returns false while a print runs, and aDone
// gets empty text on success or the core's result on failure.
bool TOrderDetailPresenter::Print(int aOccasion, std::function<void(const std::string& aShow)> aDone) {
  // The flag is checked and set on the UI thread; the completion clears it before calling aDone.
  if (*FPrinting) return false;
  *FPrinting = true;
  auto result = std::make_shared<std::string>();
  auto ok = std::make_shared<bool>(false);
  IBoardCore& core = FCore;
  std::shared_ptr<TOrder> order = FOrder;
  std::shared_ptr<bool> printing = FPrinting;
  FRunner.Run([&core, order, aOccasion, result, ok] { *ok = core.Reprint(aOccasion, *order, *result); },
              [printing, result, ok, done = std::move(aDone)] {
                *printing = false;
                if (done) done(*ok ? std::string() : *result);
              });
  return true;
}

}  // namespace nv
