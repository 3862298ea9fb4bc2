// The order store on the embedded SQLite engine: saving pulled orders, the state columns, the
// order queries, reminder messages, the day's totals, the transfer cursors and the deletion records.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/date_time.h"
#include "foundation/logger.h"
#include "foundation/text.h"
#include "records/catalogue_records.h"
#include "records/order_records.h"
#include "records/syn_data.h"
#include "records/syn_total.h"
#include "store/sqlite/sqlite_connection.h"
#include "store_fixture.h"

namespace nv::test {
namespace {

// These three values fix the shop that every order is saved under and every query asks for; a
// different value in any of them must find none of these rows.
constexpr const char* kWm = "100000";
constexpr const char* kSoft = "1";
constexpr const char* kBranch = "0001";

// One order line for Order(): the quantity is text, as the order detail holds it, and the box
// fields default to zero.
struct TLineSpec {
  std::string item_no;
  std::string qty;
  double price = 0;
  int box_num = 0;
  double box_price = 0;
};

class OrderStore : public StoreTest {
 protected:
  // The base SetUp runs first so the store exists; AddOrderMsg's expected texts later are these
  // two templates with the platform name in place of [平台名称].
  void SetUp() override {
    StoreTest::SetUp();
    FSyn = std::make_unique<TSynData>();
    TParamList params;
    auto add = [&](const char* aNo, const char* aText) {
      auto p = std::make_unique<TParam>();
      p->var_no = aNo;
      p->var_param1 = aText;
      params.push_back(std::move(p));
    };
    add("BT011", "[平台名称]新单：您有新的[平台名称]订单，请及时处理");
    add("BT012", "已接到新的[平台名称]订单，请及时处理");
    FSyn->SetParams(std::move(params));
    // GSyn points into FSyn, which the fixture owns; TearDown clears it so no global points at a
    // freed object after the test.
    GSyn = FSyn.get();
  }
  void TearDown() override { GSyn = nullptr; }

  // Every order built here has total 30, real amount 25, shipping 5 and last_change 7; its lines
  // get order_sort 1, 2, … in the given order, and the send time defaults to 2024-03-01 11:30.
  static TOrder Order(const std::string& aId, int aPlat, int aStatus, const std::vector<TLineSpec>& aLines = {},
                      TDateTime aSend = EncodeDateTime(2024, 3, 1, 11, 30, 0), int aDaySeq = 1) {
    TOrder o;
    o.wmid = kWm;
    o.platId = std::to_string(aPlat);
    o.softId = kSoft;
    o.branch_no = kBranch;
    o.orderId = aId;
    o.orderIdView = "V" + aId;
    o.order_type = "1";
    o.status = aStatus;
    o.daySeq = aDaySeq;
    o.payType = 2;
    o.orderSendTime = aSend;
    o.total = 30;
    o.real_total_amt = 25;
    o.shippingFee = 5;
    o.recipientName = "张三";
    o.last_change = 7;
    int sort = 0;
    for (const auto& l : aLines) {
      auto d = std::make_unique<TOrderDetail>();
      d->orderId = aId;
      d->order_sort = ++sort;
      d->item_no = l.item_no;
      d->item_name = "菜" + l.item_no;
      d->item_qty = l.qty;
      d->item_price = l.price;
      d->box_num = l.box_num;
      d->box_price = l.box_price;
      d->item_unit = "份";
      o.detaillist.push_back(std::move(d));
    }
    return o;
  }

  // Statements in SQLite's own syntax (triggers and table changes), past the T-SQL dialect.
  void Native(const std::string& aSql) {
    // ExecNative exists only on the SQLite connection; if the store runs on another engine the
    // cast yields null and the ASSERT ends the helper.
    auto* sqlite = dynamic_cast<TSqliteConnection*>(FDM.FDConnection());
    ASSERT_NE(sqlite, nullptr);
    std::string err;
    ASSERT_TRUE(sqlite->ExecNative(aSql, err)) << err << "\n" << aSql;
  }
  int Save(const TOrder& aOrder, std::string* aErr = nullptr) {
    std::string err;
    // The platform id is read back from the order's text, with 0 when it is not a number; 1 means
    // saved, and SaveFailures shows 0 and -1.
    const int r = FDM.SavePullOrder(kWm, StrToIntDef(aOrder.platId, 0), kSoft, kBranch, aOrder, err);
    if (aErr) *aErr = err;
    return r;
  }
  void SaveOk(const TOrder& aOrder) {
    std::string err;
    ASSERT_EQ(Save(aOrder, &err), 1) << err;
  }
  std::string Field(const std::string& aId, const std::string& aField) {
    // Looks the order up by id alone, whatever its platform.
    return Value("select " + aField + " from o2o_t_order where orderId='" + aId + "'");
  }
  // The caller passes the from-clause: Count("from t where x") runs "select count(*) from t where
  // x".
  int Count(const std::string& aSql) { return std::stoi(Value("select count(*) " + aSql)); }
  std::vector<std::string> Ids(TOrderList& aList) {
    std::vector<std::string> ids;
    for (const auto& o : aList) ids.push_back(o->orderId);
    return ids;
  }

