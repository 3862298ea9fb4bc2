// The o2o-sim's state without HTTP: change numbers, pulls, order transitions, refunds, the order
// JSON it sends, persistence, the fault draw and its own Base64/MD5.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "sim/sim_faults.h"
#include "sim/sim_server.h"
#include "sim/sim_service.h"
#include "sim/sim_state.h"

namespace nv::sim {
namespace {

// Every test starts from the same state, built with seed 42. Account 100000 has branch 0001 on
// platforms 1 and 2 and branch 0002 on platform 1; account 200000 has branch 0001 on platform 1.
class SimState : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* wmid : {"100000", "200000"}) {
      TSimAccount a;
      a.wmid = wmid;
      a.password = "pw";
      ASSERT_TRUE(S.PutAccount(a).ok);
    }
    AddShop("100000", "0001", 1);
    AddShop("100000", "0001", 2);
    AddShop("100000", "0002", 1);
    AddShop("200000", "0001", 1);
  }
  void AddShop(const std::string& aWmid, const std::string& aBranch, int aPlat) {
    TSimShop s;
    s.wmid = aWmid;
    s.branch_no = aBranch;
    s.platId = aPlat;
    ASSERT_TRUE(S.PutShop(s).ok);
  }
  // Creates an order for a shop, passing the platform as the takeaway_type string. A failed
  // creation is reported without stopping the test.
  std::string Order(const std::string& aPoi = "100000_0001", int aPlat = 1, int aStatus = 2) {
    json out;
    TSimResult r =
        S.CreateOrder(json{{"ePoiId", aPoi}, {"takeaway_type", std::to_string(aPlat)}, {"status", aStatus}}, out);
    EXPECT_TRUE(r.ok) << r.msg;
    return out["orderId"];
  }
  // Reads the order's change number, the value it last took from its account's counter.
  int64_t Change(const std::string& aId) { return S.FindOrder(aId)->change; }
  int Status(const std::string& aId) { return S.FindOrder(aId)->data["status"]; }

  TSimState S{42};
};

// Change numbers count per account, not per shop. a gets 1, b at the other branch gets 2, and c in
// account 200000 starts again at 1. The refund request then takes 3 for the refund and 4 for the
// order, so the account counter ends at 4.
TEST_F(SimState, OneIncreasingCounterPerAccount) {
  std::string a = Order(), b = Order("100000_0002"), c = Order("200000_0001");
  EXPECT_EQ(Change(a), 1);
  EXPECT_EQ(Change(b), 2);  // another branch, same account
  EXPECT_EQ(Change(c), 1);  // another account counts on its own
  ASSERT_TRUE(S.ApplyEvent(a, "refund_request", json::object()).ok);
  EXPECT_EQ(S.FindRefund(a)->change, 3);  // refunds share the counter
  EXPECT_EQ(Change(a), 4);
  EXPECT_EQ(S.FindOrder(a)->data["change_value"], 4);
  EXPECT_EQ(S.FindAccount("100000")->change, 4);
}

