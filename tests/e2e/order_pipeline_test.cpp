// The order pipeline end to end: orders created on the o2o-sim are pulled by the client core,
// saved through the store procedures, accepted on the platform and posted to the pine POS; the
// operator's decisions reach the platform and the store; cursors, retries and repeated answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/client_fixture.h"

namespace nv::test {
namespace {

class OrderPipeline : public ClientTest {
 protected:
  int Lines(const std::string& aId) { return Count("from o2o_t_order_detail where orderId='" + aId + "'"); }
  int SimLines(const std::string& aId) { return static_cast<int>(SimOrder(aId)["posOrderDetailList"].size()); }
  int SimStatus(const std::string& aId) { return SimOrder(aId).value("status", -1); }
  // The pine POS sheet of a type ("11" sale, "31" return) posted for an order's sheet number.
  int Sheets(const std::string& aSheetNo, const char* aType) {
    return Count("from pos_master where sheet_no='" + aSheetNo + "' and sheet_type='" + aType + "'", Up());
  }
  // The POS sheet number an order was posted with; empty when none.
  std::string SheetNo(const std::string& aId, const char* aColumn) {
    const std::string v = OrderField(aId, aColumn);
    return v == "<none>" ? std::string() : v;
  }
  int64_t RefundChange(const std::string& aId) {
    std::lock_guard<std::mutex> lock(SimState().Mutex);
    sim::TSimRefund* r = SimState().FindRefund(aId);
    return r ? r->change : -1;
  }
  // The order's reminder rows as "type/title/info".
  std::vector<std::string> Messages(const std::string& aId) {
    TDataSet ds;
    std::string err;
    EXPECT_TRUE(DM().SqlOpen(
        err, ds, "select msg_type,msg_title,msg_info from o2o_t_msg_info where msg_id='" + aId + "' order by msg_type"))
        << err;
    std::vector<std::string> out;
    for (ds.First(); !ds.Eof(); ds.Next())
      out.push_back(ds.FieldByName("msg_type").AsString() + "/" + ds.FieldByName("msg_title").AsString() + "/" +
                    ds.FieldByName("msg_info").AsString());
    return out;
  }
  json OnlyAction(const std::string& aAction, const std::string& aId) {
    json a = Actions(aAction, aId);
    EXPECT_EQ(a.size(), 1u) << aAction << " " << aId;
    return a.empty() ? json::object() : a[0]["json"];
  }
};

TEST_F(OrderPipeline, NewOrdersAreStoredAcceptedOncePostedAndAnnounced) {
  StartClient();
  const std::string m = NewOrder(1, 2, {{"line_count", 2}});
  const std::string e = NewOrder(2, 2, {{"line_count", 3}});
  const int64_t firstCursor = std::max(SimChange(m), SimChange(e));

  PullOk();
  for (const auto& [id, plat] : std::map<std::string, std::string>{{m, "美团"}, {e, "饿了么"}}) {
    EXPECT_EQ(OrderField(id, "status"), "4") << id;
    EXPECT_EQ(OrderField(id, "order_type"), "1") << id;
    EXPECT_EQ(Lines(id), SimLines(id)) << id;
    EXPECT_EQ(SimStatus(id), 4) << id;
    const json confirm = OnlyAction("orderconfirm", id);
    EXPECT_EQ(confirm.value("orderId", ""), id);
    const std::string sheet = SheetNo(id, "soft_order_no");
    EXPECT_FALSE(sheet.empty()) << id;
    EXPECT_EQ(Sheets(sheet, "11"), 1) << id;
    EXPECT_TRUE(FLog.Has("自动接单成功:" + id));
    // The reminder of an accepted order uses the automatic-accept template.
    EXPECT_EQ(Messages(id), std::vector<std::string>{"2/已接新单/已接到新的" + plat + "订单，请及时处理"});
  }
  EXPECT_EQ(OrderCursor(), firstCursor);
  auto b = Broadcasts();
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].WParam, 2);
  EXPECT_EQ(b[0].LParam, 0);

  // The acceptances changed both orders on the platform: they come again, accepted, and nothing
  // is confirmed or posted a second time.
  const int64_t secondCursor = std::max(SimChange(m), SimChange(e));
  ASSERT_GT(secondCursor, firstCursor);
  PullOk();
  EXPECT_EQ(ActionCount("orderconfirm"), 2);
  EXPECT_EQ(Count("from pos_master", Up()), 2);
  EXPECT_EQ(Count("from o2o_t_order"), 2);
  EXPECT_EQ(Lines(m) + Lines(e), SimLines(m) + SimLines(e));
  EXPECT_EQ(OrderCursor(), secondCursor);
  EXPECT_EQ(Broadcasts().size(), 1u);