  std::unique_ptr<TSynData> FSyn;
};

TEST_F(OrderStore, SavingThePulledOrderAgainUpdatesOneRowAndItsLines) {
  TOrder o = Order("9001", 1, 2, {{"1001", "1", 10}, {"1002", "2", 5}});
  SaveOk(o);
  // The POS posting writes its sheet number between two pulls.
  Exec("update o2o_t_order set soft_order_no='W0001' where orderId='9001'");

  o.status = 4;
  o.orderConfirmTime = EncodeDateTime(2024, 3, 1, 11, 32, 15);
  o.last_change = 9;
  o.detaillist[0]->item_qty = "3";
  // The second save of the same id updates in place: one row, soft_order_no written in between is
  // kept, and the new status, confirm time, last_change and line quantity replace the old ones.
  SaveOk(o);

  EXPECT_EQ(Count("from o2o_t_order"), 1);
  EXPECT_EQ(Field("9001", "soft_order_no"), "W0001");
  EXPECT_EQ(Field("9001", "status"), "4");
  EXPECT_EQ(Field("9001", "last_change"), "9");
  TOrder stored;
  std::string err;
  ASSERT_EQ(FDM.GetOrder(kWm, 1, kSoft, kBranch, "9001", stored, err), 1) << err;
  EXPECT_EQ(FormatDateTime("yyyy-MM-dd hh:nn:ss", stored.orderConfirmTime), "2024-03-01 11:32:15");
  EXPECT_EQ(Count("from o2o_t_order_detail where orderId='9001'"), 2);
  EXPECT_EQ(Value("select item_qty from o2o_t_order_detail where orderId='9001' and item_no='1001'"), "3");
  EXPECT_EQ(Value("select item_qty from o2o_t_order_detail where orderId='9001' and item_no='1002'"), "2");
}

// A text longer than its column is cut when it is saved: one log line names the order (and the
// line) and the field, never the value; texts that fit leave none.
TEST_F(OrderStore, ACutTextLeavesALineNamingTheOrderAndTheField) {
  // Collects every log line as shown, so the test can look for the cut messages.
  struct TLines : ILogShower {
    std::vector<std::string> Lines;
    void ShowLogLine(const std::string&, int, const std::string& aText) override { Lines.push_back(aText); }
  } log;
  ASSERT_TRUE(InitLogging("NVWM"));
  GLogger()->SetLogShower(&log);
  std::string remark;
  // 201 copies of one CJK character, one past the remark's 200-character limit; each is one UTF-16
  // unit, so 200 units are left after the cut.
  for (int i = 0; i < 201; ++i) remark += "辣";
  TOrder o = Order("9100", 1, 2, {{"1001", "1", 10}, {"1002", "1", 5}});
  o.remark = remark;
  o.recipientAddress = "幸福路1号";
  // 51 bytes, one past the 50-byte limit of item_prop: remark is limited in characters, item_prop
  // in bytes.
  o.detaillist[1]->item_prop = std::string(51, 'p');
  SaveOk(o);
  TRefundOrder r;
  r.orderId = "9100";
  r.refundMemo = std::string(201, 'm');
  std::string err;
  EXPECT_EQ(FDM.SavePullRefundOrder(kWm, 1, kSoft, kBranch, r, err), 1) << err;
  // The shower is detached and logging shut down before Lines is read, so nothing more is
  // appended.
  GLogger()->SetLogShower(nullptr);
  DoneLogging();

  std::vector<std::string> cut;
  for (const auto& l : log.Lines) {
    if (l.find("截断") != std::string::npos) cut.push_back(l);
    // No line may contain the cut value: two of the remark's characters or three 'p's in a row
    // would show it.
    EXPECT_EQ(l.find("辣辣"), std::string::npos) << l;
    EXPECT_EQ(l.find("ppp"), std::string::npos) << l;
  }
  EXPECT_EQ(cut, (std::vector<std::string>{"订单9100的remark超过200字，保存时已截断",
                                           "订单9100第2行的item_prop超过50字节，保存时已截断",
                                           "退单9100的refundMemo超过200字，保存时已截断"}));
  EXPECT_EQ(Utf16Length(Field("9100", "remark")), 200u);
}

TEST_F(OrderStore, SaveFailuresReportWhichPartFailedAndKeepWhatWasWritten) {
  // Each case installs a trigger that aborts one insert, then saves an order whose middle line is
  // 'BAD'.
  struct Case {
    const char* trigger;
    int result;
    int orders, lines;
  } cases[] = {
      {"create trigger t_fail before insert on o2o_t_order begin select raise(abort,'order refused'); end", 0, 0, 0},
      {"create trigger t_fail before insert on o2o_t_order_detail when new.item_no='BAD' "
       "begin select raise(abort,'line refused'); end",
       -1, 1, 1},
  };
  for (const auto& c : cases) {
    // Both tables are emptied and the trigger dropped on every round, so no case sees what an
    // earlier one left.
    Exec("delete from o2o_t_order");
    Exec("delete from o2o_t_order_detail");
    Native(c.trigger);
    std::string err;
    EXPECT_EQ(Save(Order("9101", 1, 2, {{"1001", "1", 10}, {"BAD", "1", 3}, {"1003", "1", 4}}), &err), c.result)
        << c.trigger;
    // The trigger's own message reaches err in both cases.
    EXPECT_NE(err.find("refused"), std::string::npos) << err;
    EXPECT_EQ(Count("from o2o_t_order"), c.orders) << c.trigger;
    EXPECT_EQ(Count("from o2o_t_order_detail"), c.lines) << c.trigger;
    Native("drop trigger t_fail");
  }
}

TEST_F(OrderStore, SetOrderStatusWritesOnlyTheGivenColumns) {
  SaveOk(Order("9201", 1, 2));
  // Every update of the order row is counted, so "touches nothing" can be seen.
  Native("create table upd_count(n int)");
  Native("create trigger t_count after update on o2o_t_order begin insert into upd_count values(1); end");
  // Status -1 leaves the status and an empty type leaves order_type; when both are left, nothing
  // is updated and the call returns false.
  struct Case {
    int status;
    const char* type;
    bool result;
    const char* wantStatus;
    const char* wantType;
    int updates;
  } cases[] = {
      {-1, "2", true, "2", "2", 1},
      {4, "", true, "4", "1", 1},
      {9, "2", true, "9", "2", 1},
      {-1, "", false, "2", "1", 0},
  };
  for (const auto& c : cases) {
    // These resets fire the counting trigger too, so upd_count is emptied after them.
    Exec("update o2o_t_order set status=2, order_type='1'");
    Exec("delete from upd_count");
    std::string err;
    EXPECT_EQ(FDM.SetOrderStatus(kWm, 1, kSoft, kBranch, "9201", c.status, c.type, err), c.result)
        << c.status << "/" << c.type << " " << err;
    EXPECT_EQ(Field("9201", "status"), c.wantStatus) << c.status << "/" << c.type;
    EXPECT_EQ(Field("9201", "order_type"), c.wantType) << c.status << "/" << c.type;
    EXPECT_EQ(Count("from upd_count"), c.updates) << c.status << "/" << c.type;
  }
  // Another platform's order of the same id is another order.
  std::string err;
  // Platform 2 has no order 9201: success is still returned, and platform 1's row keeps status 2.
  EXPECT_TRUE(FDM.SetOrderStatus(kWm, 2, kSoft, kBranch, "9201", 6, "", err));
  EXPECT_EQ(Field("9201", "status"), "2");
}

TEST_F(OrderStore, RefundAndCompletedStatesOnlyForCompletedOrCancelledOrders) {
  // Only states 8 and 9 take the refund and completed changes; rows in states 2, 4 and 6 stay as
  // they were.
  struct Case {
    int status;
    bool refundTaken;
  } cases[] = {{2, false}, {4, false}, {6, false}, {8, true}, {9, true}};
  for (const auto& c : cases) {
    // Order ids 932, 934, 936, 938 and 939, one per state.
    const std::string id = "93" + std::to_string(c.status);
    SaveOk(Order(id, 1, c.status));
    Exec("update o2o_t_order set refundMemo='原因' where orderId='" + id + "'");
    std::string err;
    // Success is reported either way: the condition simply matches no row.
    EXPECT_TRUE(FDM.SetOrderRefundStatus(kWm, 1, kSoft, kBranch, id, 1, "", err)) << err;
    EXPECT_EQ(Field(id, "refundType"), c.refundTaken ? "1" : "0") << c.status;
    // An empty memo leaves the stored one unchanged, whatever the state.
    EXPECT_EQ(Field(id, "refundMemo"), "原因") << "an empty memo leaves it, state " << c.status;
    EXPECT_TRUE(FDM.SetOrderRefundStatus(kWm, 1, kSoft, kBranch, id, 3, "顾客撤回", err)) << err;
    EXPECT_EQ(Field(id, "refundMemo"), c.refundTaken ? "顾客撤回" : "原因") << c.status;

    EXPECT_TRUE(FDM.SetOrderCompletedStatus(kWm, 1, kSoft, kBranch, id, 1, err)) << err;
    EXPECT_EQ(Field(id, "isCompleted"), c.refundTaken ? "1" : "0") << c.status;
    EXPECT_EQ(Field(id, "orderCompletedTime") != "<none>" && !Field(id, "orderCompletedTime").empty(), c.refundTaken)
        << c.status;
  }
  std::string err;
  // Order 934 is in state 4, yet its logistics state changes: unlike the refund and completed
  // changes, this update applies in any state.
  EXPECT_TRUE(FDM.SetOrderExpStatus(kWm, 1, kSoft, kBranch, "934", 40, err)) << err;
  EXPECT_EQ(Field("934", "logisticsStatus"), "40");
}

TEST_F(OrderStore, CompletedStatusFailureIsReportedWithItsPrefix) {
  SaveOk(Order("9401", 1, 8));
  // The trigger aborts every update of the order table, so the completed-status update fails.
  Native("create trigger t_fail before update on o2o_t_order begin select raise(abort,'locked'); end");
  std::string err;
  EXPECT_FALSE(FDM.SetOrderCompletedStatus(kWm, 1, kSoft, kBranch, "9401", 1, err));
  // The message starts with the completed-status prefix and carries the engine's message after it.
  EXPECT_EQ(err.rfind("更新订单完成状态出错：", 0), 0u) << err;
  EXPECT_NE(err.find("locked"), std::string::npos) << err;
}

TEST_F(OrderStore, OrderListOrderingAndPlatformFilter) {
  const TDateTime day1 = EncodeDateTime(2024, 3, 1, 20, 0, 0), day2 = EncodeDateTime(2024, 3, 2, 8, 0, 0);
  SaveOk(Order("A1", 1, 2, {}, day2, 1));
  SaveOk(Order("A2", 1, 4, {}, day1, 7));
  // TDateTime counts in days, so subtracting 0.5 is twelve hours earlier: 08:00 of the same day 1.
  SaveOk(Order("A3", 1, 2, {}, day1 - 0.5, 2));  // earlier the same day
  SaveOk(Order("A4", 2, 2, {}, day1, 3));
  struct Case {
    int plat;
    const char* where;
    std::vector<std::string> ids;
  } cases[] = {
      // By day first (the later daySeq of day 1 comes before day 2's first order), then daySeq.
      {1, "", {"A3", "A2", "A1"}},
      {0, "", {"A3", "A4", "A2", "A1"}},
      {2, "", {"A4"}},
      {1, "a.status=2", {"A3", "A1"}},
      // The caller's own ordering is kept, in any letter case.
      {1, "a.status>=0 ORDER BY a.daySeq desc", {"A2", "A3", "A1"}},
      {0, "1=1 Order By a.orderId desc", {"A4", "A3", "A2", "A1"}},
  };
  for (const auto& c : cases) {
    TOrderList list;
    std::string err;
    // GetOrderList returns how many orders it listed; platform 0 lists every platform.
    EXPECT_EQ(FDM.GetOrderList(kWm, c.plat, kSoft, kBranch, c.where, list, err), static_cast<int>(c.ids.size()))
        << c.plat << " " << c.where << " " << err;
    EXPECT_EQ(Ids(list), c.ids) << c.plat << " " << c.where;
  }
  // Another shop's orders are not listed.
  TOrderList list;
  std::string err;
  // Another branch number, then another wmid: neither matches any saved order.
  EXPECT_EQ(FDM.GetOrderList(kWm, 0, kSoft, "0002", "", list, err), 0) << err;
  EXPECT_EQ(FDM.GetOrderList("200000", 0, kSoft, kBranch, "", list, err), 0) << err;
}

TEST_F(OrderStore, GetOrderFoundNotFoundAndFailure) {
  SaveOk(Order("9501", 2, 4, {{"1001", "2", 8.5}}));
  TOrder o;
  std::string err;
  ASSERT_EQ(FDM.GetOrder(kWm, 2, kSoft, kBranch, "9501", o, err), 1) << err;
  EXPECT_EQ(o.orderId, "9501");
  EXPECT_EQ(o.status, 4);
  EXPECT_EQ(o.platId, "2");
  EXPECT_EQ(FDM.GetOrder(kWm, 0, kSoft, kBranch, "9501", o, err), 1) << "platform 0 is every platform";

  err.clear();
  // The order exists only on platform 2, so asking under platform 1 gives 0 and a message naming
  // the id.
  EXPECT_EQ(FDM.GetOrder(kWm, 1, kSoft, kBranch, "9501", o, err), 0);
  EXPECT_EQ(err, "未找到订单“9501”");

  TOrderDetailList lines;
  // GetOrderDetail gives 1 on finding the order and fills the lines with their stored quantity
  // text.
  EXPECT_EQ(FDM.GetOrderDetail(kWm, 2, kSoft, kBranch, "9501", "", lines, err), 1) << err;
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]->item_qty, "2");