TEST_F(SimState, PullReturnsChangesAfterTheCursorOfThatShop) {
  std::vector<std::string> ids;
  // Even i go to platform 1 and odd i to platform 2, 60 each. They take change numbers 1 to 120
  // and the other shop's order takes 121. Confirming ids[0] then moves it to 122, the newest.
  for (int i = 0; i < 120; ++i) ids.push_back(Order("100000_0001", i % 2 ? 2 : 1));
  Order("100000_0002");  // same account, other shop
  ASSERT_TRUE(S.Confirm(*S.FindOrder(ids[0])).ok);

  int64_t next = -1;
  // Type "0" selects every platform. A page stops at 100, so it holds ids[1] to ids[100], and next
  // becomes the change number of the last order returned.
  json page = S.PullOrders("100000_0001", "0", 0, 100, next);
  ASSERT_EQ(page.size(), 100u);
  EXPECT_EQ(page[0]["orderId"], ids[1]);  // ids[0] changed last
  EXPECT_EQ(next, page[99]["change_value"]);
  // From that cursor the rest are ids[101] to ids[119] and then ids[0], 20 in all, with ids[0]
  // last and now confirmed.
  json rest = S.PullOrders("100000_0001", "0", next, 100, next);
  ASSERT_EQ(rest.size(), 20u);
  EXPECT_EQ(rest.back()["orderId"], ids[0]);
  EXPECT_EQ(rest.back()["status"], 4);
  int64_t end = next;
  // Past the end the page is empty and the cursor stays where it was.
  EXPECT_EQ(S.PullOrders("100000_0001", "0", end, 100, next).size(), 0u);
  EXPECT_EQ(next, end);

  // Type "2" keeps only platform 2, 60 orders. An empty type also selects everything, and each
  // shop sees only its own orders.
  json eleme = S.PullOrders("100000_0001", "2", 0, 1000, next);
  EXPECT_EQ(eleme.size(), 60u);
  for (const auto& o : eleme) EXPECT_EQ(o["takeaway_type"], "2");
  EXPECT_EQ(S.PullOrders("100000_0001", "", 0, 1000, next).size(), 120u);
  EXPECT_EQ(S.PullOrders("100000_0002", "0", 0, 1000, next).size(), 1u);
  EXPECT_EQ(S.PullOrders("100000_0009", "0", 0, 1000, next).size(), 0u);
}

TEST_F(SimState, DecisionTransitions) {
  // Confirm leads to status 4, Delivering to 6, Served to 8 and Cancel to 9. An operation on an
  // order already in its target status succeeds without a new change number, and a refused one
  // leaves both status and number alone. Completed counts as a change on 8, moves 6 to 8 and also
  // succeeds on a cancelled order.
  enum Op { Confirm, Cancel, Delivering, Served, Completed };
  struct Case {
    int from;
    Op op;
    bool ok;
    int to;
    std::string msg;
    bool changed;
  };
  const std::vector<Case> cases = {
      {2, Confirm, true, 4, "", true},
      {1, Confirm, true, 4, "", true},
      {4, Confirm, true, 4, "", false},
      {9, Confirm, false, 9, "订单已取消，不能接单", false},
      {8, Confirm, false, 8, "订单已配送或已完成，不能接单", false},
      {2, Cancel, true, 9, "", true},
      {6, Cancel, true, 9, "", true},
      {9, Cancel, true, 9, "", false},
      {8, Cancel, false, 8, "订单已完成，不能取消", false},
      {4, Delivering, true, 6, "", true},
      {6, Delivering, true, 6, "", false},
      {2, Delivering, false, 2, "订单未接单，不能配送", false},
      {9, Delivering, false, 9, "订单已取消，不能配送", false},
      {8, Delivering, false, 8, "订单已完成，不能配送", false},
      {4, Served, true, 8, "", true},
      {6, Served, true, 8, "", true},
      {8, Served, true, 8, "", false},
      {2, Served, false, 2, "订单未接单，不能送达", false},
      {9, Served, false, 9, "订单已取消，不能送达", false},
      {8, Completed, true, 8, "", true},
      {6, Completed, true, 8, "", true},
      {9, Completed, true, 9, "", true},
      {2, Completed, false, 2, "订单未接单，不能完成", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("from " + std::to_string(c.from) + " op " + std::to_string(c.op));
    // Each row gets a fresh order in its starting status, so rows cannot affect each other.
    std::string id = Order("100000_0001", 1, c.from);
    TSimOrder& o = *S.FindOrder(id);
    int64_t before = o.change;
    TSimResult r;
    switch (c.op) {
      case Confirm:
        r = S.Confirm(o);
        break;
      case Cancel:
        r = S.Cancel(o, "不想要了", "1");
        break;
      case Delivering:
        r = S.Delivering(o, "李师傅", "13900000000");
        break;
      case Served:
        r = S.Served(o);
        break;
      case Completed:
        r = S.Completed(o);
        break;
    }
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.msg, c.msg);
    EXPECT_EQ(Status(id), c.to);
    // "changed" means the order took a new number from the account counter.
    EXPECT_EQ(o.change != before, c.changed);
  }
  // Completing twice changes nothing the second time.
  std::string id = Order("100000_0001", 1, 8);
  ASSERT_TRUE(S.Completed(*S.FindOrder(id)).ok);
  EXPECT_EQ(S.FindOrder(id)->data["isCompleted"], 1);
  int64_t c = Change(id);
  ASSERT_TRUE(S.Completed(*S.FindOrder(id)).ok);
  EXPECT_EQ(Change(id), c);
  // A cancellation makes the order a refund order.
  std::string x = Order();
  ASSERT_TRUE(S.Cancel(*S.FindOrder(x), "原因", "1").ok);
  EXPECT_EQ(S.FindOrder(x)->data["order_type"], "2");
  EXPECT_EQ(S.FindOrder(x)->data["back_memo"], "原因");
}

