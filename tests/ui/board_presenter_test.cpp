// The order board without Qt: conditions, paging, sort, platform switch, cards, the decisions'
// order of calls and messages, busy cards and deferred refreshes, and the three dialogs.
#include <gtest/gtest.h>

#include "board_fakes.h"

namespace nv::test {
namespace {

// A fixed clock handed to the presenter, so the date ranges of tabs 4 to 6 and the waiting times
// on cards come out the same on every run.
const TDateTime kNow = EncodeDateTime(2024, 3, 8, 12, 0, 0);

// Wires the presenter to a fake core, a fake view and a step runner. No queued work runs until a
// test steps the runner, so a test can look at pending jobs and calls between steps.
class Board : public ::testing::Test {
 protected:
  TFakeBoardCore FCore;
  TFakeBoardView FView;
  // Holds the presenter's queued jobs. Pending counts them, and Step and RunAll run them in order,
  // which is how the tests see when a refresh is deferred.
  TStepRunner FRunner;
  // Declared after the three fakes it takes by reference, so C++ member order builds them first.
  // The lambda pins the presenter's clock to kNow.
  TBoardPresenter FBoard{FView, FCore, FRunner, [] { return kNow; }};

  // Runs one full first read, then clears the recorded calls so that later expectations see only
  // what the test's own action caused.
  void Start(int aPageSize = 6) {
    FBoard.Init(aPageSize);
    FBoard.RefreshData();
    FRunner.RunAll();
    FCore.Calls.clear();
  }
  // Adds orders O1 to On on platform 1. For example, AddOrders(13) gives O1 to O13, all with
  // status 2 unless told otherwise.
  void AddOrders(int aCount, int aStatus = 2) {
    for (int i = 1; i <= aCount; ++i) FCore.Orders.push_back(MakeOrder("O" + IntToStr(i), 1, aStatus));
  }
  std::vector<std::string> Calls() const { return FCore.Calls; }
};

TEST_F(Board, ConditionFollowsTabPlatformSortAndSearch) {
  FBoard.Init(6);
  const std::string sort = " order by substring(convert(varchar,a.orderSendTime,112),1,10) desc,a.daySeq desc";
  // Tab 0 on all platforms: no platform clause in front.
  EXPECT_EQ(FBoard.BuildWhere(), "status in (1,2) and refundType=0");
  FBoard.OnPlatform();
  // Two presses from all platforms reach platform 2. A third press returns to all platforms, as
  // the colour test shows.
  FBoard.OnPlatform();
  EXPECT_EQ(FBoard.BuildWhere(), "(platid=2) and status in (1,2) and refundType=0");
  FBoard.OnPlatform();  // back to all platforms
  struct Case {
    int tab;
    std::string where;
  } cases[] = {
      {1, "status=4 and (not (refundType in (1,2))) "},
      {3, "status<>9 and refundType=1"},
      {4, "orderSendTime between '2024-03-08 00:00:00' and '2024-03-08 23:59:59'"},
      {5, "orderSendTime between '2024-03-05 00:00:00' and '2024-03-08 23:59:59'"},
      {6, "orderSendTime between '2024-03-01 00:00:00' and '2024-03-08 23:59:59'"},
  };
  // Each tab is checked twice: as built, and as actually sent to the core through Wheres. So
  // switching a tab must itself issue a query.
  for (const auto& c : cases) {
    FBoard.OnTab(c.tab);
    FRunner.RunAll();
    EXPECT_EQ(FBoard.BuildWhere(), c.where) << c.tab;
    EXPECT_EQ(FCore.Wheres.back(), c.where) << c.tab;
  }
  // With sort on, the order-by clause is appended after the current tab's condition. cases[4] is
  // tab 6, the last tab selected.
  FBoard.OnSort();
  FRunner.RunAll();
  EXPECT_EQ(FCore.Wheres.back(), cases[4].where + sort);
  // A search looks past the tab; only digits reach the condition.
  FBoard.OnSearch("#12");
  FRunner.RunAll();
  // "#12" is reduced to its digits, 12. The search matches the day sequence exactly or either id
  // ending in 12, replaces the tab condition and keeps the sort clause.
  EXPECT_EQ(FCore.Wheres.back(), "(a.daySeq=12 or a.orderId like '%12' or a.orderIdView like '%12')" + sort);
  // -1 leaves no tab highlighted while a search is shown.
  EXPECT_EQ(FView.CurrentTab, -1);
  FBoard.OnSearch("'; drop table o2o_t_order --");  // no digits: the search ends
  // Text without digits builds no search clause, so the condition falls back to tab 6 with the
  // sort clause.
  EXPECT_EQ(FBoard.BuildWhere(), cases[4].where + sort);
}

TEST_F(Board, SortComesFromTheSettingAndTheToggleWritesIt) {
  // Init reads the sort flag from the "OrderSort" setting, and each toggle writes it back as "0"
  // or "1".
  FCore.Settings["OrderSort"] = "1";
  FBoard.Init(6);
  EXPECT_TRUE(FBoard.SortFlag());
  EXPECT_TRUE(FView.Sort);
  FBoard.OnSort();
  EXPECT_EQ(FCore.Settings["OrderSort"], "0");
  EXPECT_EQ(FBoard.BuildWhere().find("order by"), std::string::npos);
  FBoard.OnSort();
  EXPECT_EQ(FCore.Settings["OrderSort"], "1");
}

// Each press moves to the next platform and sets its caption, background and text colour. Three
// presses come back to all platforms.
TEST_F(Board, PlatformSwitchCyclesWithItsColours) {
  FBoard.Init(6);
  struct Case {
    std::string caption;
    uint32_t back, text;
  } cases[] = {{"美团", 0x36BAAA, 0xFFFFFF}, {"饿了么", 0x2295FF, 0xFFFFFF}, {"所有平台", 0xFFFFFF, 0x36BAAA}};
  for (const auto& c : cases) {
    FBoard.OnPlatform();
    FRunner.RunAll();
    EXPECT_EQ(FView.Platform, c.caption);
    EXPECT_EQ(FView.PlatBack, c.back);
    EXPECT_EQ(FView.PlatText, c.text);
  }
}

TEST_F(Board, PagesReadOnlyTheVisibleCards) {
  // PageSizeFor turns a height into a card count, with two as the floor.
  EXPECT_EQ(TBoardPresenter::PageSizeFor(100), 2);  // below two cards still two
  EXPECT_EQ(TBoardPresenter::PageSizeFor(540), 6);
  AddOrders(13);
  Start(6);
  // 13 orders at 6 a page need 3 pages, and the tab caption carries the total.
  EXPECT_EQ(FView.Page, "1 / 3");
  EXPECT_EQ(FView.TabCaption(0), "新订单(13)");
  EXPECT_EQ(FView.Cards.size(), 6u);
  FBoard.OnLast();
  FRunner.RunAll();
  // The last page starts at (3-1)*6 = 12 and reads just one page of rows, never the whole tab.
  EXPECT_EQ(Calls(), std::vector<std::string>{"list 12+6"});
  EXPECT_EQ(FView.Page, "3 / 3");
  ASSERT_EQ(FView.Cards.size(), 1u);
  EXPECT_EQ(FView.Cards[0].OrderId, "O13");
  FBoard.OnNext();  // nothing after the last page
  // On the last page OnNext queues no read at all.
  EXPECT_EQ(FRunner.Pending(), 0u);
  FBoard.OnPrev();
  FRunner.RunAll();
  EXPECT_EQ(FView.Page, "2 / 3");
  // Page 2 starts at offset 6, which is O7.
  EXPECT_EQ(FView.Cards[0].OrderId, "O7");
  // Orders left the tab: the page that no longer exists becomes the last one.
  FCore.Orders.resize(4);
  // Only 4 orders are left, which is one page, so the current page 2 is clamped to page 1.
  FBoard.OnOrdersChanged();
  FRunner.RunAll();
  EXPECT_EQ(FView.Page, "1 / 1");
  EXPECT_EQ(FView.Cards.size(), 4u);
}

// The empty text depends on the tab. A failed query shows the core's error text after a line
// break.
TEST_F(Board, EmptyAndFailedQueriesSaySo) {
  Start();
  EXPECT_EQ(FView.Empty, "没有任何新订单");
  FBoard.OnTab(5);
  FRunner.RunAll();
  EXPECT_EQ(FView.Empty, "没有任何订单");
  FCore.QueryFails = true;
  FBoard.OnTab(1);
  FRunner.RunAll();
  EXPECT_EQ(FView.Empty, "抱歉，查询订单失败：\r\n连接已断开");
}

TEST_F(Board, CardButtonsFollowTheOrderState) {
  struct Case {
    int status, refund, third;
    std::string logistics;
    int completed;
    std::string left, right;
    int leftTag, rightTag;
    uint32_t colour;
  } cases[] = {
      {2, 0, 0, "", 0, "拒接", "接单", 1, 1, 0x36BAAA},
      {4, 1, 0, "", 0, "驳回退款", "同意退款", 3, 3, 0x203544},
      {4, 0, 1, "", 0, "", "", 0, 0, 0x203544},  // third-party delivery
      {4, 0, 0, "", 0, "取消", "配送", 2, 2, 0x203544},
      {6, 0, 0, "40", 0, "", "", 0, 0, 0x203544},
      {6, 0, 0, "20", 0, "取消", "送达", 4, 4, 0x203544},
      {8, 0, 0, "", 0, "", "完单", 0, 8, 0xFF8000},
      {8, 1, 0, "", 1, "拒绝退款", "同意退款", 3, 3, 0xFF8000},
      {9, 0, 0, "", 0, "", "完单", 0, 8, 0x6A6A6A},
      {9, 0, 0, "", 1, "", "", 0, 0, 0x6A6A6A},
  };
  for (const auto& c : cases) {
    TOrder o = MakeOrder("X", 1, c.status, c.refund);
    o.isThirdShipping = c.third;
    o.logisticsStatus = c.logistics;
    o.isCompleted = c.completed;
    // The last argument is the platform's automatic cancel time in minutes, as the countdown in
    // the next test shows.
    const TCardData d = TBoardPresenter::CardFor(o, kNow, 3, 6, 15);
    EXPECT_EQ(d.Left, c.left) << c.status << "/" << c.refund;
    EXPECT_EQ(d.Right, c.right) << c.status << "/" << c.refund;
    EXPECT_EQ(d.LeftTag, c.leftTag) << c.status;
    EXPECT_EQ(d.RightTag, c.rightTag) << c.status;
    EXPECT_EQ(d.StateColor, c.colour) << c.status;
  }
}

TEST_F(Board, CardTextsAndWaitingTimes) {
  TOrder m = MakeOrder("M1", 1, 2);
  // TDateTime counts days, so 4/1440 is four minutes and 5/86400 is five seconds.
  m.orderSendTime = kNow - 4.0 / 1440 - 5.0 / 86400;  // 4 min 5 s ago
  m.logisticsStatus = "10";
  m.logisticsDispatcherName = "王五";
  m.logisticsDispatcherMobile = "137";
  TCardData d = TBoardPresenter::CardFor(m, kNow, 3, 6, 15);
  EXPECT_EQ(d.Address, "人民路1号");
  EXPECT_EQ(d.OrderNo, "单号：VM1");
  EXPECT_EQ(d.Income, "收入：￥25.50");
  EXPECT_EQ(d.Delivery, "配送：王五 137");
  EXPECT_EQ(d.Age, "已等待4分05秒");
  EXPECT_EQ(d.AgeLevel, 1);
  // 15 minutes less the 4 min 5 s already waited leaves 10 min 55 s.
  EXPECT_EQ(d.Countdown, "10分55秒后平台自动取消");
  m.recipientAddress = "人民路1号";  // without "@#": whole
  m.orderSendTime = kNow - 20.0 / 1440;
  d = TBoardPresenter::CardFor(m, kNow, 3, 6, 15);
  EXPECT_EQ(d.Address, "人民路1号");
  // After 20 minutes, the 15-minute cancel time has passed, and the countdown says so instead of
  // counting.
  EXPECT_EQ(d.AgeLevel, 2);
  EXPECT_EQ(d.Countdown, "已超过平台自动取消时间");
  // A cancel time of 0 gives no countdown text.
  EXPECT_TRUE(TBoardPresenter::CardFor(m, kNow, 3, 6, 0).Countdown.empty());
  // An order time ahead of this machine's clock: the wait counts from the store's arrival.
  m.orderSendTime = kNow + 8.0 / 24;
  m.create_date = kNow - 2.0 / 1440;
  // With the order time 8 hours in the future, the age counts from create_date, two minutes back.
  EXPECT_EQ(TBoardPresenter::CardFor(m, kNow, 3, 6, 15).Age, "已等待2分00秒");
  TOrder e = MakeOrder("E1", 2, 4);  // accepted: no waiting time; Eleme shows its own id
  d = TBoardPresenter::CardFor(e, kNow, 3, 6, 15);
  EXPECT_EQ(d.OrderNo, "单号：E1");
  EXPECT_EQ(d.Address, "人民路1号@#上海市");
  EXPECT_TRUE(d.Age.empty());
}

TEST_F(Board, PrintStateAndStaleNotice) {
  FCore.Orders.push_back(MakeOrder("A", 1, 4));
  FCore.Orders.push_back(MakeOrder("B", 1, 4));
  // The print state comes from the core for each order id. Only the failed card offers a reprint.
  FCore.Print["A"] = TPrintState::Failed;
  FCore.Print["B"] = TPrintState::Printed;
  FCore.PullDown = true;
  Start();
  EXPECT_EQ(FView.Cards[0].Print, "打印失败");
  EXPECT_EQ(FView.Cards[1].Print, "已打印");
  EXPECT_TRUE(FView.Cards[0].CanReprint);
  EXPECT_FALSE(FView.Stale.empty());
  FCore.PullDown = false;  // a pull succeeded: the notice goes and the board reads again
  // On a tick, once pulling works again, the stale notice is cleared and exactly one refresh is
  // queued.
  FBoard.OnTick();
  EXPECT_TRUE(FView.Stale.empty());
  EXPECT_EQ(FRunner.Pending(), 1u);
}

// Each decision: its workflow call, the card's new state in what is printed, the reminder, the
// page read again; in that order.
TEST_F(Board, DecisionsCallWorkflowPrintAndReminderInOrder) {
  struct Case {
    int status, refund;
    bool left;
    std::vector<std::string> calls;
  } cases[] = {
      {2, 0, false, {"confirm 1 A", "lines A", "print 1 A status 4 lines 2", "msgdel 1 A", "list 0+6"}},
      {2, 0, true, {"cancel 1 A 2008 店铺太忙", "lines A", "print 3 A status 9 lines 2", "msgdel 1 A", "list 0+6"}},
      {4, 0, true, {"cancel 1 A 2008 店铺太忙", "lines A", "print 3 A status 9 lines 2", "msgdel 2 A", "list 0+6"}},
      {4, 0, false, {"deliver 1 A 李四 139", "lines A", "print 2 A status 6 lines 2", "msgdel 2 A", "list 0+6"}},
      {6, 0, false, {"served 1 A", "list 0+6"}},
      {4, 1, false, {"agree 1 A", "lines A", "print 3 A status 9 lines 2", "list 0+6"}},
      {4, 1, true, {"reject 1 A", "list 0+6"}},
      {8, 0, false, {"complete 1 A", "list 0+6"}},
  };
  for (const auto& c : cases) {
    FCore.Orders.clear();
    FCore.Orders.push_back(MakeOrder("A", 1, c.status, c.refund));
    Start();
    c.left ? FBoard.OnLeftClick(0) : FBoard.OnRightClick(0);
    FRunner.RunAll();
    // The sequence must match exactly, including the single page read at the end.
    EXPECT_EQ(Calls(), c.calls) << c.status << "/" << c.refund << (c.left ? " left" : " right");
    EXPECT_TRUE(FView.Boxes.empty()) << FView.Boxes.front();
  }
}

TEST_F(Board, FailuresAreShownWithTheWorkflowsText) {
  FCore.Orders.push_back(MakeOrder("A", 2, 2));
  Start();
  // The failure key is the exact call text, so only this confirm fails.
  FCore.Fail["confirm 2 A"] = true;
  FBoard.OnRightClick(0);
  FRunner.RunAll();
  EXPECT_EQ(FView.Boxes, std::vector<std::string>{"消息:抱歉，接单操作失败！\r\n平台拒绝"});
  // After a failed decision the chain stops at the workflow call.
  EXPECT_EQ(Calls(), std::vector<std::string>{"confirm 2 A"});  // nothing printed, no reminder dropped
  EXPECT_FALSE(FView.Cards[0].Busy);
  EXPECT_EQ(FView.Cards[0].Right, "接单");  // the card keeps its order and buttons
  // A failed print after a success is shown and does not undo the decision.
  FView.Boxes.clear();
  FCore.Calls.clear();
  // Only printing fails now. Calls[3] shows that the reminder is still dropped after the failed
  // print.
  FCore.Fail = {{"print", true}};
  FBoard.OnRightClick(0);
  FRunner.RunAll();
  EXPECT_EQ(FView.Boxes, std::vector<std::string>{"消息:未设置打印：打印机-P1,销售单"});
  EXPECT_EQ(FCore.Calls[3], "msgdel 1 A");
}

TEST_F(Board, ClosedDialogsSendNothing) {
  FCore.Orders.push_back(MakeOrder("A", 1, 4));
  Start();
  FView.CancelOk = false;
  // Status 4 opens the cancel dialog on the left and the rider dialog on the right. Both are
  // closed here, so no job is queued.
  FBoard.OnLeftClick(0);
  FView.RiderOk = false;
  FBoard.OnRightClick(0);
  EXPECT_EQ(FRunner.Pending(), 0u);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(Board, BusyCardTakesNoSecondDecisionAndRefreshWaits) {
  FCore.Orders.push_back(MakeOrder("A", 1, 2));
  FCore.Orders.push_back(MakeOrder("B", 1, 2));
  Start();
  FBoard.OnRightClick(0);
  // Busy is set at click time, before the runner runs anything.
  EXPECT_TRUE(FView.Cards[0].Busy);
  FBoard.OnRightClick(0);  // double click
  // A digit key aimed at a busy card is refused and returns false.
  EXPECT_FALSE(FBoard.OnKey('1'));
  FBoard.OnOrdersChanged();  // 3025 while the decision runs
  FBoard.OnNext();
  // The order change and the page move are held back; only the decision job is queued.
  EXPECT_EQ(FRunner.Pending(), 1u);
  // The store changes under the card: the card keeps its own copy.
  FCore.Orders[0].status = 9;
  FCore.Orders[0].recipientName = "别人";
  EXPECT_EQ(FBoard.CardOrder(0)->recipientName, "张三");
  // The decision runs first, and only then is the deferred refresh queued. That is why Pending is
  // still 1.
  FRunner.Step();  // the decision ends; the refresh follows it
  EXPECT_EQ(FRunner.Pending(), 1u);
  FRunner.RunAll();
  // The deferred events produce a single read of page one after the decision's chain.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"confirm 1 A", "lines A", "print 1 A status 4 lines 2", "msgdel 1 A",
                                               "list 0+6"}));
}