  // With the table renamed away the queries fail: GetOrder and GetOrderList return -1 with their
  // own prefixes; the table is renamed back afterwards.
  Native("alter table o2o_t_order rename to o2o_t_order_away");
  EXPECT_EQ(FDM.GetOrder(kWm, 2, kSoft, kBranch, "9501", o, err), -1);
  EXPECT_EQ(err.rfind("查询订单信息失败", 0), 0u) << err;
  TOrderList list;
  EXPECT_EQ(FDM.GetOrderList(kWm, 2, kSoft, kBranch, "", list, err), -1);
  EXPECT_EQ(err.rfind("查询订单列表失败", 0), 0u) << err;
  Native("alter table o2o_t_order_away rename to o2o_t_order");
}

// Status 1 or 2 with no refund gives a type 1 message, 3 or 4 gives type 2, and 3 or 4 with refund
// step 1 gives type 3; other refund steps and states 6, 8 and 9 add nothing and return false.
TEST_F(OrderStore, AddOrderMsgPicksTheMessageByStateAndRefundStep) {
  struct Case {
    const char* id;
    int plat, status, refundType;
    bool result;
    int type;
    const char* title;
    const char* info;
  } cases[] = {
      {"M1", 1, 1, 0, true, 1, "新订单", "美团新单：您有新的美团订单，请及时处理"},
      {"M2", 2, 2, 0, true, 1, "新订单", "饿了么新单：您有新的饿了么订单，请及时处理"},
      {"M3", 1, 3, 0, true, 2, "已接新单", "已接到新的美团订单，请及时处理"},
      {"M4", 2, 4, 0, true, 2, "已接新单", "已接到新的饿了么订单，请及时处理"},
      {"M5", 1, 4, 1, true, 3, "申请退单", "有用户申请取消订单"},
      {"M6", 1, 3, 1, true, 3, "申请退单", "有用户申请取消订单"},
      {"M7", 1, 3, 2, false, 0, "", ""},
      {"M8", 1, 4, 3, false, 0, "", ""},
      {"M9", 1, 6, 0, false, 0, "", ""},
      {"M10", 2, 8, 1, false, 0, "", ""},
      {"M11", 1, 9, 0, false, 0, "", ""},
  };
  for (const auto& c : cases) {
    TOrder o = Order(c.id, c.plat, c.status);
    o.refundType = c.refundType;
    std::string err;
    EXPECT_EQ(FDM.AddOrderMsg(o, err), c.result) << c.id << " " << err;
    // msg_id holds the order id, so each case reads only its own message.
    TDataSet ds = Open(std::string("select msg_type,msg_title,msg_info,tips_times,tips_count,msg_state,platId "
                                   "from o2o_t_msg_info where msg_id='") +
                       c.id + "'");
    if (!c.result) {
      EXPECT_TRUE(ds.IsEmpty()) << c.id;
      continue;
    }
    ASSERT_EQ(ds.RecordCount(), 1) << c.id;
    ds.First();
    EXPECT_EQ(ds.FieldByName("msg_type").AsInteger(), c.type) << c.id;
    EXPECT_EQ(ds.FieldByName("msg_title").AsString(), c.title) << c.id;
    EXPECT_EQ(ds.FieldByName("msg_info").AsString(), c.info) << c.id;
    // A new message starts with 3 tips_times, 0 tips_count and state 0.
    EXPECT_EQ(ds.FieldByName("tips_times").AsInteger(), 3) << c.id;
    EXPECT_EQ(ds.FieldByName("tips_count").AsInteger(), 0) << c.id;
    EXPECT_EQ(ds.FieldByName("msg_state").AsInteger(), 0) << c.id;
    EXPECT_EQ(ds.FieldByName("platId").AsString(), std::to_string(c.plat)) << c.id;
  }
}