TEST_F(SimState, RefundRequestsAgreeRejectAndWithdraw) {
  // Four orders, one per outcome: a full refund agreed, a partial refund agreed, a refund rejected
  // and a request withdrawn.
  std::string full = Order(), part = Order(), rej = Order(), gone = Order();
  ASSERT_TRUE(S.ApplyEvent(full, "refund_request", json{{"reason", "洒了"}}).ok);
  json partLines = S.FindOrder(part)->data["posOrderDetailList"];
  std::string code = partLines[0]["app_food_code"];
  // A partial request names lines by app_food_code and quantity; one unit of one line makes a
  // refund with a single detail line.
  ASSERT_TRUE(
      S.ApplyEvent(part, "refund_request",
                   json{{"full", false}, {"lines", json::array({json{{"app_food_code", code}, {"quantity", 1}}})}})
          .ok);
  ASSERT_TRUE(S.ApplyEvent(rej, "refund_request", json::object()).ok);
  ASSERT_TRUE(S.ApplyEvent(gone, "refund_request", json::object()).ok);

  // A pending request marks the order with refundType 1. A full refund has order_type "2" and the
  // order's whole total; a partial one has "3".
  EXPECT_EQ(S.FindOrder(full)->data["refundType"], 1);
  EXPECT_EQ(S.FindRefund(full)->data["order_type"], "2");
  EXPECT_EQ(S.FindRefund(full)->data["reason"], "洒了");
  EXPECT_EQ(S.FindRefund(full)->data["total"], S.FindOrder(full)->data["total"]);
  EXPECT_EQ(S.FindRefund(part)->data["order_type"], "3");
  EXPECT_EQ(S.FindRefund(part)->data["posRefundOrderDetailList"].size(), 1u);
  EXPECT_EQ(S.ApplyEvent(full, "refund_request", json::object()).msg, "订单已有退款申请");

  // Agreeing to a full refund cancels the order (status 9) and marks the refund agreed with
  // refundType 2.
  ASSERT_TRUE(S.AgreeRefund(*S.FindOrder(full)).ok);
  EXPECT_EQ(Status(full), 9);
  EXPECT_EQ(S.FindOrder(full)->data["order_type"], "2");
  EXPECT_EQ(S.FindRefund(full)->data["refundType"], 2);
  ASSERT_TRUE(S.AgreeRefund(*S.FindOrder(part)).ok);
  // An agreed partial refund leaves the order open, sets its order_type to "3" and copies the
  // refund's total into refund_price.
  EXPECT_EQ(Status(part), 2);  // a partial refund leaves the order going
  EXPECT_EQ(S.FindOrder(part)->data["order_type"], "3");
  EXPECT_EQ(S.FindOrder(part)->data["refund_price"], S.FindRefund(part)->data["total"]);
  // Rejection sets refundType 3 on both the order and the refund; a withdrawal sets 4 on the
  // refund.
  ASSERT_TRUE(S.RejectRefund(*S.FindOrder(rej)).ok);
  EXPECT_EQ(S.FindOrder(rej)->data["refundType"], 3);
  EXPECT_EQ(S.FindRefund(rej)->data["refundType"], 3);
  ASSERT_TRUE(S.ApplyEvent(gone, "refund_cancel", json::object()).ok);
  EXPECT_EQ(S.FindRefund(gone)->data["refundType"], 4);

  // Once a request is settled there is nothing pending to agree to or reject, and a cancelled
  // order cannot ask for another refund.
  EXPECT_EQ(S.AgreeRefund(*S.FindOrder(rej)).msg, "该订单没有待处理的退款申请");
  EXPECT_EQ(S.RejectRefund(*S.FindOrder(full)).msg, "该订单没有待处理的退款申请");
  EXPECT_EQ(S.ApplyEvent(full, "refund_request", json::object()).msg, "订单已取消，不能申请退款");

  int64_t next = 0;
  // All four refunds come back, and the cursor ends at the last one's change number.
  json refunds = S.PullRefunds("100000_0001", "0", 0, 100, next);
  EXPECT_EQ(refunds.size(), 4u);
  EXPECT_EQ(next, refunds.back()["change_value"].get<int64_t>());
  std::set<std::string> keys;
  for (auto it = refunds[0].begin(); it != refunds[0].end(); ++it) keys.insert(it.key());
  // A refund carries exactly these keys and no others.
  EXPECT_EQ(keys, (std::set<std::string>{"wmid", "takeaway_type", "ePoiId", "order_type", "orderId", "total",
                                         "refundType", "reason", "original_id", "change_value", "ctime", "utime",
                                         "posRefundOrderDetailList"}));
}