  // Nothing new: the cursor stays and the windows are not told.
  PullOk();
  EXPECT_EQ(OrderCursor(), secondCursor);
  EXPECT_TRUE(Broadcasts().empty());
}

TEST_F(OrderPipeline, OrderCompletedOnThePlatformIsMarkedCompleted) {
  StartClient();
  struct Case {
    const char* bo008;
    int completedActions;
    const char* isCompleted;
  } cases[] = {{"1", 1, "1"}, {"0", 0, "0"}};
  for (const auto& c : cases) {
    SetParam("BO008_1", c.bo008);
    const std::string id = NewOrder(1);
    PullOk();
    ASSERT_EQ(OrderField(id, "status"), "4");
    Event(id, "complete");
    PullOk();
    EXPECT_EQ(OrderField(id, "status"), "8") << c.bo008;
    EXPECT_EQ(OrderField(id, "isCompleted"), c.isCompleted) << c.bo008;
    json done = Actions("ordercompletedstatus", id);
    ASSERT_EQ(static_cast<int>(done.size()), c.completedActions) << c.bo008;
    if (c.completedActions) {
      EXPECT_EQ(done[0]["json"].value("isCompleted", ""), "1");
      EXPECT_EQ(SimOrder(id).value("isCompleted", 0), 1);
      EXPECT_TRUE(FLog.Has("自动完单成功:" + id));
    }
    // Pulled again (the platform recorded the completion): no second request.
    PullOk();
    EXPECT_EQ(ActionCount("ordercompletedstatus", id), c.completedActions) << c.bo008;
    EXPECT_EQ(OrderField(id, "isCompleted"), c.isCompleted) << c.bo008;
  }

  // First seen already completed: completed in the service before its messages are made (none
  // for a completed order), and never accepted.
  SetParam("BO008_1", "1");
  const std::string done = NewOrder(2, 8);
  PullOk();
  EXPECT_EQ(OrderField(done, "isCompleted"), "1");
  EXPECT_EQ(ActionCount("ordercompletedstatus", done), 1);
  EXPECT_EQ(ActionCount("orderconfirm", done), 0);
  EXPECT_EQ(Count("from o2o_t_msg_info where msg_id='" + done + "'"), 0);

  // First seen completed and already marked completed by the platform: the complete still runs,
  // since a product that posts the sale at completion (here the pine POS) needs it, and once only.
  const std::string marked = NewOrder(1, 8);
  Event(marked, "set", {{"fields", {{"isCompleted", 1}}}});
  PullOk();
  EXPECT_EQ(ActionCount("ordercompletedstatus", marked), 1);
  EXPECT_EQ(OrderField(marked, "isCompleted"), "1");
  EXPECT_NE(SheetNo(marked, "soft_order_no"), "") << "the sale was posted at completion";
  Event(marked, "set", {{"fields", {{"caution", "再次变更"}}}});
  PullOk();
  EXPECT_EQ(ActionCount("ordercompletedstatus", marked), 1);
}

TEST_F(OrderPipeline, OrderThatFailedToSaveIsPulledAgainAndTheCursorWaits) {
  StartClient();
  const std::string a = NewOrder(1, 2, {{"line_count", 1}});
  const std::string b = NewOrder(1, 2, {{"line_count", 2}});
  // The store refuses b's lines once.
  Native("create trigger t_refuse before insert on o2o_t_order_detail when new.orderId='" + b +
         "' begin select raise(abort,'磁盘已满'); end");
  PullOk();
  EXPECT_EQ(OrderCursor(), 0) << "a failed save keeps the cursor";
  EXPECT_TRUE(FLog.Has("保存订单:" + b + "数据失败：")) << "save failure logged";
  EXPECT_TRUE(Broadcasts().empty());
  EXPECT_EQ(OrderField(a, "status"), "4");
  EXPECT_EQ(Lines(b), 0);
  // Without its lines b cannot be posted, so it is not accepted either.
  EXPECT_EQ(ActionCount("orderconfirm", b), 0);
  EXPECT_TRUE(FLog.Has("自动接单失败:" + b + "，消息失败："));
  EXPECT_EQ(OrderField(b, "status"), "2");

  Native("drop trigger t_refuse");
  const int64_t expected = std::max(SimChange(a), SimChange(b));
  PullOk();
  EXPECT_EQ(Lines(b), 2);
  EXPECT_EQ(OrderField(b, "status"), "4");
  EXPECT_EQ(ActionCount("orderconfirm", b), 1);
  EXPECT_EQ(ActionCount("orderconfirm", a), 1) << "the order saved before is not accepted again";
  EXPECT_EQ(Count("from pos_master", Up()), 2);
  EXPECT_EQ(OrderCursor(), expected);
}