TEST_F(OrderStore, AddOrderMsgTwiceKeepsOneMessagePerOrderAndType) {
  TOrder o = Order("M20", 1, 2);
  std::string err;
  EXPECT_TRUE(FDM.AddOrderMsg(o, err)) << err;
  EXPECT_TRUE(FDM.AddOrderMsg(o, err)) << err;
  // The second call with the same order and type adds no row.
  EXPECT_EQ(Count("from o2o_t_msg_info where msg_id='M20'"), 1);
  // The accepted order is another message of the same order.
  o.status = 4;
  EXPECT_TRUE(FDM.AddOrderMsg(o, err)) << err;
  EXPECT_TRUE(FDM.AddOrderMsg(o, err)) << err;
  EXPECT_EQ(Count("from o2o_t_msg_info where msg_id='M20'"), 2);
}

TEST_F(OrderStore, DailyTotalsCountAndSumTheDaysOrders) {
  const TDateTime day = EncodeDateTime(2024, 3, 1, 12, 0, 0);
  // Each order overrides type, real amount, shipping fee and payment type; all but T6 fall on
  // 2024-03-01.
  auto add = [&](const char* aId, int aPlat, const char* aType, int aStatus, double aReal, double aShip, int aPay,
                 const std::vector<TLineSpec>& aLines, TDateTime aWhen) {
    TOrder o = Order(aId, aPlat, aStatus, aLines, aWhen);
    o.order_type = aType;
    o.real_total_amt = aReal;
    o.shippingFee = aShip;
    o.payType = aPay;
    SaveOk(o);
  };
  add("T1", 1, "1", 2, 30, 5, 2, {{"1001", "1", 25}}, day);
  add("T2", 1, "1", 4, 50, 4, 1, {{"1001", "1", 40, 2, 1.5}}, day);
  add("T3", 1, "1", 9, 20, 3, 2, {{"1002", "1", 17, 1, 9}}, day);  // cancelled: neither valid nor boxed
  add("T4", 1, "2", 9, 10, 0, 2, {}, day);
  add("T5", 2, "1", 4, 40, 6, 2, {{"1003", "2", 16, 1, 2}}, day);
  add("T6", 1, "1", 4, 99, 9, 2, {{"1001", "1", 90, 5, 1}}, day + 1);  // the next day

  // Platform 1: T1 (state 2) is new and T2 (state 4) accepted, the two valid ones, while T3 and T4
  // in state 9 are invalid; the amount is 30+50=80, by payment type 50 and 30, shipping 5+4=9,
  // boxes 2×1.5=3; T6 falls on the next day.
  struct Case {
    int plat;
    int fresh, accepted, valid, invalid;
    double amt, pay1, pay2, ship, box, items;
  } cases[] = {
      {1, 1, 1, 2, 2, 80, 50, 30, 9, 3, 68},
      {2, 0, 1, 1, 0, 40, 0, 40, 6, 2, 32},
      {0, 1, 2, 3, 2, 120, 50, 70, 15, 5, 100},
  };
  for (const auto& c : cases) {
    TSynTotal t;
    std::string err;
    ASSERT_TRUE(
        FDM.PlatDailyTotal(kWm, c.plat, kSoft, kBranch, "2024-03-01 00:00:00", "2024-03-01 23:59:59", 0, t, err))
        << err;
    EXPECT_EQ(t.SampleTotal().New(), c.fresh) << c.plat;
    EXPECT_EQ(t.SampleTotal().Rev(), c.accepted) << c.plat;
    EXPECT_EQ(t.SampleTotal().ValidNum(), c.valid) << c.plat;
    EXPECT_EQ(t.SampleTotal().InvalidNum(), c.invalid) << c.plat;
    EXPECT_DOUBLE_EQ(t.SampleTotal().ValidAmt(), c.amt) << c.plat;
    EXPECT_DOUBLE_EQ(t.PayType1Amt(), c.pay1) << c.plat;
    EXPECT_DOUBLE_EQ(t.PayType2Amt(), c.pay2) << c.plat;
    EXPECT_DOUBLE_EQ(t.ExpAmt(), c.ship) << c.plat;
    EXPECT_DOUBLE_EQ(t.BoxAmt(), c.box) << c.plat;
    EXPECT_DOUBLE_EQ(t.ItemAmt(), c.items) << c.plat;
  }
}