TEST_F(SimState, OrdersCarryExactlyTheServiceKeys) {
  json out;
  // The caller's caution and line items are kept; every other field is generated.
  ASSERT_TRUE(S.CreateOrder(json{{"ePoiId", "100000_0001"},
                                 {"takeaway_type", "2"},
                                 {"caution", "多加辣"},
                                 {"lines", json::array({json{{"food_name", "米饭"}, {"price", 2}, {"quantity", 3}}})}},
                            out)
                  .ok);
  std::vector<std::string> keys;
  // The order JSON keeps insertion order, so this compares both the set of keys and their
  // sequence.
  for (auto it = out.begin(); it != out.end(); ++it) keys.push_back(it.key());
  const std::vector<std::string> expected = {"wmid",
                                             "takeaway_type",
                                             "ePoiId",
                                             "orderId",
                                             "orderIdView",
                                             "order_type",
                                             "daySeq",
                                             "payType",
                                             "status",
                                             "original_id",
                                             "refundType",
                                             "back_memo",
                                             "isCompleted",
                                             "dinnersNumber",
                                             "caution",
                                             "orderSendTime",
                                             "orderConfirmTime",
                                             "orderCancelTime",
                                             "orderCompletedTime",
                                             "originalPrice",
                                             "total",
                                             "real_total_price",
                                             "refund_price",
                                             "shippingFee",
                                             "shipperPhone",
                                             "poiName",
                                             "poiPhone",
                                             "poiAddress",
                                             "isFavorites",
                                             "isPoiFirstOrder",
                                             "cityId",
                                             "latitude",
                                             "longitude",
                                             "recipientName",
                                             "recipientPhone",
                                             "recipientAddress",
                                             "isThirdShipping",
                                             "logisticsCode",
                                             "logisticsStatus",
                                             "deliveryTime",
                                             "logisticsConfirmTime",
                                             "logisticsFetchTime",
                                             "logisticsSendTime",
                                             "logisticsCompletedTime",
                                             "logisticsId",
                                             "logisticsName",
                                             "logisticsDispatcherName",
                                             "logisticsDispatcherMobile",
                                             "hasInvoiced",
                                             "invoiceTitle",
                                             "change_value",
                                             "ctime",
                                             "utime",
                                             "posOrderDetailList"};
  EXPECT_EQ(keys, expected);
  std::vector<std::string> lineKeys;
  const json& line = out["posOrderDetailList"][0];
  for (auto it = line.begin(); it != line.end(); ++it) lineKeys.push_back(it.key());
  EXPECT_EQ(lineKeys, (std::vector<std::string>{"orderId", "order_sort", "app_food_code", "food_name", "sku_id",
                                                "quantity", "price", "unit", "food_discount", "spec", "food_property",
                                                "box_num", "box_price", "cart_id", "cart_type", "cart_name"}));
  EXPECT_EQ(out["caution"], "多加辣");
  EXPECT_EQ(line["food_name"], "米饭");
  EXPECT_EQ(line["quantity"], 3);
  EXPECT_EQ(out["takeaway_type"], "2");
  EXPECT_TRUE(out["orderSendTime"].is_number_integer());
  EXPECT_GT(out["ctime"].get<int64_t>(), 1500000000);
  // The total is the line amount 2 × 3 = 6, plus 1, plus the generated shipping fee.
  EXPECT_DOUBLE_EQ(out["total"].get<double>(), 2 * 3 + 1 + out["shippingFee"].get<double>());
  // Generated content is realistic: an 11-digit mobile number and a Chinese address.
  std::string phone = out["recipientPhone"];
  EXPECT_EQ(phone.size(), 11u);
  EXPECT_EQ(phone[0], '1');
  EXPECT_NE(out["recipientAddress"].get<std::string>().find("号"), std::string::npos);
}