TEST_F(Board, RefreshKeepsTabPageAndSelection) {
  AddOrders(8);
  Start(4);
  FBoard.OnTab(1);
  FRunner.RunAll();
  FBoard.OnNext();
  FRunner.RunAll();
  // Selection is by slot on the page. After the refresh, slot 2 of page 2 at 4 a page is offset
  // 4+2, which is O7.
  FBoard.OnSelect(2);
  EXPECT_TRUE(FView.Cards[2].Selected);
  FBoard.OnOrdersChanged();
  FRunner.RunAll();
  EXPECT_EQ(FBoard.TabIndex(), 1);
  EXPECT_EQ(FView.Page, "2 / 2");
  EXPECT_EQ(FView.Cards[2].OrderId, "O7");
  EXPECT_TRUE(FView.Cards[2].Selected);
  EXPECT_FALSE(FView.Cards[1].Selected);
}

TEST_F(Board, KeysActOnTheNthCardAndPage) {
  AddOrders(5);
  // 5 orders at 2 a page give 3 pages.
  Start(2);
  EXPECT_TRUE(FBoard.OnKey(kKeyNext));
  FRunner.RunAll();
  EXPECT_EQ(FView.Page, "2 / 3");
  FCore.Calls.clear();
  // On page 2 the second card is at offset 2+1, so key '2' accepts O4.
  EXPECT_TRUE(FBoard.OnKey('2'));  // accept the second card of page 2
  FRunner.RunAll();
  EXPECT_EQ(FCore.Calls.front(), "confirm 1 O4");
  EXPECT_FALSE(FBoard.OnKey('9'));  // no ninth card
  EXPECT_TRUE(FBoard.OnKey(kKeyLast));
  FRunner.RunAll();
  EXPECT_EQ(FView.Page, "3 / 3");
}