TEST_F(OrderStore, DailyTotalsOfADayWithoutOrdersAreZero) {
  SaveOk(Order("T9", 1, 4, {{"1001", "1", 25, 1, 1}}));
  TSynTotal t;
  // Values left from an earlier computation must not survive.
  t.SampleTotal().SetNew(7);
  t.SampleTotal().SetValidAmt(70);
  t.SetBoxAmt(3);
  std::string err;
  // 2024-02-01 has no orders, so every total returns to zero, including those set above.
  ASSERT_TRUE(FDM.PlatDailyTotal(kWm, 1, kSoft, kBranch, "2024-02-01 00:00:00", "2024-02-01 23:59:59", 0, t, err))
      << err;
  EXPECT_EQ(t.SampleTotal().New(), 0);
  EXPECT_EQ(t.SampleTotal().Rev(), 0);
  EXPECT_EQ(t.SampleTotal().ValidNum(), 0);
  EXPECT_EQ(t.SampleTotal().InvalidNum(), 0);
  EXPECT_EQ(t.SampleTotal().ValidAmt(), 0);
  EXPECT_EQ(t.PayType1Amt(), 0);
  EXPECT_EQ(t.PayType2Amt(), 0);
  EXPECT_EQ(t.ExpAmt(), 0);
  EXPECT_EQ(t.BoxAmt(), 0);
  EXPECT_EQ(t.ItemAmt(), 0);

  // With the table dropped the total fails with its prefix.
  Native("drop table o2o_t_order");
  EXPECT_FALSE(FDM.PlatDailyTotal(kWm, 1, kSoft, kBranch, "2024-02-01 00:00:00", "2024-02-01 23:59:59", 0, t, err));
  EXPECT_EQ(err.rfind("统计数据出错：", 0), 0u) << err;
}