// An order the store refuses on every pass must not hold back the orders behind it: after three
// passes at the same change it is recorded for the operator and the cursor passes it; a later
// change of the order saves it and closes the record. A store that cannot record it keeps the cursor.
TEST_F(OrderPipeline, AnOrderTheStoreAlwaysRefusesIsRecordedAndPassed) {
  StartClient();
  std::vector<std::string> hints;
  GO2OLib->FShowMainFormHint = [&](const std::string& aHint) { hints.push_back(aHint); };
  const std::string a = NewOrder(1);
  const std::string bad = NewOrder(1, 2, {{"line_count", 1}});
  const std::string c = NewOrder(2);
  Native("create trigger t_refuse before insert on o2o_t_order_detail when new.orderId='" + bad +
         "' begin select raise(abort,'String or binary data would be truncated'); end");
  for (int pass = 1; pass <= 2; ++pass) {
    PullOk();
    EXPECT_EQ(OrderCursor(), 0) << pass;
  }
  EXPECT_EQ(Count("from o2o_t_order_fault"), 0);
  PullOk();
  EXPECT_EQ(OrderCursor(), std::max({SimChange(a), SimChange(bad), SimChange(c)})) << "passed after three passes";
  EXPECT_EQ(Value("select fault_state from o2o_t_order_fault where orderId='" + bad + "'"), "0");
  EXPECT_EQ(Value("select fail_count from o2o_t_order_fault where orderId='" + bad + "'"), "3");
  EXPECT_NE(Value("select reason from o2o_t_order_fault where orderId='" + bad + "'").find("truncated"),
            std::string::npos);
  EXPECT_NE(Value("select order_json from o2o_t_order_fault where orderId='" + bad + "'").find(bad), std::string::npos);
  EXPECT_TRUE(FLog.Has("订单" + bad + "连续3次保存失败"));
  ASSERT_FALSE(hints.empty());
  EXPECT_NE(hints.back().find(bad), std::string::npos);
  EXPECT_EQ(OrderField(a, "status"), "4");
  EXPECT_EQ(OrderField(c, "status"), "4");

  // New orders arrive again.
  const std::string d = NewOrder(1);
  PullOk();
  EXPECT_EQ(OrderField(d, "status"), "4");

  // The order changes on the platform once the fault is gone: saved, accepted, the record closed.
  Native("drop trigger t_refuse");
  Event(bad, "set", {{"fields", {{"caution", "少放盐"}}}});
  PullOk();
  EXPECT_EQ(Lines(bad), 1);
  EXPECT_EQ(OrderField(bad, "status"), "4");
  EXPECT_EQ(Value("select fault_state from o2o_t_order_fault where orderId='" + bad + "'"), "1");

  // When even the record cannot be written, nothing is passed.
  const std::string worse = NewOrder(1, 2, {{"line_count", 1}});
  Native("create trigger t_refuse2 before insert on o2o_t_order_detail when new.orderId='" + worse +
         "' begin select raise(abort,'磁盘已满'); end");
  Native("drop table o2o_t_order_fault");
  const int64_t before = OrderCursor();
  for (int pass = 1; pass <= 4; ++pass) PullOk();
  EXPECT_EQ(OrderCursor(), before);
  EXPECT_TRUE(FLog.Has("记录保存失败的订单" + worse + "失败："));
}

