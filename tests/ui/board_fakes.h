// Fakes for the board and report presenters: a scriptable core that records its calls, views
// that record what they were told, and a task runner whose steps the test releases.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/text.h"
#include "ui/board_core.h"
#include "ui/board_presenter.h"
#include "ui/report_presenter.h"
#include "ui/task_runner.h"

namespace nv::test {

// Work and completion run when the test says so, so a test can act while a decision is running.
class TStepRunner : public ITaskRunner {
 public:
  // Run only queues the work and its completion as a pair; nothing runs until Step or RunAll, so a
  // test can act between the moment a presenter starts a decision and the moment its outcome
  // arrives.
  void Run(std::function<void()> aWork, std::function<void()> aDone) override {
    FJobs.push_back({std::move(aWork), std::move(aDone)});
  }
  // Post runs the call at once on the caller's thread, unlike Run, so posted calls never wait for
  // Step.
  void Post(std::function<void()> aCall) override { aCall(); }
  size_t Pending() const { return FJobs.size(); }
  // Runs the oldest job (work, then completion).
  bool Step() {
    if (FJobs.empty()) return false;
    // The job is moved out and popped before it runs, so a work or completion that calls Run again
    // appends behind the queue and the order stays first in, first out.
    auto job = std::move(FJobs.front());
    FJobs.pop_front();
    job.first();
    job.second();
    return true;
  }
  // Also runs the jobs queued by the jobs it runs; a completion that always queues another job
  // would keep it from returning.
  void RunAll() {
    while (Step()) {
    }
  }

 private:
  std::deque<std::pair<std::function<void()>, std::function<void()>>> FJobs;
};

// Every field but id, platform, status and refund type is fixed, so checks can compare against
// known amounts: total 30, real total 25.5, orderIdView "V" plus the id, e.g. id "42" gives "V42".
inline TOrder MakeOrder(const std::string& aId, int aPlat, int aStatus, int aRefundType = 0) {
  TOrder o;
  o.wmid = "100000";
  o.platId = IntToStr(aPlat);
  o.softId = "1";
  o.branch_no = "0001";
  o.orderId = aId;
  o.orderIdView = "V" + aId;
  o.order_type = "1";
  o.status = aStatus;
  o.refundType = aRefundType;
  o.daySeq = 1;
  o.payType = 2;
  o.total = 30;
  o.real_total_amt = 25.5;
  o.recipientName = "张三";
  o.recipientPhone = "13800000000";
  o.recipientAddress = "人民路1号@#上海市";
  return o;
}

// The public fields are both the script and the record: a test fills Orders, Fail, Settings and
// the other inputs, then reads Calls, Wheres and Periods to see what the presenter asked for and
// in which order.
class TFakeBoardCore : public IBoardCore {
 public:
  std::vector<TOrder> Orders;  // what the store holds (already filtered)
  std::vector<std::string> Calls;
  std::vector<std::string> Wheres;
  std::map<std::string, std::string> Settings;
  std::map<std::string, TPrintState> Print;
  // The keys are the exact texts recorded in Calls for the decision methods (e.g. "confirm 1 42"),
  // or the fixed names "lines", "print" and "reprint"; a missing key or false means success.
  std::map<std::string, bool> Fail;  // call name -> fails
  bool QueryFails = false;
  bool PullDown = false;
  std::string ShopName, ShopTel;
  bool ShopOk = true;
  int Lines = 2;
  TPeriodTotal Total;
  bool TotalOk = true;
  std::vector<std::string> Periods;  // "plat|start|end"

  bool Fails(const std::string& aCall) const {
    auto it = Fail.find(aCall);
    return it != Fail.end() && it->second;
  }
  // The call is recorded before the failure check, so failed decisions also appear in Calls.
  bool Decision(const std::string& aCall, std::string& aResult) {
    Calls.push_back(aCall);
    if (Fails(aCall)) {
      aResult = "平台拒绝";
      return false;
    }
    aResult = "成功";
    return true;
  }