TEST_F(SimState, CreateOrderRefusals) {
  json out;
  // Without takeaway_type the platform is 1, and the message names it.
  EXPECT_EQ(S.CreateOrder(json{{"ePoiId", "100000_0009"}}, out).msg, "门店不存在：100000_0009（平台1）");
  // Branch 0002 exists only on platform 1, so platform 2 finds no shop.
  EXPECT_FALSE(S.CreateOrder(json{{"ePoiId", "100000_0002"}, {"takeaway_type", "2"}}, out).ok);
  ASSERT_TRUE(S.CreateOrder(json{{"ePoiId", "100000_0001"}, {"orderId", "555"}}, out).ok);
  // A caller may choose the orderId, but only once.
  EXPECT_EQ(S.CreateOrder(json{{"ePoiId", "100000_0001"}, {"orderId", "555"}}, out).msg, "订单号已存在：555");
  EXPECT_FALSE(S.CreateOrder(json::array(), out).ok);
  // Keys owned by the sim cannot be overridden.
  ASSERT_TRUE(S.CreateOrder(json{{"ePoiId", "100000_0001"}, {"change_value", 999}, {"wmid", "x"}}, out).ok);
  EXPECT_NE(out["change_value"], 999);
  EXPECT_EQ(out["wmid"], "100000");
  // The set event likewise refuses owned fields and fields the order lacks, but it accepts
  // ordinary ones such as caution.
  EXPECT_EQ(S.ApplyEvent("555", "set", json{{"fields", json{{"change_value", 1}}}}).msg, "不能修改字段：change_value");
  EXPECT_EQ(S.ApplyEvent("555", "set", json{{"fields", json{{"nosuch", 1}}}}).msg, "未知字段：nosuch");
  EXPECT_TRUE(S.ApplyEvent("555", "set", json{{"fields", json{{"caution", "改"}}}}).ok);
  EXPECT_EQ(S.ApplyEvent("555", "fly", json::object()).msg, "未知的事件：fly");
  EXPECT_EQ(S.ApplyEvent("404", "cancel", json::object()).msg, "订单不存在：404");
}