TEST_F(Board, DetailsReadTheLinesAgainAndReprintShowsTheOutcome) {
  FCore.Orders.push_back(MakeOrder("A", 1, 9));
  Start();
  // Each detail click reads the lines from the core again instead of reusing them.
  FBoard.OnDetailClick(0);
  FRunner.RunAll();
  EXPECT_EQ(FView.Details, std::vector<std::string>{"A lines 2"});
  FCore.Fail["lines"] = true;
  FBoard.OnDetailClick(0);
  FRunner.RunAll();
  EXPECT_EQ(FView.Boxes, std::vector<std::string>{"消息:抱歉，查询订单明细失败！明细读取失败"});
  FCore.Fail = {{"reprint", true}};
  FCore.Calls.clear();
  FView.Boxes.clear();
  // A status 9 order reprints with occasion 3, after the lines are read again. A failed reprint
  // sets the card to print failed and shows the core's text.
  FBoard.OnReprintClick(0);
  FRunner.RunAll();
  // A cancelled order: occasion 3, with the lines read again (the failed read left none).
  EXPECT_EQ(FCore.Calls, (std::vector<std::string>{"lines A", "reprint 3 A"}));
  EXPECT_EQ(FView.Cards[0].Print, "打印失败");
  EXPECT_EQ(FView.Boxes, std::vector<std::string>{"消息:在系统打印机列表中未找到：P1"});
}