// One order the platform spoilt does not stop the page. A text escape that is no UTF-16 (a lone
// surrogate) reads as U+FFFD and the order is taken like the others. An order that cannot be read
// at all is recorded for the operator with its text, and the orders before and after it in the
// same answer are stored, accepted and posted; the cursor passes it, and its next change is read.
TEST_F(OrderPipeline, OneUnreadableOrderDoesNotStopTheOthers) {
  StartClient();
  {
    const std::string a = NewOrder(1), odd = NewOrder(1, 2, {{"caution", "X"}}), c = NewOrder(2);
    const std::string text =
        ReplaceAll(SimOrder(odd).dump(), R"("caution":"X")", R"("caution":"不要香菜\ud800\u0000🙅\u001b[2J")");
    Event(odd, "raw", {{"text", text}});
    PullOk();
    for (const auto& id : {a, odd, c}) {
      EXPECT_EQ(OrderField(id, "status"), "4") << id;
      EXPECT_EQ(ActionCount("orderconfirm", id), 1) << id;
    }
    EXPECT_EQ(OrderField(odd, "remark"), "不要香菜\xEF\xBF\xBD🙅[2J");
    EXPECT_EQ(Count("from o2o_t_order_fault"), 0);
  }

  struct Case {
    const char* name;
    const char* text;  // what the platform sends for the order; %ID% is its id
    const char* reason;
    bool keepsId;  // the record is kept under the order's id (else under one made from its text)
  } cases[] = {
      {"lines that are no list", R"({"orderId":"%ID%","takeaway_type":"1","posOrderDetailList":"坏数据"})",
       "posOrderDetailList不是数组", true},
      {"a line that is no object", R"({"orderId":"%ID%","takeaway_type":"1","posOrderDetailList":[{},"米饭"]})",
       "posOrderDetailList第2行不是JSON对象", true},
      {"no object at all", R"(["%ID%"])", "不是JSON对象", false},
  };
  std::string first;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = NewOrder(1), bad = NewOrder(1), after = NewOrder(2);
    if (first.empty()) first = bad;
    Event(bad, "raw", {{"text", ReplaceAll(c.text, "%ID%", bad)}});
    const int64_t last = std::max({SimChange(before), SimChange(bad), SimChange(after)});
    FLog.Clear();
    const int sheets = Count("from pos_master", Up());
    PullOk();
    for (const auto& id : {before, after}) {
      EXPECT_EQ(OrderField(id, "status"), "4") << id;
      EXPECT_EQ(ActionCount("orderconfirm", id), 1) << id;
    }
    EXPECT_EQ(Count("from pos_master", Up()), sheets + 2);
    EXPECT_EQ(OrderField(bad, "status"), "<none>");
    EXPECT_EQ(ActionCount("orderconfirm", bad), 0);
    EXPECT_EQ(OrderCursor(), last) << "the cursor passes the unreadable order";
    const std::string row = " from o2o_t_order_fault where order_json like '%" + bad + "%'";
    ASSERT_EQ(Count(row), 1);
    const std::string faultId = Value("select orderId" + row);
    if (c.keepsId) {
      EXPECT_EQ(faultId, bad);
    } else {
      EXPECT_TRUE(StartsWith(faultId, "无单号")) << faultId;
    }
    EXPECT_EQ(Value("select fault_state" + row), "0");
    EXPECT_NE(Value("select reason" + row).find(c.reason), std::string::npos) << Value("select reason" + row);
    EXPECT_EQ(Value("select order_json" + row), ReplaceAll(c.text, "%ID%", bad));
    EXPECT_TRUE(FLog.Has("[拉取]订单" + faultId + "数据无法读取：" + c.reason)) << "a clear log line";
  }

  // The platform mends the order: its next change is read, stored and accepted, the record closed.
  Event(first, "set", {{"fields", {{"caution", "少放盐"}}}});
  PullOk();
  EXPECT_EQ(OrderField(first, "status"), "4");
  EXPECT_EQ(OrderField(first, "remark"), "少放盐");
  EXPECT_EQ(Value("select fault_state from o2o_t_order_fault where orderId='" + first + "'"), "1");
}

// The same for the refund list: the refunds around an unreadable one are stored and the refund
// cursor passes it; it is recorded under "退单:" and its order id.
TEST_F(OrderPipeline, OneUnreadableRefundDoesNotStopTheOthers) {
  StartClient();
  const std::string a = NewOrder(1), bad = NewOrder(1), c = NewOrder(2);
  PullOk();
  for (const auto& id : {a, bad, c}) Event(id, "refund_request", {{"full", true}});
  const std::string text = R"({"orderId":")" + bad + R"(","takeaway_type":"1","posRefundOrderDetailList":{"x":1}})";
  Event(bad, "refund_raw", {{"text", text}});
  PullRefundsOk();
  for (const auto& id : {a, c}) EXPECT_EQ(Count("from o2o_t_refund_order where orderId='" + id + "'"), 1) << id;
  EXPECT_EQ(Count("from o2o_t_refund_order where orderId='" + bad + "'"), 0);
  EXPECT_EQ(RefundCursor(), std::max({RefundChange(a), RefundChange(bad), RefundChange(c)}));
  const std::string row = " from o2o_t_order_fault where orderId='退单:" + bad + "'";
  ASSERT_EQ(Count(row), 1);
  EXPECT_EQ(Value("select order_json" + row), text);
  EXPECT_NE(Value("select reason" + row).find("posRefundOrderDetailList不是数组"), std::string::npos);
  EXPECT_TRUE(FLog.Has("[拉取]退单:" + bad + "数据无法读取：posRefundOrderDetailList不是数组"));

  // Read again once it changes: stored, the record closed.
  Event(bad, "refund_cancel");
  PullRefundsOk();
  EXPECT_EQ(Value("select refundType from o2o_t_refund_order where orderId='" + bad + "'"), "4");
  EXPECT_EQ(Value("select fault_state" + row), "1");
}