TEST_F(OrderStore, SetTransChange1TakesTheValueOrOnePastTheTablesHighestChange) {
  struct Case {
    int64_t change;
    int64_t want;
  } emptyTable[] = {{0, 1}, {1, 1}, {-3, 1}, {57, 57}, {2, 2}};
  for (const auto& c : emptyTable) {
    FDM.SetTransItemChange1(kWm, 1, kSoft, kBranch, c.change);
    EXPECT_EQ(FDM.GetTransItemMaxChange1(kWm, 1, kSoft, kBranch), c.want) << c.change;
  }
  // With rows: one past the highest last_change of this shop and platform only.
  Exec(
      "insert into o2o_t_item_info(wmid,platId,softId,branch_no,item_no,item_subno,item_name,last_change) "
      "values('100000','1','1','0001','1001','1001','甲',9),('100000','1','1','0001','1002','1002','乙',4),"
      "('100000','2','1','0001','1003','1003','丙',30),('100000','1','1','0002','1004','1004','丁',40)");
  // The highest last_change of this shop and platform is 9, so 0 becomes 10; platform 2's 30 and
  // branch 0002's 40 are left out.
  FDM.SetTransItemChange1(kWm, 1, kSoft, kBranch, 0);
  EXPECT_EQ(FDM.GetTransItemMaxChange1(kWm, 1, kSoft, kBranch), 10);
  EXPECT_EQ(Count("from o2o_t_trans_record where trans_table='o2o_t_item_info'"), 1) << "updated, not added";
}