TEST(OrderCancelDialog, OneReasonAndTheTypedOther) {
  TOrderCancelPresenter p;
  std::string code, text, msg;
  ASSERT_TRUE(p.Confirm(code, text, msg));
  // Code 2008 is checked when the dialog opens, so Confirm succeeds without any click.
  EXPECT_EQ(code + " " + text, "2008 店铺太忙");  // on when the dialog opens
  EXPECT_FALSE(p.OtherEnabled());
  p.SetOtherText("顾客电话打不通");
  ASSERT_TRUE(p.Confirm(code, text, msg));
  // The typed text is ignored until the other-reason box, index 9, is checked.
  EXPECT_EQ(text, "店铺太忙");  // typed text counts only for "其他原因"
  p.Check(9, true);
  EXPECT_EQ(p.Checked(), 10);
  EXPECT_TRUE(p.OtherEnabled());
  ASSERT_TRUE(p.Confirm(code, text, msg));
  EXPECT_EQ(code + " " + text, "2007 顾客电话打不通");
  p.SetOtherText("其他原因");  // the placeholder is no reason
  ASSERT_TRUE(p.Confirm(code, text, msg));
  EXPECT_EQ(text, "其他原因");
  p.Check(9, false);
  // With no reason checked, Confirm fails and gives the prompt text.
  EXPECT_FALSE(p.Confirm(code, text, msg));
  EXPECT_EQ(msg, "请选择取消订单/退单原因！");
  EXPECT_EQ(TOrderCancelPresenter::PlatformReasons().size(), 16u);
}