// Lines no sale can have (a quantity of 0 or below, a negative price) never reach the POS as a
// sale: the order is neither stored nor accepted, it is recorded with the reason, and the other
// orders of the answer go on.
TEST_F(OrderPipeline, LinesNoSaleCanHaveAreRecordedAndNeverPosted) {
  StartClient();
  struct Case {
    json line;
    const char* reason;
  } cases[] = {
      {{{"quantity", 0}}, "第2行商品[可乐]数量为0"},
      {{{"quantity", -2}}, "第2行商品[可乐]数量为-2"},
      {{{"price", -5}}, "第2行商品[可乐]单价为负数-5"},
      {{{"box_price", -1}}, "第2行商品[可乐]餐盒单价为负数-1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    json bad = c.line;
    bad["food_name"] = "可乐";
    const std::string good = NewOrder(1);
    const std::string id =
        NewOrder(1, 2, {{"lines", json::array({json{{"food_name", "米饭"}, {"quantity", 1}}, bad})}});
    const int sheets = Count("from pos_master", Up());
    const int64_t last = std::max(SimChange(good), SimChange(id));
    FLog.Clear();
    PullOk();
    EXPECT_EQ(OrderField(good, "status"), "4");
    EXPECT_EQ(OrderField(id, "status"), "<none>");
    EXPECT_EQ(ActionCount("orderconfirm", id), 0);
    EXPECT_EQ(Count("from pos_master", Up()), sheets + 1) << "only the good order is posted";
    EXPECT_EQ(OrderCursor(), last) << "the cursor passes the order";
    const std::string row = " from o2o_t_order_fault where orderId='" + id + "'";
    EXPECT_NE(Value("select reason" + row).find(c.reason), std::string::npos) << Value("select reason" + row);
    EXPECT_NE(Value("select order_json" + row).find("\"item_name\":\"可乐\""), std::string::npos);
    EXPECT_TRUE(FLog.Has("订单" + id + "明细无效"));
  }
}

// A cursor that cannot be read ends the pass: nothing is pulled from an unknown point and no
// lower cursor is stored.
TEST_F(OrderPipeline, AFailedCursorReadPullsNothing) {
  StartClient();
  NewOrder(1);
  PullOk();
  const int64_t cursor = OrderCursor();
  ASSERT_GT(cursor, 0);
  NewOrder(2);
  ClearActions();
  Native("alter table o2o_t_trans_record rename to o2o_t_trans_record_x");
  std::string err;
  EXPECT_FALSE(Pull(&err));
  EXPECT_TRUE(StartsWith(err, "读取订单变更号失败：")) << err;
  EXPECT_FALSE(GO2OLib->Intf_GetRefunOrderList(0, err));
  EXPECT_TRUE(StartsWith(err, "读取退单变更号失败：")) << err;
  EXPECT_EQ(ActionCount("getorderinfobychg"), 0);
  EXPECT_EQ(ActionCount("getrefundorderbychg"), 0);
  Native("alter table o2o_t_trans_record_x rename to o2o_t_trans_record");
  EXPECT_EQ(OrderCursor(), cursor);
  PullOk();
  EXPECT_EQ(Actions("getorderinfobychg")[0]["json"]["changeValue"].dump(), std::to_string(cursor));
}

TEST_F(OrderPipeline, StoredSaleTurnedIntoACancellationOrRefundReachesThePos) {
  StartClient();
  struct Case {
    const char* name;
    const char* event;
    json args;
    bool returnPosted;
    const char* log;
  } cases[] = {
      {"customer cancels", "cancel", json::object(), true, "[拉取]订单取消操作成功"},
      {"refund confirmed",
       "set",
       {{"fields", {{"order_type", "2"}, {"refundType", 2}}}},
       true,
       "[拉取]订单同意退款操作成功"},
      // Only requested: the POS is not touched.
      {"refund requested", "set", {{"fields", {{"order_type", "2"}, {"refundType", 1}}}}, false, ""},
  };
  for (const auto& c : cases) {
    FLog.Clear();
    const std::string id = NewOrder(1, 2, {{"line_count", 2}});
    PullOk();
    const std::string sale = SheetNo(id, "soft_order_no");
    ASSERT_FALSE(sale.empty()) << c.name;
    Event(id, c.event, c.args);
    PullOk();
    EXPECT_TRUE(FLog.Has("[拉取]检查订单是否退款，查询到订单：" + id + "，原类型：1，新类型：2")) << c.name;
    const std::string ret = SheetNo(id, "soft_refund_no");
    EXPECT_EQ(!ret.empty(), c.returnPosted) << c.name;
    if (c.returnPosted) {
      EXPECT_TRUE(FLog.Has(c.log)) << c.name;
      EXPECT_EQ(Sheets(ret, "31"), 1) << c.name;
      EXPECT_EQ(Value("select org_sheet from pos_master where sheet_no='" + ret + "'", Up()), sale) << c.name;
      EXPECT_EQ(Value("select ret_flag from pos_master where sheet_no='" + sale + "'", Up()), "1") << c.name;
    } else {
      EXPECT_FALSE(FLog.Has("[拉取]订单取消操作")) << c.name;
      EXPECT_FALSE(FLog.Has("[拉取]订单同意退款操作")) << c.name;
    }
    EXPECT_EQ(OrderField(id, "order_type"), "2") << c.name;
  }
  EXPECT_EQ(Count("from pos_master where sheet_type='31'", Up()), 2);
}

TEST_F(OrderPipeline, RefundsAreStoredAndTheirCursorAdvances) {
  StartClient();
  const std::string part = NewOrder(1, 2, {{"line_count", 3}});
  const std::string full = NewOrder(2, 2, {{"line_count", 2}});
  PullOk();
  Event(part, "refund_request", {{"full", false}});
  PullRefundsOk();
  EXPECT_EQ(RefundCursor(), RefundChange(part));
  Event(full, "refund_request", {{"full", true}, {"reason", "送餐太慢"}});
  PullRefundsOk();
  EXPECT_EQ(RefundCursor(), RefundChange(full));

  struct Case {
    std::string id;
    const char* type;
    int lines;
    const char* plat;
  } cases[] = {{part, "3", 1, "1"}, {full, "2", 2, "2"}};
  for (const auto& c : cases) {
    TDataSet ds;
    std::string err;
    ASSERT_TRUE(DM().SqlOpen(err, ds, "select * from o2o_t_refund_order where orderId='" + c.id + "'")) << err;
    ASSERT_EQ(ds.RecordCount(), 1) << c.id;
    ds.First();
    EXPECT_EQ(ds.FieldByName("order_type").AsString(), c.type) << c.id;
    EXPECT_EQ(ds.FieldByName("refundType").AsInteger(), 1) << c.id;
    EXPECT_EQ(ds.FieldByName("wmid").AsString(), kWmId) << c.id;
    // Stored under the refund's own platform, not the puller's "all platforms".
    EXPECT_EQ(ds.FieldByName("platId").AsString(), c.plat) << c.id;
    EXPECT_EQ(Count("from o2o_t_refund_order_detail where orderId='" + c.id + "' and platId='" + c.plat + "'"), c.lines)
        << c.id;
  }

  // The customer withdraws one: the same row is updated; nothing new keeps the cursor.
  Event(full, "refund_cancel");
  PullRefundsOk();
  EXPECT_EQ(Count("from o2o_t_refund_order"), 2);
  EXPECT_EQ(Value("select refundType from o2o_t_refund_order where orderId='" + full + "'"), "4");
  const int64_t cursor = RefundCursor();
  EXPECT_EQ(cursor, RefundChange(full));
  PullRefundsOk();
  EXPECT_EQ(RefundCursor(), cursor);
}

TEST_F(OrderPipeline, RepeatedAnswersNeitherMoveTheCursorBackNorUndoWhatTheClientKnows) {
  StartClient(TClientSetup::Params("BO001_1=0"));
  const std::string a = NewOrder(1);
  const std::string b = NewOrder(2);
  PullOk();
  ASSERT_EQ(OrderField(a, "status"), "2");
  ASSERT_EQ(OrderField(b, "status"), "2");
  const int64_t cb = SimChange(b);
  ASSERT_EQ(OrderCursor(), cb);

  // a changes on the platform, but the store already holds a later state of it (a newer change);
  // b was accepted here while its change on the platform stayed the same.
  Event(a, "set", {{"fields", {{"caution", "少放辣"}}}});
  Exec("update o2o_t_order set status=6, last_change=" + std::to_string(cb + 100) + " where orderId='" + a + "'");
  std::string err;
  ASSERT_TRUE(DM().SetOrderStatus(kWmId, 2, "1", "0001", b, 4, "", err)) << err;

  SetParam("BO001_1", "1");
  SetFaults({{"repeat", 1.0}});
  std::vector<int64_t> cursors{OrderCursor()};
  for (int i = 0; i < 3; ++i) {
    PullOk();
    cursors.push_back(OrderCursor());
  }
  EXPECT_TRUE(std::is_sorted(cursors.begin(), cursors.end())) << ::testing::PrintToString(cursors);
  EXPECT_EQ(cursors.back(), SimChange(a));
  int repeated = 0;
  for (const auto& p : Actions("getorderinfobychg")) repeated += p["fault"] == "repeat" ? 1 : 0;
  EXPECT_EQ(repeated, 3) << "every pull was answered from an older cursor";
  EXPECT_EQ(OrderField(a, "status"), "6") << "an older change than the stored one is skipped";
  EXPECT_TRUE(FLog.Has("[拉取]订单" + a + "的变更号"));
  EXPECT_EQ(OrderField(b, "status"), "4") << "the same change keeps the state decided here";
  EXPECT_EQ(ActionCount("orderconfirm"), 0) << "neither is accepted again";
  EXPECT_EQ(Count("from pos_master", Up()), 0);

  // New orders still arrive under repeated answers, and are accepted once.
  const std::string d = NewOrder(1);
  PullOk();
  PullOk();
  PullOk();
  EXPECT_EQ(ActionCount("orderconfirm", d), 1);
  EXPECT_EQ(OrderField(d, "status"), "4");
  EXPECT_EQ(OrderCursor(), SimChange(d));
}

TEST_F(OrderPipeline, AnAnswerBehindTheCursorDoesNotMoveItBack) {
  StartClient(TClientSetup::Params("BO001_1=0"));
  const std::string x = NewOrder(1);
  const std::string y = NewOrder(1);
  PullOk();
  const int64_t c = OrderCursor();
  ASSERT_EQ(c, SimChange(y));
  ASSERT_LT(SimChange(x), c);
  // The service answers from an older cursor and from a copy that lacks the newest change (y's):
  // such an answer holds x only and names a cursor behind the stored one.
  {
    std::lock_guard<std::mutex> lock(SimState().Mutex);
    SimState().FindOrder(y)->ePoiId = "100000_0009";
  }
  SetFaults({{"repeat", 1.0}, {"seed", 7}});
  FLog.Clear();
  for (int i = 0; i < 5; ++i) {
    PullOk();
    EXPECT_EQ(OrderCursor(), c) << "pull " << i + 1;
  }
  EXPECT_GE(FLog.Count("[拉取]检查订单是否退款，查询到订单：" + x), 1) << "no answer behind the cursor came";
  EXPECT_EQ(OrderField(x, "status"), "2");
  EXPECT_EQ(OrderField(y, "status"), "2");

  // The same for the refund cursor.
  SetFaults(json::object());
  {
    std::lock_guard<std::mutex> lock(SimState().Mutex);
    SimState().FindOrder(y)->ePoiId = kEPoiId;
  }
  Event(x, "refund_request", {{"full", true}});
  Event(y, "refund_request", {{"full", true}});
  PullRefundsOk();
  const int64_t rc = RefundCursor();
  ASSERT_EQ(rc, RefundChange(y));
  {
    std::lock_guard<std::mutex> lock(SimState().Mutex);
    SimState().FindRefund(y)->ePoiId = "100000_0009";
  }
  // A re-delivered x puts its total back.
  Exec("update o2o_t_refund_order set total=0 where orderId='" + x + "'");
  SetFaults({{"repeat", 1.0}, {"seed", 7}});
  for (int i = 0; i < 8; ++i) {
    PullRefundsOk();
    EXPECT_EQ(RefundCursor(), rc) << "refund pull " << i + 1;
  }
  EXPECT_NE(Value("select total from o2o_t_refund_order where orderId='" + x + "'"), "0")
      << "no refund answer behind the cursor came";
}

TEST_F(OrderPipeline, OperatorDecisionsReachThePlatformThenTheStore) {
  StartClient(TClientSetup::Params("BO001_1=0\nBO008_1=0"));
  auto pulledNew = [&](int aPlat) {
    const std::string id = NewOrder(aPlat);
    PullOk();
    return id;
  };
  auto accepted = [&](int aPlat) {
    const std::string id = pulledNew(aPlat);
    std::string r;
    EXPECT_TRUE(GO2OLib->Intf_orderconfirm(aPlat, id, r)) << r;
    return id;
  };
  auto completedWithRefundRequest = [&](int aPlat) {
    const std::string id = accepted(aPlat);
    Event(id, "complete");
    Event(id, "refund_request", {{"full", true}});
    PullOk();
    EXPECT_EQ(OrderField(id, "status"), "8");
    EXPECT_EQ(OrderField(id, "refundType"), "1");
    return id;
  };
  using Decide = std::function<bool(int, const std::string&, std::string&)>;
  struct Case {
    const char* action;
    int plat;
    std::function<std::string(int)> prepare;
    Decide decide;
    std::map<std::string, std::string> sent;   // keys of the request JSON
    std::map<std::string, std::string> store;  // columns of the stored order
  } cases[] = {
      {"orderconfirm",
       1,
       pulledNew,
       [](int p, const std::string& id, std::string& r) { return GO2OLib->Intf_orderconfirm(p, id, r); },
       {},
       {{"status", "4"}}},
      {"ordercancel",
       2,
       pulledNew,
       [](int p, const std::string& id, std::string& r) {
         return GO2OLib->Intf_ordercancel(p, id, "1001", "商品已售完", r);
       },
       {{"reason", "商品已售完"}, {"reasonCode", "1001"}},
       {{"status", "9"}, {"order_type", "2"}}},
      {"orderdelivering",
       1,
       accepted,
       [](int p, const std::string& id, std::string& r) {
         return GO2OLib->Intf_orderdelivering(p, id, "李师傅", "13900001111", r);
       },
       {{"courierName", "李师傅"}, {"courierPhone", "13900001111"}},
       {{"status", "6"}}},
      {"orderserved",
       2,
       accepted,
       [](int p, const std::string& id, std::string& r) { return GO2OLib->Intf_orderserved(p, id, r); },
       {},
       {{"logisticsStatus", "40"}}},
      {"ordercompletedstatus",
       1,
       [&](int p) {
         const std::string id = accepted(p);
         Event(id, "complete");
         PullOk();
         return id;
       },
       [](int p, const std::string& id, std::string& r) { return GO2OLib->Intf_ordercompleted(p, id, r); },
       {{"isCompleted", "1"}},
       {{"isCompleted", "1"}}},
      {"agreerefund",
       1,
       completedWithRefundRequest,
       [](int p, const std::string& id, std::string& r) { return GO2OLib->Intf_agreerefund(p, id, r); },
       {},
       {{"order_type", "2"}, {"refundType", "2"}}},
      {"rejectrefund",
       2,
       completedWithRefundRequest,
       [](int p, const std::string& id, std::string& r) { return GO2OLib->Intf_rejectrefund(p, id, r); },
       {},
       {{"refundType", "0"}}},
  };
  for (const auto& c : cases) {
    const std::string id = c.prepare(c.plat);
    ASSERT_FALSE(HasFailure()) << c.action;
    ClearActions();
    std::string result;
    EXPECT_TRUE(c.decide(c.plat, id, result)) << c.action << ": " << result;
    // Exactly one request, the decision's own.
    json all = Actions("");
    ASSERT_EQ(all.size(), 1u) << c.action << " " << all.dump();
    EXPECT_EQ(all[0]["action"], c.action);
    const json sent = all[0]["json"];
    EXPECT_EQ(sent.value("orderId", ""), id) << c.action;
    EXPECT_EQ(sent.value("takeawayType", ""), std::to_string(c.plat)) << c.action;
    EXPECT_EQ(sent.value("ePoiId", ""), kEPoiId) << c.action;
    for (const auto& [k, v] : c.sent) EXPECT_EQ(sent.value(k, "<absent>"), v) << c.action << " " << k;
    for (const auto& [col, v] : c.store) EXPECT_EQ(OrderField(id, col), v) << c.action << " " << col;
  }
  // The docked pine POS posted the accepted sales and the agreed refund's return.
  EXPECT_EQ(Count("from pos_master where sheet_type='31'", Up()), 1);
}

TEST_F(OrderPipeline, PosFailureStopsTheConfirmationBeforeThePlatformIsTold) {
  StartClient(TClientSetup::NoShift());
  const std::string id = NewOrder(1);
  PullOk();
  const std::string posMessage = "松岭前台还未当班，请先进入前台当班";
  EXPECT_TRUE(FLog.Has("自动接单失败:" + id + "，消息失败：" + posMessage));
  EXPECT_EQ(OrderField(id, "status"), "2");
  EXPECT_EQ(Messages(id), std::vector<std::string>{"1/新订单/您有新的美团订单，请及时处理"});

  std::string result;
  EXPECT_FALSE(GO2OLib->Intf_orderconfirm(1, id, result));
  EXPECT_EQ(result, posMessage);
  EXPECT_EQ(ActionCount("orderconfirm"), 0);
  EXPECT_EQ(SimStatus(id), 2);
  EXPECT_EQ(OrderField(id, "status"), "2");
  EXPECT_EQ(Count("from pos_master", Up()), 0);
}

}  // namespace
}  // namespace nv::test