TEST_F(SimState, RiderEventsMoveTheDelivery) {
  // A confirmed order (status 4) runs through the rider events. Acceptance sets logisticsStatus
  // "10" and the rider's name, pickup moves the order to 6, delivery sets logisticsStatus "40",
  // and complete brings status 8.
  std::string id = Order("100000_0001", 1, 4);
  ASSERT_TRUE(S.ApplyEvent(id, "rider_accept", json{{"name", "赵师傅"}, {"phone", "13700000000"}}).ok);
  EXPECT_EQ(S.FindOrder(id)->data["logisticsStatus"], "10");
  EXPECT_EQ(S.FindOrder(id)->data["logisticsDispatcherName"], "赵师傅");
  ASSERT_TRUE(S.ApplyEvent(id, "rider_pickup", json::object()).ok);
  EXPECT_EQ(Status(id), 6);
  ASSERT_TRUE(S.ApplyEvent(id, "rider_delivered", json::object()).ok);
  EXPECT_EQ(S.FindOrder(id)->data["logisticsStatus"], "40");
  ASSERT_TRUE(S.ApplyEvent(id, "complete", json::object()).ok);
  EXPECT_EQ(Status(id), 8);
  EXPECT_EQ(S.FindOrder(id)->data["isCompleted"], 0);  // the shop still has to complete it
}

TEST_F(SimState, StateSurvivesASaveAndLoad) {
  std::string a = Order(), b = Order("100000_0001", 2);
  ASSERT_TRUE(S.ApplyEvent(a, "refund_request", json::object()).ok);
  // Aggregate initialisation is positional, so the declared field order of TSimDish decides where
  // each value lands. The checks below read back eDishCode, platId, pictureId and mappingSent.
  TSimDish dish{"d1", "鱼香肉丝", "E1", "s1", 26, "01", "份", 2, "pic9", true};
  S.DishesOf("100000_0001").push_back(dish);
  json doc = S.ToJson();

  TSimState t(1);
  std::string erro;
  ASSERT_TRUE(t.FromJson(doc, erro)) << erro;
  EXPECT_EQ(t.OrderCount(), 2u);
  // Orders and refunds come back with identical JSON, and dishes with every field checked.
  EXPECT_EQ(t.FindOrder(b)->data, S.FindOrder(b)->data);
  EXPECT_EQ(t.FindRefund(a)->data, S.FindRefund(a)->data);
  ASSERT_EQ(t.DishesOf("100000_0001").size(), 1u);
  const TSimDish& back = t.DishesOf("100000_0001")[0];
  EXPECT_EQ(back.platId, 2);
  EXPECT_EQ(back.pictureId, "pic9");
  EXPECT_TRUE(back.mappingSent);
  EXPECT_EQ(back.eDishCode, "E1");
  int64_t next = 0;
  EXPECT_EQ(t.PullOrders("100000_0001", "0", 0, 100, next).size(), 2u);
  // Numbering goes on where it stopped.
  ASSERT_TRUE(t.Confirm(*t.FindOrder(b)).ok);
  // b's next change number is one past S's account counter, so the counter was carried over by the
  // save and load.
  EXPECT_EQ(t.FindOrder(b)->change, S.FindAccount("100000")->change + 1);
  json out;
  ASSERT_TRUE(t.CreateOrder(json{{"ePoiId", "100000_0001"}}, out).ok);
  // New order ids do not collide with the loaded ones.
  EXPECT_NE(out["orderId"], a);
  EXPECT_NE(out["orderId"], b);

  EXPECT_FALSE(t.FromJson(json::array(), erro));
  // rfind at position 0 is a starts-with test: the error must begin with this prefix.
  EXPECT_EQ(erro.rfind("读取状态失败：", 0), 0u);
}