  // Copies at most aCount orders starting at aOffset and returns the size of all of Orders, so the
  // caller can work out the pages; e.g. 5 orders, offset 4, count 3 copies one order and returns
  // 5.
  int GetOrderPage(const std::string& aWhere, int aOffset, int aCount, TOrderList& aPage, std::string& aErro) override {
    Calls.push_back("list " + IntToStr(aOffset) + "+" + IntToStr(aCount));
    Wheres.push_back(aWhere);
    // The call and its filter are already recorded when the query fails, and aPage gets nothing.
    if (QueryFails) {
      aErro = "连接已断开";
      return -1;
    }
    for (int i = aOffset; i < static_cast<int>(Orders.size()) && i < aOffset + aCount; ++i)
      aPage.push_back(std::make_unique<TOrder>(CopyOrder(Orders[i])));
    return static_cast<int>(Orders.size());
  }
  // Appends Lines lines named 菜1, 菜2, … each with qty "1" and price 10, and returns their count;
  // -1 with an error when "lines" fails.
  int GetOrderDetail(const TOrder& aOrder, TOrderDetailList& aLines, std::string& aErro) override {
    Calls.push_back("lines " + aOrder.orderId);
    if (Fails("lines")) {
      aErro = "明细读取失败";
      return -1;
    }
    for (int i = 0; i < Lines; ++i) {
      auto d = std::make_unique<TOrderDetail>();
      d->item_name = "菜" + IntToStr(i + 1);
      d->item_qty = "1";
      d->item_price = 10;
      aLines.push_back(std::move(d));
    }
    return Lines;
  }
  // Ignores the requested ids and returns the whole scripted map.
  std::map<std::string, TPrintState> PrintStates(const std::vector<std::string>&) override { return Print; }
  bool OrderConfirm(int aPlatId, const std::string& aOrderId, std::string& aResult) override {
    return Decision("confirm " + IntToStr(aPlatId) + " " + aOrderId, aResult);
  }
  bool OrderCancel(int aPlatId, const std::string& aOrderId, const std::string& aCode, const std::string& aReason,
                   std::string& aResult) override {
    return Decision("cancel " + IntToStr(aPlatId) + " " + aOrderId + " " + aCode + " " + aReason, aResult);
  }
  bool OrderDelivering(int aPlatId, const std::string& aOrderId, const std::string& aName, const std::string& aPhone,
                       std::string& aResult) override {
    return Decision("deliver " + IntToStr(aPlatId) + " " + aOrderId + " " + aName + " " + aPhone, aResult);
  }
  bool OrderServed(int aPlatId, const std::string& aOrderId, std::string& aResult) override {
    return Decision("served " + IntToStr(aPlatId) + " " + aOrderId, aResult);
  }
  bool OrderCompleted(int aPlatId, const std::string& aOrderId, std::string& aResult) override {
    return Decision("complete " + IntToStr(aPlatId) + " " + aOrderId, aResult);
  }
  bool AgreeRefund(int aPlatId, const std::string& aOrderId, std::string& aResult) override {
    return Decision("agree " + IntToStr(aPlatId) + " " + aOrderId, aResult);
  }
  bool RejectRefund(int aPlatId, const std::string& aOrderId, std::string& aResult) override {
    return Decision("reject " + IntToStr(aPlatId) + " " + aOrderId, aResult);
  }
  // Records the status and the number of detail lines of the order it is given, so a test can tell
  // whether the lines were loaded before printing.
  bool PrintTickets(int aOccasion, const TOrder& aOrder, std::string& aResult) override {
    Calls.push_back("print " + IntToStr(aOccasion) + " " + aOrder.orderId + " status " + IntToStr(aOrder.status) +
                    " lines " + IntToStr(static_cast<int64_t>(aOrder.detaillist.size())));
    if (Fails("print")) {
      aResult = "未设置打印：打印机-P1,销售单";
      return false;
    }
    aResult = "已加入打印队列";
    return true;
  }
  bool Reprint(int aOccasion, const TOrder& aOrder, std::string& aResult) override {
    Calls.push_back("reprint " + IntToStr(aOccasion) + " " + aOrder.orderId);
    if (Fails("reprint")) {
      aResult = "在系统打印机列表中未找到：P1";
      return false;
    }
    aResult = "打印成功";
    return true;
  }
  void MSGDel(int aType, const std::string& aOrderId) override {
    Calls.push_back("msgdel " + IntToStr(aType) + " " + aOrderId);
  }
  // On failure the name and phone are left untouched.
  bool ShopContact(std::string& aName, std::string& aTel, std::string& aErro) override {
    if (!ShopOk) {
      aErro = "查询门店信息失败";
      return false;
    }
    aName = ShopName;
    aTel = ShopTel;
    return true;
  }
  bool PullFailed() const override { return PullDown; }
  bool PlatDailyTotal(int aPlatId, const std::string& aStart, const std::string& aEnd, TPeriodTotal& aTotal,
                      std::string& aErro) override {
    Periods.push_back(IntToStr(aPlatId) + "|" + aStart + "|" + aEnd);
    if (!TotalOk) {
      aErro = "统计数据出错：断开";
      return false;
    }
    aTotal = Total;
    return true;
  }
  // Falls back to the key's default until SetSetting stored a value under the same name.
  std::string Setting(const TSetting& aKey) override {
    auto it = Settings.find(aKey.Name);
    return it == Settings.end() ? aKey.Default : it->second;
  }
  void SetSetting(const TSetting& aKey, const std::string& aValue) override { Settings[aKey.Name] = aValue; }
};

// Keeps the last value of each Show call; Cards holds only the slots shown and not hidden since.
class TFakeBoardView : public IBoardView {
 public:
  std::vector<TTabItem> Tabs;
  // Stays -2 until ShowTabs is called.
  int CurrentTab = -2;
  std::string Platform;
  uint32_t PlatBack = 0, PlatText = 0;
  bool Sort = false;
  std::string Page, Loading, Empty, Stale;
  std::map<int, TCardData> Cards;  // visible cards by slot
  std::vector<std::string> Boxes;
  // Scripted dialogs.
  bool CancelOk = true;
  std::string CancelCode = "2008", CancelText = "店铺太忙";
  bool RiderOk = true;
  // The scripted answers carry spaces on both sides and are handed back as they stand.
  std::string RiderName = " 李四 ", RiderPhone = " 139 ";
  std::vector<std::string> Details;      // order ids shown
  // Runs each time the cancel dialog opens, before its answer, even when CancelOk is false.
  std::function<void()> OnCancelDialog;  // runs while the dialog is open