TEST(DistributorDialog, SelfDeliveryAndManualChecks) {
  TFakeBoardCore core;
  TDistributorPresenter p(core);
  std::string name, phone, msg;
  // With no shop name or phone from the core, self delivery falls back to a default name and "-".
  ASSERT_TRUE(p.SelfDelivery(name, phone, msg));
  EXPECT_EQ(name + "|" + phone, "门店自送|-");
  core.ShopName = "一号店";
  core.ShopTel = "021-1";
  ASSERT_TRUE(p.SelfDelivery(name, phone, msg));
  EXPECT_EQ(name + "|" + phone, "一号店|021-1");
  core.ShopOk = false;
  EXPECT_FALSE(p.SelfDelivery(name, phone, msg));
  EXPECT_EQ(msg, "查询门店信息失败");
  struct Case {
    std::string name, phone;
    bool ok;
    std::string msg;
    int focus;
  } cases[] = {{"  ", "1", false, "配送员名不能为空！", 1},
               {"李四", " ", false, "配送员电话不能为空！", 2},
               {" 李四 ", " 139 ", true, "", 0}};
  for (auto c : cases) {
    std::string m;
    int focus = -1;
    EXPECT_EQ(p.Confirm(c.name, c.phone, m, focus), c.ok);
    EXPECT_EQ(m, c.msg);
    EXPECT_EQ(focus, c.focus);
  }
}