TEST_F(OrderStore, CursorsAreKeptPerTableKindPlatformAndShop) {
  // Each setter writes its own table's cursor, all under platform 0.
  FDM.SetTransOrderMaxChange1(kWm, 0, kSoft, kBranch, 120);
  FDM.SetTransRefundOrderMaxChange1(kWm, 0, kSoft, kBranch, 45);
  FDM.SetTransItemPicChange1(kWm, 0, kSoft, kBranch, 77);
  EXPECT_EQ(FDM.GetTransOrderMaxChange1(kWm, 0, kSoft, kBranch), 120);
  EXPECT_EQ(FDM.GetTransRefundOrderMaxChange1(kWm, 0, kSoft, kBranch), 45);
  EXPECT_EQ(FDM.GetTransPicMaxChange1(kWm, 0, kSoft, kBranch), 77);
  // The generic getter finds a cursor by table name and kind code: "OD" reads the order cursor,
  // while "BI" on the same table is another cursor that was never set.
  EXPECT_EQ(FDM.GetTransChange1(kWm, 0, kSoft, kBranch, "o2o_t_order", "OD"), 120);
  EXPECT_EQ(FDM.GetTransChange1(kWm, 0, kSoft, kBranch, "o2o_t_order", "BI"), 0);
  // Changing any one of platform, branch, wmid or soft id finds no cursor, and 0 comes back.
  EXPECT_EQ(FDM.GetTransOrderMaxChange1(kWm, 1, kSoft, kBranch), 0);
  EXPECT_EQ(FDM.GetTransOrderMaxChange1(kWm, 0, kSoft, "0002"), 0);
  EXPECT_EQ(FDM.GetTransOrderMaxChange1("200000", 0, kSoft, kBranch), 0);
  EXPECT_EQ(FDM.GetTransOrderMaxChange1(kWm, 0, "2", kBranch), 0);
  // A cursor set again is replaced, not added.
  FDM.SetTransOrderMaxChange1(kWm, 0, kSoft, kBranch, 130);
  EXPECT_EQ(FDM.GetTransOrderMaxChange1(kWm, 0, kSoft, kBranch), 130);
  EXPECT_EQ(Count("from o2o_t_trans_record where trans_table='o2o_t_order'"), 1);

  // Deleting the order cursor leaves the refund cursor in place.
  EXPECT_TRUE(FDM.DelTransChange1(kWm, 0, kSoft, kBranch, "o2o_t_order", "OD"));
  EXPECT_EQ(FDM.GetTransOrderMaxChange1(kWm, 0, kSoft, kBranch), 0);
  EXPECT_EQ(FDM.GetTransRefundOrderMaxChange1(kWm, 0, kSoft, kBranch), 45);

  Native("drop table o2o_t_trans_record");
  // With the record table gone the getter returns -1, apart from 0 for a cursor not found.
  EXPECT_EQ(FDM.GetTransOrderMaxChange1(kWm, 0, kSoft, kBranch), -1);
}