  void ShowTabs(const std::vector<TTabItem>& aTabs, int aCurrentTag) override {
    Tabs = aTabs;
    CurrentTab = aCurrentTag;
  }
  void ShowPlatform(const std::string& aCaption, uint32_t aBack, uint32_t aText) override {
    Platform = aCaption;
    PlatBack = aBack;
    PlatText = aText;
  }
  void ShowSort(bool aOn) override { Sort = aOn; }
  void ShowPage(const std::string& aText) override { Page = aText; }
  void ShowLoading(const std::string& aText) override { Loading = aText; }
  void ShowEmpty(const std::string& aText) override { Empty = aText; }
  void ShowCard(int aSlot, const TCardData& aCard) override { Cards[aSlot] = aCard; }
  void HideCard(int aSlot) override { Cards.erase(aSlot); }
  void ShowStale(const std::string& aText) override { Stale = aText; }
  // Each box is kept as "title:text".
  void MsgBox(const std::string& aText, const std::string& aTitle) override { Boxes.push_back(aTitle + ":" + aText); }
  bool AskCancelReason(std::string& aCode, std::string& aText) override {
    if (OnCancelDialog) OnCancelDialog();
    if (!CancelOk) return false;
    aCode = CancelCode;
    aText = CancelText;
    return true;
  }
  bool AskRider(std::string& aName, std::string& aPhone) override {
    if (!RiderOk) return false;
    aName = RiderName;
    aPhone = RiderPhone;
    return true;
  }
  // Records the id and the number of detail lines the order carries when shown.
  void ShowOrderDetail(const TOrder& aOrder) override {
    Details.push_back(aOrder.orderId + " lines " + IntToStr(static_cast<int64_t>(aOrder.detaillist.size())));
  }
  // First tab with that tag; "" when no tab has it.
  std::string TabCaption(int aTag) const {
    for (const auto& t : Tabs)
      if (t.Tag == aTag) return t.Caption;
    return "";
  }
};

// Keeps only the last figures shown, while FiguresShown counts every ShowFigures call; Period
// stays -1 until ShowPeriod.
class TFakeReportView : public IReportView {
 public:
  int Period = -1;
  std::string Platform, Heading, Hint;
  TReportFigures Figures;
  int FiguresShown = 0;
  void ShowPeriod(int aIndex) override { Period = aIndex; }
  void ShowPlatform(const std::string& aCaption) override { Platform = aCaption; }
  void ShowHeading(const std::string& aText) override { Heading = aText; }
  void ShowHint(const std::string& aText) override { Hint = aText; }
  void ShowFigures(const TReportFigures& aFigures) override {
    Figures = aFigures;
    ++FiguresShown;
  }
};

}  // namespace nv::test