TEST(OrderDetailDialog, RowsAmountsAndFees) {
  TOrder o = MakeOrder("A", 1, 4, 0);
  o.remark = "不要辣";
  o.shippingFee = 0;
  o.total = 41;
  // Each call appends one detail line to the order with its item, quantity, price and box figures.
  auto line = [&](const char* aName, const char* aQty, double aPrice, int aBox, double aBoxPrice) {
    auto d = std::make_unique<TOrderDetail>();
    d->item_name = aName;
    d->item_qty = aQty;
    d->item_price = aPrice;
    d->box_num = aBox;
    d->box_price = aBoxPrice;
    o.detaillist.push_back(std::move(d));
  };
  line("面", "2", 12.5, 1, 1);
  line("汤", "1.5", 8, 0, 0);  // not an integer: counts once
  TDetailData d = TOrderDetailPresenter::Build(o);
  ASSERT_EQ(d.Rows.size(), 2u);
  // Row 0 joins No "1" with amount 2×12.5 = 25.00.
  EXPECT_EQ(d.Rows[0].No + d.Rows[0].Amount, "125.00");
  EXPECT_EQ(d.Rows[1].Qty + "|" + d.Rows[1].Amount, "1.5|8.00");
  // The subtotal is 25.00 + 8.00 = 33.00, and the box fee is 1×1.00. A shipping fee of 0 leaves
  // its caption empty.
  EXPECT_EQ(d.Subtotal, "33.00");
  EXPECT_TRUE(d.ShippingCaption.empty());
  EXPECT_EQ(d.BoxCaption + d.Box, "包装费：1.00");
  EXPECT_FALSE(d.RefundPrint);
  // refundType 2 turns on the refund print.
  o.refundType = 2;
  EXPECT_TRUE(TOrderDetailPresenter::Build(o).RefundPrint);

  TFakeBoardCore core;
  TStepRunner runner;
  TOrderDetailPresenter p(core, runner, o);
  std::string shown = "-";
  EXPECT_TRUE(p.Print(2, [&](const std::string& aShow) { shown = aShow; }));
  EXPECT_FALSE(p.Print(2, nullptr));  // one print of the dialog at a time
  runner.RunAll();
  // On success the callback receives an empty string, and the reprint goes out with the occasion
  // passed in, 2.
  EXPECT_EQ(shown, "");
  EXPECT_EQ(core.Calls, std::vector<std::string>{"reprint 2 A"});
}

}  // namespace
}  // namespace nv::test