TEST(SimFaults, SharesAreValidatedAndDrawnFromTheSeed) {
  TSimFaults f;
  std::string erro;
  struct Bad {
    json cfg;
    std::string msg;
  };
  // Shares must be numbers from 0 to 1, and a numeric string is refused too. slow_ms must be an
  // integer from 0 to 600000, and the whole configuration must be an object.
  const std::vector<Bad> bad = {
      {json{{"http_error", 1.5}}, "http_error 必须是0到1之间的数"},
      {json{{"cut", "0.1"}}, "cut 必须是0到1之间的数"},
      {json{{"slow_ms", -1}}, "slow_ms 必须是0到600000之间的整数"},
      {json::array(), "故障配置必须是JSON对象"},
  };
  for (const auto& b : bad) {
    EXPECT_FALSE(f.Set(b.cfg, erro));
    EXPECT_EQ(erro, b.msg);
  }
  // After only refused settings nothing is active, and a draw gives None.
  EXPECT_FALSE(f.Active());
  EXPECT_EQ(f.Draw(true).Kind, TSimFault::None);

  ASSERT_TRUE(f.Set(json{{"repeat", 1.0}}, erro));
  // Repeat is drawn only when the argument is true, meaning the request is a pull.
  EXPECT_EQ(f.Draw(true).Kind, TSimFault::Repeat);
  EXPECT_EQ(f.Draw(false).Kind, TSimFault::None);  // repeats only for pulls
  ASSERT_TRUE(f.Set(json{{"http_error", 1.0}, {"cut", 1.0}, {"slow", 1.0}, {"slow_ms", 5}}, erro));
  // With several shares at 1.0 the draw gives HttpError, and it still carries the configured slow
  // delay.
  TSimFaultDraw d = f.Draw(false);
  EXPECT_EQ(d.Kind, TSimFault::HttpError);
  EXPECT_EQ(d.SlowMs, 5);

  // Builds 200 draws from a given seed, with three faults at 0.2 each.
  auto sequence = [&](uint64_t seed) {
    TSimFaults g;
    std::string e;
    g.Set(json{{"http_error", 0.2}, {"not_json", 0.2}, {"cut", 0.2}, {"seed", seed}}, e);
    std::vector<int> kinds;
    for (int i = 0; i < 200; ++i) kinds.push_back(static_cast<int>(g.Draw(false).Kind));
    return kinds;
  };
  std::vector<int> s1 = sequence(9), s2 = sequence(9), s3 = sequence(10);
  // The same seed repeats the sequence exactly, and another seed gives a different one.
  EXPECT_EQ(s1, s2);
  EXPECT_NE(s1, s3);
  std::set<int> seen(s1.begin(), s1.end());
  // The kinds are compared as enum values cast to int, so this check depends on the order of
  // TSimFault's members.
  EXPECT_EQ(seen, (std::set<int>{0, 1, 2, 4}));  // none, http_error, not_json, cut
}

TEST(SimHelpers, Base64AndMd5) {
  struct Case {
    std::string plain, b64;
  };
  // The cases cover padding for one and two leftover bytes and multibyte UTF-8 passing through;
  // the bytes FB FF exercise '+' and '/'.
  const std::vector<Case> cases = {{"", ""},
                                   {"f", "Zg=="},
                                   {"fo", "Zm8="},
                                   {"foo", "Zm9v"},
                                   {"{\"a\":\"张\"}", "eyJhIjoi5bygIn0="},
                                   {"\xFB\xFF", "+/8="}};
  for (const auto& c : cases) {
    EXPECT_EQ(SimBase64Encode(c.plain), c.b64);
    std::string back;
    EXPECT_TRUE(SimBase64Decode(c.b64, back));
    EXPECT_EQ(back, c.plain);
  }
  std::string out;
  // Refused inputs: padding of the wrong length, data after padding, '=' in the middle, a blank,
  // and a character outside the alphabet.
  for (std::string bad : {"Zg=", "Zg==Zg==", "Z=g=", "Zm 9", "Zm9v!A=="})
    EXPECT_FALSE(SimBase64Decode(bad, out)) << bad;
  // The standard digests of the empty string and "abc", in lowercase hex.
  EXPECT_EQ(SimMd5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(SimMd5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
}  // namespace nv::sim