TEST_F(OrderStore, SetTransChange1IncStartsAtOneAndCounts) {
  // Incrementing a cursor that was never set gives 1, then 2 and 3.
  for (int64_t want : {1, 2, 3}) {
    FDM.SetTransChange1Inc(kWm, 2, kSoft, kBranch, "o2o_t_item_cls", "BI");
    EXPECT_EQ(FDM.GetTransItemClsMaxChange1(kWm, 2, kSoft, kBranch), want);
  }
  EXPECT_EQ(FDM.GetTransItemClsMaxChange1(kWm, 1, kSoft, kBranch), 0);
  // On platform 1 the cursor is set to 40, and the increment makes 41; platform 2's count stays
  // apart.
  FDM.SetTransItemClsChange1(kWm, 1, kSoft, kBranch, 40);
  FDM.SetTransChange1Inc(kWm, 1, kSoft, kBranch, "o2o_t_item_cls", "BI");
  EXPECT_EQ(FDM.GetTransItemClsMaxChange1(kWm, 1, kSoft, kBranch), 41);
}

TEST_F(OrderStore, DeletionRecordsMatchTheGivenKeysOnly) {
  // Five records for o2o_t_item_info, one of them with del_flag 1, and one for o2o_t_item_cls.
  Exec(
      "insert into o2o_t_delete_record(del_table,del_key1,del_key2,del_key3,del_flag) values"
      "('o2o_t_item_info','1001','','',0),('o2o_t_item_info','1001','sku1','',0),"
      "('o2o_t_item_info','1001','sku1','x',0),('o2o_t_item_info','1002','','',0),"
      "('o2o_t_item_info','1003','','',1),('o2o_t_item_cls','1001','','',0)");
  struct Case {
    const char* table;
    const char* k1;
    const char* k2;
    const char* k3;
    int count;
  } cases[] = {
      {"o2o_t_item_info", "1001", "", "", 3},
      {"o2o_t_item_info", "1001", "sku1", "", 2},
      {"o2o_t_item_info", "1001", "sku1", "x", 1},
      {"o2o_t_item_info", "", "sku1", "", 2},
      {"o2o_t_item_info", "", "", "", 4},
      {"o2o_t_item_info", "1003", "", "", 0},
      {"o2o_t_item_cls", "1001", "", "", 1},
      {"o2o_t_item_pic", "", "", "", 0},
      // Key values are quoted text, never SQL.
      {"o2o_t_item_info", "1001' or '1'='1", "", "", 0},
  };
  // An empty key matches any value and a given key matches exactly; records with del_flag 1 are
  // never counted.
  for (const auto& c : cases)
    EXPECT_EQ(FDM.GetDelRecord(c.table, c.k1, c.k2, c.k3), c.count) << c.table << " " << c.k1 << " " << c.k2;

  // Removing by 1001 and sku1 takes both matching records; the record with an empty second key
  // stays, and so does the other table's 1001.
  EXPECT_TRUE(FDM.RemoveDelRecord("o2o_t_item_info", "1001", "sku1"));
  EXPECT_EQ(FDM.GetDelRecord("o2o_t_item_info", "1001"), 1);
  EXPECT_EQ(FDM.GetDelRecord("o2o_t_item_cls", "1001"), 1);
  // Done records stay.
  EXPECT_TRUE(FDM.RemoveDelRecord("o2o_t_item_info", "1003"));
  EXPECT_EQ(Count("from o2o_t_delete_record where del_flag=1"), 1);
  // An empty first key removes the remaining open records of the table, 1001 and 1002, leaving the
  // done record and o2o_t_item_cls's.
  EXPECT_TRUE(FDM.RemoveDelRecord("o2o_t_item_info", ""));
  EXPECT_EQ(Count("from o2o_t_delete_record"), 2);
}

}  // namespace
}  // namespace nv::test
