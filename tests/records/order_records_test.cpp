/*
 * Checks the order and refund records from three sides: reading service answers into order and
 * refund lists with their detail lines, writing each record as the flat JSON the store takes, and
 * filling records from store rows. Reading runs from TSDKRespondHelper::JSONToRespond, which holds
 * the answer's oResult, into JSONToOrderList or JSONToRefundOrderList. Most checks go back out
 * through the GetJSON writers, so one expected text checks both the key mapping and the default.
 * Defaults that depend on the clock are pinned by a TFixedClock set to kNow.
 */
#include "records/order_records.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/date_time.h"
#include "foundation/text.h"
#include "tests/records/test_util.h"

namespace nv {
namespace {

using test::I;
using test::Member;
using test::Null;
using test::OneRow;
using test::Parse;
using test::R;
using test::S;

// The fixed clock time. An absent orderSendTime and null create_date or modify_date columns must
// equal it.
const TDateTime kNow = EncodeDateTime(2024, 5, 6, 7, 8, 9);
// kNow as the flat JSON writes it, quotes included, to compare with the dump of a member.
const char* const kNowText = "\"2024-05-06 07:08:09\"";

// One service key with one value, and what the record's field then holds, as the JSON text the
// record's flat JSON carries for it.
struct TKeyCase {
  // The key put into the service answer.
  std::string key;
  std::string value;  // JSON text of the value; empty = the key is left out
  // The member name in the flat JSON. It may differ from the key: caution lands in remark, for
  // example.
  std::string field;
  // The dump of that member: a quoted text for string fields, a bare number for numeric fields.
  std::string expected;
};

// Builds the answer element for a case: {"key":value}, or {} when the value is empty. aExtra is
// appended after a comma when given. For example, key wmid with value "1" gives {"wmid":"1"}.
std::string Obj(const TKeyCase& c, const std::string& aExtra = "") {
  std::string body = c.value.empty() ? "" : "\"" + c.key + "\":" + c.value;
  if (!aExtra.empty()) body += (body.empty() ? "" : ",") + aExtra;
  return "{" + body + "}";
}

// Several flat names are fed only by a different service key: caution feeds remark, back_memo
// feeds refundMemo and change_value feeds last_change. Sending the flat name itself leaves the
// field empty or 0. branch_no is what follows the first underscore of ePoiId: abc_0001 gives 0001,
// a_b_c gives b_c, a value with no underscore is kept whole, and a trailing underscore gives
// empty. softId is always "0", and payType defaults to 1.
std::vector<TKeyCase> OrderKeyCases() {
  std::vector<TKeyCase> cases = {
      {"wmid", "\"100000\"", "wmid", "\"100000\""},
      {"wmid", "null", "wmid", "\"\""},
      {"wmid", "\"NULL\"", "wmid", "\"\""},
      {"wmid", "", "wmid", "\"\""},
      {"takeaway_type", "\"1\"", "platId", "\"1\""},
      {"takeaway_type", "1", "platId", "\"1\""},
      {"takeaway_type", "", "platId", "\"2\""},
      {"takeaway_type", "null", "platId", "\"2\""},
      {"takeaway_type", "\"\"", "platId", "\"2\""},
      {"softId", "\"9\"", "softId", "\"0\""},
      {"softId", "", "softId", "\"0\""},
      {"ePoiId", "\"abc_0001\"", "branch_no", "\"0001\""},
      {"ePoiId", "\"a_b_c\"", "branch_no", "\"b_c\""},
      {"ePoiId", "\"0001\"", "branch_no", "\"0001\""},
      {"ePoiId", "\"100000_\"", "branch_no", "\"\""},
      {"ePoiId", "", "branch_no", "\"\""},
      {"soft_order_no", "\"X1\"", "soft_order_no", "\"\""},
      {"caution", "\"少放辣\"", "remark", "\"少放辣\""},
      {"remark", "\"x\"", "remark", "\"\""},
      {"back_memo", "\"不想要了\"", "refundMemo", "\"不想要了\""},
      {"refundMemo", "\"x\"", "refundMemo", "\"\""},
      {"payType", "2", "payType", "2"},
      {"payType", "", "payType", "1"},
      {"payType", "null", "payType", "1"},
      {"payType", "\"x\"", "payType", "1"},
      {"payType", "2.5", "payType", "1"},
      {"status", "", "status", "0"},
      {"status", "\"abc\"", "status", "0"},
      {"status", "\"8\"", "status", "8"},
      {"daySeq", "2.5", "daySeq", "0"},
      {"change_value", "123", "last_change", "123"},
      {"last_change", "123", "last_change", "0"},
      {"refund_price", "3.5", "refund_amt", "3.5"},
      {"real_total_price", "20.25", "real_total_amt", "20.25"},
      {"total", "\"12.5\"", "total", "12.5"},
      {"total", "\"abc\"", "total", "0"},
      {"orderSendTime", "", "orderSendTime", kNowText},
      {"orderSendTime", "0", "orderSendTime", kNowText},
      {"orderSendTime", "\"abc\"", "orderSendTime", kNowText},
      {"deliveryTime", "0", "deliveryTime", "\"\""},
      {"deliveryTime", "", "deliveryTime", "\"\""},
      {"ctime", "1476705059", "create_date", "\"2016-10-17 19:50:59\""},
      {"ctime", "", "create_date", "\"1970-01-01 08:00:00\""},
      {"ctime", "\"abc\"", "create_date", "\"1970-01-01 08:00:00\""},
      {"ctime", "-1", "create_date", "\"1970-01-01 07:59:59\""},
      {"utime", "1476705659", "modify_date", "\"2016-10-17 20:00:59\""},
      {"utime", "", "modify_date", "\"1970-01-01 08:00:00\""},
  };
  // Plain text keys keep any value as text, so the number 7 becomes "7", and an absent key gives
  // empty text.
  for (const char* k :
       {"order_type", "orderId", "orderIdView", "cityId", "invoiceTitle", "logisticsCode", "logisticsStatus",
        "logisticsName", "logisticsDispatcherName", "logisticsDispatcherMobile", "poiName", "poiPhone", "poiAddress",
        "recipientName", "recipientPhone", "recipientAddress", "shipperPhone", "original_id"}) {
    cases.push_back({k, std::string("\"v-") + k + "\"", k, std::string("\"v-") + k + "\""});
    cases.push_back({k, "", k, "\"\""});
    cases.push_back({k, "7", k, "\"7\""});
  }
  // Integer keys take a number or a quoted number alike.
  for (const char* k : {"daySeq", "hasInvoiced", "isFavorites", "isPoiFirstOrder", "isThirdShipping", "logisticsId",
                        "status", "dinnersNumber", "refundType", "isCompleted", "payType"}) {
    cases.push_back({k, "7", k, "7"});
    cases.push_back({k, "\"7\"", k, "7"});
  }
  // Absent integers read 0. payType is not in this list, because its absent default is 1.
  for (const char* k : {"daySeq", "hasInvoiced", "isFavorites", "isPoiFirstOrder", "isThirdShipping", "logisticsId",
                        "dinnersNumber", "refundType", "isCompleted", "last_change"}) {
    cases.push_back({k, "", k, "0"});
  }
  for (const char* k : {"latitude", "longitude", "originalPrice", "shippingFee", "total"}) {
    cases.push_back({k, "12.5", k, "12.5"});
    cases.push_back({k, "", k, "0"});
  }
  for (const char* k :
       {"deliveryTime", "logisticsCompletedTime", "logisticsConfirmTime", "logisticsFetchTime", "logisticsSendTime",
        "orderCompletedTime", "orderConfirmTime", "orderCancelTime", "orderSendTime"}) {
    cases.push_back({k, "1476705059", k, "\"2016-10-17 19:50:59\""});
  }
  // orderSendTime is left out here, since an absent send time becomes kNow rather than empty.
  for (const char* k : {"deliveryTime", "logisticsCompletedTime", "logisticsConfirmTime", "logisticsFetchTime",
                        "logisticsSendTime", "orderCompletedTime", "orderConfirmTime", "orderCancelTime"}) {
    cases.push_back({k, "", k, "\"\""});
  }
  return cases;
}

// Each case is one order with no posOrderDetailList, so its line list stays empty. The "2"
// expected for an absent, null or empty takeaway_type matches the first argument passed here; the
// line tests pass 1 and get "1".
TEST(OrderJSON, EveryOrderKeyAndDefault) {
  test::TFixedClock clock(kNow);
  for (const auto& c : OrderKeyCases()) {
    SCOPED_TRACE(c.key + "=" + c.value);
    TOrderList list;
    ASSERT_TRUE(TOrderHelper::JSONToOrderList(2, Parse("[" + Obj(c) + "]"), list));
    ASSERT_EQ(list.size(), 1u);
    // Going out through GetJSON checks the field's name and its written form together.
    EXPECT_EQ(Member(TOrderHelper::GetJSON(*list[0]), c.field).dump(), c.expected);
    EXPECT_TRUE(list[0]->detaillist.empty());
  }
}

// Line keys map differently from order keys: app_food_code feeds item_no, food_name feeds
// item_name, price feeds item_price, and quantity feeds item_qty. item_qty is kept as text, so
// "1.5" survives. A line's own wmid is ignored in favour of the order's "100000", and a line's
// last_change reads 0.
std::vector<TKeyCase> LineKeyCases(bool aRefund) {
  std::vector<TKeyCase> cases = {
      {"orderId", "\"L1\"", "orderId", "\"L1\""},
      {"order_sort", "4", "order_sort", "4"},
      {"order_sort", "", "order_sort", "1"},
      {"order_sort", "\"x\"", "order_sort", "1"},
      {"app_food_code", "\"I01\"", "item_no", "\"I01\""},
      {"item_no", "\"X\"", "item_no", "\"\""},
      {"food_name", "\"宫保鸡丁\"", "item_name", "\"宫保鸡丁\""},
      {"box_num", "2", "box_num", "2"},
      {"box_num", "", "box_num", "0"},
      {"box_price", "1.5", "box_price", "1.5"},
      {"box_price", "", "box_price", "0"},
      {"sku_id", "\"S9\"", "sku_id", "\"S9\""},
      {"quantity", "2", "item_qty", "\"2\""},
      {"quantity", "\"1.5\"", "item_qty", "\"1.5\""},
      {"price", "12.8", "item_price", "12.8"},
      {"price", "\"abc\"", "item_price", "0"},
      {"unit", "\"份\"", "item_unit", "\"份\""},
      {"spec", "\"大份\"", "item_spec", "\"大份\""},
      {"last_change", "5", "last_change", "0"},
      {"wmid", "\"other\"", "wmid", "\"100000\""},
  };
  // Refund lines do not take food_property.
  if (aRefund) {
    cases.push_back({"food_property", "\"微辣\"", "item_prop", "\"\""});
  } else {
    // Order lines read food_discount with a default of 1 and no upper clamp (2 stays 2), read the
    // cart fields, and ignore org_price and item_barcode.
    const std::vector<TKeyCase> orderOnly = {
        {"food_discount", "1", "item_discount", "1"},
        {"food_discount", "0.8", "item_discount", "0.8"},
        {"food_discount", "2", "item_discount", "2"},
        {"food_discount", "", "item_discount", "1"},
        {"food_property", "\"微辣\"", "item_prop", "\"微辣\""},
        {"cart_id", "3", "cart_id", "3"},
        {"cart_id", "", "cart_id", "0"},
        {"cart_type", "\"1\"", "cart_type", "\"1\""},
        {"cart_name", "\"1号口袋\"", "cart_name", "\"1号口袋\""},
        {"org_price", "5", "org_price", "0"},
        {"item_barcode", "\"690\"", "item_barcode", "\"\""},
    };
    cases.insert(cases.end(), orderOnly.begin(), orderOnly.end());
  }
  return cases;
}

// Each case is wrapped in an order with wmid 100000, so the wmid case can show the line takes it
// from the order.
TEST(OrderJSON, EveryLineKeyAndDefault) {
  for (const auto& c : LineKeyCases(false)) {
    SCOPED_TRACE(c.key + "=" + c.value);
    TOrderList list;
    const std::string order = "{\"wmid\":\"100000\",\"posOrderDetailList\":[" + Obj(c) + "]}";
    ASSERT_TRUE(TOrderHelper::JSONToOrderList(1, Parse("[" + order + "]"), list));
    ASSERT_EQ(list.at(0)->detaillist.size(), 1u);
    EXPECT_EQ(Member(TOrderDetailHelper::GetJSON(*list[0]->detaillist[0]), c.field).dump(), c.expected);
  }
}

// Refunds read reason into refundMemo and ignore back_memo, the opposite of orders. refundType
// refuses "0.8" and reads 0.
std::vector<TKeyCase> RefundKeyCases() {
  return {
      {"wmid", "\"100000\"", "wmid", "\"100000\""},
      {"takeaway_type", "\"1\"", "platId", "\"1\""},
      {"takeaway_type", "", "platId", "\"2\""},
      {"softId", "\"5\"", "softId", "\"0\""},
      {"ePoiId", "\"abc_0001\"", "branch_no", "\"0001\""},
      {"ePoiId", "\"a_b_c\"", "branch_no", "\"b_c\""},
      {"ePoiId", "\"0001\"", "branch_no", "\"0001\""},
      {"order_type", "\"2\"", "order_type", "\"2\""},
      {"order_type", "", "order_type", "\"\""},
      {"orderId", "\"R1\"", "orderId", "\"R1\""},
      {"total", "12.5", "total", "12.5"},
      {"total", "", "total", "0"},
      {"total", "\"x\"", "total", "0"},
      {"refundType", "2", "refundType", "2"},
      {"refundType", "", "refundType", "0"},
      {"refundType", "\"0.8\"", "refundType", "0"},
      {"reason", "\"缺货\"", "refundMemo", "\"缺货\""},
      {"back_memo", "\"x\"", "refundMemo", "\"\""},
      {"original_id", "\"O1\"", "original_id", "\"O1\""},
      {"change_value", "9", "last_change", "9"},
      {"change_value", "", "last_change", "0"},
      {"ctime", "1476705059", "create_date", "\"2016-10-17 19:50:59\""},
      {"ctime", "", "create_date", "\"1970-01-01 08:00:00\""},
      {"utime", "1476705059", "modify_date", "\"2016-10-17 19:50:59\""},
      {"utime", "", "modify_date", "\"1970-01-01 08:00:00\""},
  };
}

TEST(RefundOrderJSON, EveryRefundKeyAndDefault) {
  for (const auto& c : RefundKeyCases()) {
    SCOPED_TRACE(c.key + "=" + c.value);
    TRefundOrderList list;
    ASSERT_TRUE(TRefundOrderHelper::JSONToRefundOrderList(2, Parse("[" + Obj(c) + "]"), list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(Member(TRefundOrderHelper::GetJSON(*list[0]), c.field).dump(), c.expected);
    EXPECT_TRUE(list[0]->detaillist.empty());
  }
}

TEST(RefundOrderJSON, EveryLineKeyAndDefault) {
  for (const auto& c : LineKeyCases(true)) {
    SCOPED_TRACE(c.key + "=" + c.value);
    TRefundOrderList list;
    const std::string order = "{\"wmid\":\"100000\",\"posRefundOrderDetailList\":[" + Obj(c) + "]}";
    ASSERT_TRUE(TRefundOrderHelper::JSONToRefundOrderList(1, Parse("[" + order + "]"), list));
    ASSERT_EQ(list.at(0)->detaillist.size(), 1u);
    EXPECT_EQ(Member(TRefundOrderDetailHelper::GetJSON(*list[0]->detaillist[0]), c.field).dump(), c.expected);
  }
  // Order lines are not refund lines.
  TRefundOrderList list;
  // An order-detail key inside a refund is not read, so the refund has no lines.
  ASSERT_TRUE(TRefundOrderHelper::JSONToRefundOrderList(1, Parse(R"([{"posOrderDetailList":[{}]}])"), list));
  EXPECT_TRUE(list.at(0)->detaillist.empty());
}

// Lines inherit wmid, platId, softId and branch_no from their order. An order_sort of 0 or none is
// replaced by the line's 1-based position, so 0 at first place gives 1 and the third, unnumbered
// line gives 3, while 5 is kept.
TEST(OrderJSON, LinesTakeTheOrdersKeysAndNumberTheUnnumbered) {
  const char* answer = R"([{"wmid":"100000","ePoiId":"100000_0001","orderId":"O1","posOrderDetailList":[
      {"orderId":"O1","order_sort":0},{"orderId":"O1","order_sort":5},{"orderId":"O1"}]}])";
  TOrderList orders;
  ASSERT_TRUE(TOrderHelper::JSONToOrderList(1, Parse(answer), orders));
  const auto& lines = orders.at(0)->detaillist;
  ASSERT_EQ(lines.size(), 3u);
  const int sorts[] = {1, 5, 3};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(lines[i]->order_sort, sorts[i]);
    EXPECT_EQ(lines[i]->wmid, "100000");
    EXPECT_EQ(lines[i]->platId, "1");
    EXPECT_EQ(lines[i]->softId, "0");
    EXPECT_EQ(lines[i]->branch_no, "0001");
  }

  // platId comes from the order's takeaway_type "2" even though 1 is passed, and ePoiId a_b gives
  // branch_no b.
  const char* refunds = R"([{"wmid":"100000","takeaway_type":"2","ePoiId":"a_b","posRefundOrderDetailList":[
      {"order_sort":0},{"order_sort":5},{}]}])";
  TRefundOrderList list;
  ASSERT_TRUE(TRefundOrderHelper::JSONToRefundOrderList(1, Parse(refunds), list));
  const auto& rl = list.at(0)->detaillist;
  ASSERT_EQ(rl.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(rl[i]->order_sort, sorts[i]);
    EXPECT_EQ(rl[i]->platId, "2");
    EXPECT_EQ(rl[i]->branch_no, "b");
  }
}

// A false result keeps the orders converted before the bad element; the old content is dropped
// first. An input that is not a list gives false and an empty list, and so does a string holding
// "[]". A null detail list counts as no lines, while a detail list that is not an array, or a line
// that is not an object, fails that order.
TEST(OrderJSON, FailureKeepsTheOrdersConvertedSoFar) {
  struct Case {
    const char* json;
    bool result;
    std::vector<std::string> ids;
  } cases[] = {
      {R"([])", true, {}},
      {R"([{"orderId":"A"},{"orderId":"B"}])", true, {"A", "B"}},
      {R"([{"orderId":"A"},5,{"orderId":"C"}])", false, {"A"}},
      {R"([{"orderId":"A"},null])", false, {"A"}},
      {R"([{"orderId":"A"},"x"])", false, {"A"}},
      {R"([{"orderId":"A"},{"orderId":"B","posOrderDetailList":[{},1]}])", false, {"A"}},
      {R"([{"orderId":"A"},{"orderId":"B","posOrderDetailList":"x"}])", false, {"A"}},
      {R"([{"orderId":"A","posOrderDetailList":null}])", true, {"A"}},
      {R"({"orderId":"A"})", false, {}},
      {R"(null)", false, {}},
      {R"("[]")", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    TOrderList list;
    list.push_back(std::make_unique<TOrder>());  // whatever the list held is dropped first
    list[0]->orderId = "old";
    EXPECT_EQ(TOrderHelper::JSONToOrderList(1, Parse(c.json), list), c.result);
    std::vector<std::string> ids;
    for (const auto& o : list) ids.push_back(o->orderId);
    EXPECT_EQ(ids, c.ids);

    TRefundOrderList refunds;
    refunds.push_back(std::make_unique<TRefundOrder>());
    // The same text with the refund list key must fail and stop at the same points in the refund
    // reader.
    const std::string asRefund = ReplaceAll(c.json, "posOrderDetailList", "posRefundOrderDetailList");
    EXPECT_EQ(TRefundOrderHelper::JSONToRefundOrderList(1, Parse(asRefund), refunds), c.result);
    EXPECT_EQ(refunds.size(), c.ids.size());
  }
  TOrderList list;
  // A null input fails for both readers.
  EXPECT_FALSE(TOrderHelper::JSONToOrderList(1, nullptr, list));
  TRefundOrderList refunds;
  EXPECT_FALSE(TRefundOrderHelper::JSONToRefundOrderList(1, nullptr, refunds));
}

// With a list for them, the elements that cannot be read are set aside with what could be read of
// their key, their text and the reason, and the others are read; the same on both ways of reading
// an answer (the tape, and a document when the tape leaves the text to nlohmann).
TEST(OrderJSON, UnreadableOrdersAreSetAsideAndTheOthersRead) {
  struct Case {
    const char* bad;  // the element between orders "A" and "C"
    std::string id, plat, reason, text;
    // The last_change read from the bad element's change_value before it was set aside: 7 in the
    // first case.
    int change;
  } cases[] = {
      {R"({"orderId":"B","takeaway_type":"2","change_value":7,"posOrderDetailList":"坏"})", "B", "2",
       "posOrderDetailList不是数组", R"("posOrderDetailList":"坏")", 7},
      {R"({"orderId":"B","posOrderDetailList":[{},5]})", "B", "1", "posOrderDetailList第2行不是JSON对象", "[{},5]", 0},
      {R"(["B",1])", "", "", "不是JSON对象", R"(["B",1])", 0},
      {R"(null)", "", "", "不是JSON对象", "null", 0},
      {R"("B")", "", "", "不是JSON对象", R"("B")", 0},
  };
  for (const auto& c : cases) {
    // Each case runs twice, so both reading paths are held to the same outcome.
    for (const bool viaDocument : {false, true}) {
      SCOPED_TRACE(std::string(c.bad) + (viaDocument ? " (document)" : " (tape)"));
      // An integer beyond 64 bits is left to nlohmann: the answer is then read as a document.
      const std::string answer = std::string(R"({"bResult":true,"errMsg":"","sErrCode":"9","oResult":[)") +
                                 R"({"orderId":"A"},)" + c.bad + R"(,{"orderId":"C"}])" +
                                 (viaDocument ? R"(,"big":123456789012345678901234567890})" : "}");
      const TSDKRespond r = TSDKRespondHelper::JSONToRespond(answer);
      ASSERT_TRUE(r.bResult);
      TOrderList orders;
      TUnreadList unread;
      unread.push_back({"old", "", 0, "", ""});  // emptied first
      // With an unread list, the call returns true even though one element failed.
      EXPECT_TRUE(TOrderHelper::JSONToOrderList(1, r.oResult, orders, &unread));
      ASSERT_EQ(orders.size(), 2u);
      EXPECT_EQ(orders[0]->orderId, "A");
      EXPECT_EQ(orders[1]->orderId, "C");
      ASSERT_EQ(unread.size(), 1u);
      EXPECT_EQ(unread[0].orderId, c.id);
      EXPECT_EQ(unread[0].platId, c.plat);
      EXPECT_EQ(unread[0].last_change, c.change);
      EXPECT_EQ(unread[0].reason, c.reason);
      // The stored text need only contain c.text; it may hold more of the element.
      EXPECT_NE(unread[0].text.find(c.text), std::string::npos) << unread[0].text;

      // Refunds the same way; without a list the first bad element still ends the conversion.
      TRefundOrderList refunds;
      const TSDKRespond rr =
          TSDKRespondHelper::JSONToRespond(ReplaceAll(answer, "posOrderDetailList", "posRefundOrderDetailList"));
      // The refund read reuses the unread list and clears it first, so it again ends with one
      // entry.
      EXPECT_TRUE(TRefundOrderHelper::JSONToRefundOrderList(1, rr.oResult, refunds, &unread));
      EXPECT_EQ(refunds.size(), 2u);
      ASSERT_EQ(unread.size(), 1u);
      EXPECT_EQ(unread[0].orderId, c.id);
      // Without the list, the reader stops at the bad element and fails, keeping only "A".
      EXPECT_FALSE(TOrderHelper::JSONToOrderList(1, r.oResult, orders));
      EXPECT_EQ(orders.size(), 1u);
    }
  }
  // Not a list at all: nothing to set aside, the conversion fails.
  TOrderList orders;
  TUnreadList unread;
  EXPECT_FALSE(TOrderHelper::JSONToOrderList(1, Parse(R"({"orderId":"A"})"), orders));
  // A null input fails even with a list, and the list is left empty.
  EXPECT_FALSE(TOrderHelper::JSONToOrderList(1, nullptr, orders, &unread));
  EXPECT_TRUE(unread.empty());
}

// Texts of orders and refunds lose the control characters the platform sent (a NUL, a terminal
// sequence); tabs and line breaks read as blanks. Both ways of reading an answer agree.
TEST(OrderJSON, ControlCharactersLeaveOrderTexts) {
  const std::string order =
      R"({"orderId":"A\u0000","caution":"不要辣\t多放醋\r\n谢谢\u001b[2J","recipientName":"张\u0007三",)"
      R"("posOrderDetailList":[{"food_name":"鱼\u0000香","spec":"大\u0085份","quantity":"2\n"}]})";
  for (const char* tail : {"}", R"(,"big":123456789012345678901234567890})"}) {
    SCOPED_TRACE(tail);
    const std::string answer = R"({"bResult":true,"errMsg":"","sErrCode":"1","oResult":[)" + order + "]" + tail;
    TOrderList orders;
    ASSERT_TRUE(TOrderHelper::JSONToOrderList(1, TSDKRespondHelper::JSONToRespond(answer).oResult, orders));
    const TOrder& o = *orders.at(0);
    EXPECT_EQ(o.orderId, "A");
    // \t becomes one blank and \r\n becomes two. NUL, ESC and BEL vanish, leaving "[2J" of the
    // terminal sequence as plain text.
    EXPECT_EQ(o.remark, "不要辣 多放醋  谢谢[2J");
    EXPECT_EQ(o.recipientName, "张三");
    const TOrderDetail& d = *o.detaillist.at(0);
    EXPECT_EQ(d.item_name, "鱼香");
    // U+0085 is removed as well.
    EXPECT_EQ(d.item_spec, "大份");
    // Line texts are cleaned the same way, so the trailing line break of the quantity becomes a
    // blank.
    EXPECT_EQ(d.item_qty, "2 ");
    TRefundOrderList refunds;
    // The refund reads reason into refundMemo, so caution is renamed to check the same cleaning
    // there.
    const std::string refund =
        ReplaceAll(ReplaceAll(answer, "posOrderDetailList", "posRefundOrderDetailList"), "\"caution\"", "\"reason\"");
    ASSERT_TRUE(
        TRefundOrderHelper::JSONToRefundOrderList(1, TSDKRespondHelper::JSONToRespond(refund).oResult, refunds));
    EXPECT_EQ(refunds.at(0)->orderId, "A");
    EXPECT_EQ(refunds[0]->refundMemo, "不要辣 多放醋  谢谢[2J");
    EXPECT_EQ(refunds[0]->detaillist.at(0)->item_name, "鱼香");
  }
}

// --- Service answers ---

TEST(SDKRespond, ParsesTheFourKeys) {
  // bResult is true for true, or for the text true in any letter case with blanks around it; "yes"
  // and 1 read false. errMsg and sErrCode read null and "null" as empty, and 0 as "0". A missing
  // bResult, errMsg or sErrCode makes the answer fail with the fixed parse-error text, keeping any
  // sErrCode read. Empty or blank text fails with an empty message. An oResult of null is a value;
  // an absent oResult is none.
  struct Case {
    const char* text;
    bool bResult;
    std::string errMsg;
    std::string sErrCode;
    const char* oResult;  // dump of oResult; nullptr = none
  } cases[] = {
      {R"({"bResult":"TRUE","errMsg":null,"sErrCode":0,"oResult":[]})", true, "", "0", "[]"},
      {R"({"oResult":{"a":1},"bResult":true,"errMsg":"","sErrCode":"123"})", true, "", "123", R"({"a":1})"},
      {R"({"bResult": " True ","errMsg":"null","sErrCode":"NULL"})", true, "", "", nullptr},
      {R"({"bResult":false,"errMsg":"订单不存在","sErrCode":null,"oResult":null})", false, "订单不存在", "", "null"},
      {R"({"bResult":"yes","errMsg":"x","sErrCode":"1"})", false, "x", "1", nullptr},
      {R"({"bResult":1,"errMsg":"x","sErrCode":"1"})", false, "x", "1", nullptr},
      {R"({"bResult":true,"errMsg":"say \"hi\" \\ ok","sErrCode":"1"})", true, "say \"hi\" \\ ok", "1", nullptr},
      {R"({"bResult":true,"errMsg":"","oResult":[]})", false, "解析返回数据出错", "", "[]"},
      {R"({"bResult":true,"sErrCode":"5"})", false, "解析返回数据出错", "5", nullptr},
      {R"({"errMsg":"","sErrCode":"5"})", false, "解析返回数据出错", "5", nullptr},
      {"", false, "", "", nullptr},
      {"  \r\n ", false, "", "", nullptr},
      {"not json", false, "解析返回数据出错", "", nullptr},
      {"<html>502</html>", false, "解析返回数据出错", "", nullptr},
      {R"([{"bResult":true}])", false, "解析返回数据出错", "", nullptr},
      {R"("text")", false, "解析返回数据出错", "", nullptr},
      {R"({"bResult":true,"errMsg":"","sErrCode":"1")", false, "解析返回数据出错", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const TSDKRespond r = TSDKRespondHelper::JSONToRespond(c.text);
    EXPECT_EQ(r.bResult, c.bResult);
    EXPECT_EQ(r.errMsg, c.errMsg);
    EXPECT_EQ(r.sErrCode, c.sErrCode);
    if (c.oResult) {
      ASSERT_NE(r.oResult, nullptr);
      EXPECT_EQ(r.oResult->dump(), c.oResult);
    } else {
      EXPECT_EQ(r.oResult, nullptr);
    }
  }
}

// One text the platform spoilt (an escape that is no UTF-16, a raw control character, bytes that
// are no UTF-8) does not make the whole answer unreadable: it reads with U+FFFD, and the other
// orders of the answer read as they are.
TEST(SDKRespond, OneSpoiltTextDoesNotMakeTheAnswerUnreadable) {
  // The UTF-8 bytes of U+FFFD.
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string caution, remark;
  } cases[] = {
      {R"(不要香菜\ud800)", "不要香菜" + fffd},
      {R"(\udc00尾)", fffd + "尾"},
      {R"(\ud800\u0041)", fffd + "A"},
      {R"(\ud83d\ude00好)", "\xF0\x9F\x98\x80好"},
      {"\t两\x01行\n", " 两行 "},
      {R"(反\斜)", "反\\斜"},
      {"坏\xC3字", "坏" + fffd + "字"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caution);
    const std::string answer = R"({"bResult":true,"errMsg":"","sErrCode":"12","oResult":[{"orderId":"A"},)"
                               R"({"orderId":"B","caution":")" +
                               c.caution + R"("},{"orderId":"C"}]})";
    const TSDKRespond r = TSDKRespondHelper::JSONToRespond(answer);
    ASSERT_TRUE(r.bResult) << r.errMsg;
    EXPECT_EQ(r.sErrCode, "12");
    TOrderList orders;
    ASSERT_TRUE(TOrderHelper::JSONToOrderList(1, r.oResult, orders));
    ASSERT_EQ(orders.size(), 3u);
    EXPECT_EQ(orders[1]->orderId, "B");
    EXPECT_EQ(orders[1]->remark, c.remark);
    EXPECT_EQ(orders[2]->orderId, "C");
    // The payload text handed on is the mended one: any reader takes it.
    EXPECT_FALSE(TJSONValue::parse(r.oResult.Text(), nullptr, false).is_discarded());
  }
  // A broken structure is not guessed at.
  const TSDKRespond broken =
      TSDKRespondHelper::JSONToRespond(R"({"bResult":true,"errMsg":"","sErrCode":"1","oResult":[{"orderId":"A"},}]})");
  EXPECT_FALSE(broken.bResult);
  EXPECT_EQ(broken.errMsg, "解析返回数据出错");
}

// Builds the record from a local string and then overwrites that string. If the record still
// pointed into the text, it would read only 'x' characters.
TSDKRespond RespondFromTemporaryText() {
  std::string text = R"({"bResult":true,"errMsg":"","sErrCode":"7","oResult":[{"orderId":"A"},{"orderId":"B"}]})";
  TSDKRespond r = TSDKRespondHelper::JSONToRespond(text);
  text.assign(text.size(), 'x');  // the answer text is gone; the record must not need it
  return r;
}

// The copy must outlive the record it came from and still give both orders and the error code.
TEST(SDKRespond, ResultStaysValidWithTheRecordAndItsCopies) {
  TSDKRespond copy;
  {
    TSDKRespond r = RespondFromTemporaryText();
    copy = r;
  }
  ASSERT_NE(copy.oResult, nullptr);
  TOrderList list;
  ASSERT_TRUE(TOrderHelper::JSONToOrderList(1, copy.oResult, list));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1]->orderId, "B");
  EXPECT_EQ(copy.sErrCode, "7");
}

// --- Flat JSON for the store ---

TOrder SampleOrder() {
  // Every value matches the service answer in ServiceOrderRoundTripsThroughTheFlatJSON, so the two
  // flat JSON texts can be compared whole.
  TOrder o;
  o.wmid = "100000";
  o.platId = "1";
  o.softId = "0";
  o.branch_no = "0001";
  o.orderId = "O1";
  o.orderIdView = "V1";
  o.order_type = "1";
  o.daySeq = 12;
  o.payType = 2;
  o.status = 4;
  o.dinnersNumber = 2;
  o.remark = "多放\"醋\"\\谢谢";
  o.orderSendTime = EncodeDateTime(2016, 10, 17, 19, 50, 59);
  o.orderConfirmTime = EncodeDateTime(2016, 10, 17, 19, 52, 0);
  o.originalPrice = 58.5;
  o.total = 50;
  o.real_total_amt = 45.25;
  o.shippingFee = 5;
  o.shipperPhone = "400-1";
  o.poiName = "测试店";
  o.poiPhone = "0571-1";
  o.poiAddress = "文一路1号";
  o.isFavorites = 1;
  o.cityId = "330100";
  o.latitude = 30.27415;
  o.longitude = 120.15515;
  o.recipientName = "张三";
  o.recipientPhone = "138";
  o.recipientAddress = "西湖区2号";
  o.logisticsCode = "1001";
  o.logisticsStatus = "20";
  // 0.0005 days writes as empty text, like an unset time.
  o.deliveryTime = 0.0005;
  o.logisticsId = 7;
  o.logisticsName = "专送";
  o.logisticsDispatcherName = "李四";
  o.logisticsDispatcherMobile = "139";
  o.hasInvoiced = 1;
  o.invoiceTitle = "某公司";
  o.last_change = 88;
  o.create_date = EncodeDateTime(2016, 10, 17, 19, 50, 59);
  o.modify_date = EncodeDateTime(2016, 10, 17, 20, 0, 0);
  // One empty line; the expected flat JSON below carries no line data.
  o.detaillist.push_back(std::make_unique<TOrderDetail>());
  return o;
}

// The flat order JSON carries every field in a fixed order, zeroes and empty texts included. A
// field added to TOrder changes this text.
TEST(OrderJSON, OrderWritesEveryFieldInRecordOrder) {
  const std::string expected =
      R"({"wmid":"100000","platId":"1","softId":"0","branch_no":"0001","soft_order_no":"","orderId":"O1",)"
      R"("orderIdView":"V1","order_type":"1","daySeq":12,"payType":2,"status":4,"original_id":"","refundType":0,)"
      R"("refundMemo":"","isCompleted":0,"dinnersNumber":2,"remark":"多放\"醋\"\\谢谢",)"
      R"("orderSendTime":"2016-10-17 19:50:59","orderConfirmTime":"2016-10-17 19:52:00","orderCancelTime":"",)"
      R"("orderCompletedTime":"","originalPrice":58.5,"total":50,"real_total_amt":45.25,"refund_amt":0,)"
      R"("shippingFee":5,"shipperPhone":"400-1","poiName":"测试店","poiPhone":"0571-1","poiAddress":"文一路1号",)"
      R"("isFavorites":1,"isPoiFirstOrder":0,"cityId":"330100","latitude":30.27415,"longitude":120.15515,)"
      R"("recipientName":"张三","recipientPhone":"138","recipientAddress":"西湖区2号","isThirdShipping":0,)"
      R"("logisticsCode":"1001","logisticsStatus":"20","deliveryTime":"","logisticsConfirmTime":"",)"
      R"("logisticsFetchTime":"","logisticsSendTime":"","logisticsCompletedTime":"","logisticsId":7,)"
      R"("logisticsName":"专送","logisticsDispatcherName":"李四","logisticsDispatcherMobile":"139",)"
      R"("hasInvoiced":1,"invoiceTitle":"某公司","last_change":88,"create_date":"2016-10-17 19:50:59",)"
      R"("modify_date":"2016-10-17 20:00:00"})";
  const TOrder o = SampleOrder();
  const std::string json = TOrderHelper::GetJSON(o);
  EXPECT_EQ(json, expected);
  // The remark comes back unchanged from a JSON parser.
  EXPECT_EQ(Member(json, "remark").get<std::string>(), o.remark);
}

// Order lines also write org_price, item_barcode and the cart fields, which refund lines lack. An
// unset refund modify_date writes "". The tab in item_prop is written as \t.
TEST(OrderJSON, LineAndRefundRecordsWriteTheirFieldsInOrder) {
  TOrderDetail d;
  d.wmid = "100000";
  d.platId = "1";
  d.softId = "0";
  d.branch_no = "0001";
  d.orderId = "O1";
  d.order_sort = 1;
  d.sku_id = "S1";
  d.item_no = "I01";
  d.item_name = "宫保鸡丁";
  d.item_qty = "2";
  d.item_price = 22.5;
  d.item_unit = "份";
  d.item_discount = 1;
  d.item_spec = "大";
  d.item_prop = "微辣\t\"特\"";
  d.box_num = 1;
  d.box_price = 1.5;
  d.cart_id = 2;
  d.last_change = 3;
  EXPECT_EQ(TOrderDetailHelper::GetJSON(d),
            R"({"wmid":"100000","platId":"1","softId":"0","branch_no":"0001","orderId":"O1","order_sort":1,)"
            R"("sku_id":"S1","item_no":"I01","item_name":"宫保鸡丁","item_qty":"2","org_price":0,"item_price":22.5,)"
            R"("item_unit":"份","item_discount":1,"item_barcode":"","item_spec":"大","item_prop":"微辣\t\"特\"",)"
            R"("box_num":1,"box_price":1.5,"cart_id":2,"cart_type":"","cart_name":"","last_change":3})");

  TRefundOrder r;
  r.wmid = "100000";
  r.platId = "2";
  r.softId = "0";
  r.branch_no = "0001";
  r.order_type = "2";
  r.orderId = "R1";
  r.total = 12.5;
  r.refundType = 1;
  r.refundMemo = "商家\"缺货\"";
  r.original_id = "O1";
  r.last_change = 9;
  r.create_date = EncodeDateTime(2016, 10, 17, 19, 50, 59);
  EXPECT_EQ(TRefundOrderHelper::GetJSON(r),
            R"({"wmid":"100000","platId":"2","softId":"0","branch_no":"0001","order_type":"2","orderId":"R1",)"
            R"("total":12.5,"refundType":1,"refundMemo":"商家\"缺货\"","original_id":"O1","last_change":9,)"
            R"("create_date":"2016-10-17 19:50:59","modify_date":""})");

  TRefundOrderDetail rd;
  rd.wmid = "100000";
  rd.platId = "2";
  rd.softId = "0";
  rd.branch_no = "0001";
  rd.orderId = "R1";
  rd.order_sort = 2;
  rd.sku_id = "S1";
  rd.item_no = "I01";
  rd.item_name = "宫保鸡丁";
  rd.item_qty = "1";
  rd.item_price = 22.5;
  rd.item_unit = "份";
  rd.box_num = 0;
  rd.last_change = 4;
  EXPECT_EQ(TRefundOrderDetailHelper::GetJSON(rd),
            R"({"wmid":"100000","platId":"2","softId":"0","branch_no":"0001","orderId":"R1","order_sort":2,)"
            R"("sku_id":"S1","item_no":"I01","item_name":"宫保鸡丁","item_qty":"1","item_price":22.5,)"
            R"("item_unit":"份","item_spec":"","item_prop":"","box_num":0,"box_price":0,"last_change":4})");
}

// Each time in the answer was chosen to land on SampleOrder. 1476705120 is 61 s after 19:50:59,
// giving 19:52:00, and 1476705600 gives 20:00:00. A deliveryTime of 0 writes "" just like 0.0005,
// and real_total_price lands in real_total_amt.
TEST(OrderJSON, ServiceOrderRoundTripsThroughTheFlatJSON) {
  test::TFixedClock clock(kNow);
  const char* answer = R"({"bResult":true,"errMsg":"","sErrCode":"88","oResult":[{"wmid":"100000",
    "takeaway_type":"1","ePoiId":"100000_0001","orderId":"O1","orderIdView":"V1","order_type":"1","daySeq":12,
    "payType":2,"status":4,"dinnersNumber":2,"caution":"多放\"醋\"\\谢谢","orderSendTime":1476705059,
    "orderConfirmTime":1476705120,"originalPrice":58.5,"total":50,"real_total_price":45.25,"shippingFee":5,
    "shipperPhone":"400-1","poiName":"测试店","poiPhone":"0571-1","poiAddress":"文一路1号","isFavorites":1,
    "cityId":"330100","latitude":30.27415,"longitude":120.15515,"recipientName":"张三","recipientPhone":"138",
    "recipientAddress":"西湖区2号","logisticsCode":"1001","logisticsStatus":"20","deliveryTime":0,
    "logisticsId":7,"logisticsName":"专送","logisticsDispatcherName":"李四","logisticsDispatcherMobile":"139",
    "hasInvoiced":1,"invoiceTitle":"某公司","change_value":88,"ctime":1476705059,"utime":1476705600,
    "posOrderDetailList":[{"orderId":"O1","app_food_code":"I01","food_name":"宫保鸡丁","quantity":2}]}]})";
  const TSDKRespond r = TSDKRespondHelper::JSONToRespond(answer);
  ASSERT_TRUE(r.bResult);
  TOrderList list;
  ASSERT_TRUE(TOrderHelper::JSONToOrderList(1, r.oResult, list));
  ASSERT_EQ(list.size(), 1u);
  TOrder expected = SampleOrder();
  // Comparing the flat texts checks every field at once, with one expected record.
  EXPECT_EQ(TOrderHelper::GetJSON(*list[0]), TOrderHelper::GetJSON(expected));
  ASSERT_EQ(list[0]->detaillist.size(), 1u);
  EXPECT_EQ(list[0]->detaillist[0]->item_name, "宫保鸡丁");
}

// --- Store rows ---

TEST(OrderRows, GetMatchesColumnsWithoutCaseAndKeepsOtherFields) {
  // Column names match fields in any letter case, and unknown columns are ignored. Fields without
  // a column keep their value, while the detail list is cleared. A null date reads 0, except
  // create_date, which becomes now. The text "2" fills the integer payType.
  test::TFixedClock clock(kNow);
  TDataSet ds = OneRow({"WMID", "orderid", "OrderIdView", "STATUS", "Total", "orderSendTime", "deliveryTime",
                        "create_date", "modify_date", "no_such_field", "remark", "payType"},
                       {S("100000"), S("O1"), S("V1"), I(4), R(50.5), S("2016-10-17 19:50:59"), Null(), Null(),
                        S("2016-10-17 20:00:00"), S("x"), Null(), S("2")});
  TOrder o;
  o.poiName = "kept";
  o.deliveryTime = 5;
  o.detaillist.push_back(std::make_unique<TOrderDetail>());
  ASSERT_TRUE(TOrderHelper::Get(ds, o));
  EXPECT_EQ(o.wmid, "100000");
  EXPECT_EQ(o.orderId, "O1");
  EXPECT_EQ(o.orderIdView, "V1");
  EXPECT_EQ(o.status, 4);
  EXPECT_EQ(o.payType, 2);
  EXPECT_DOUBLE_EQ(o.total, 50.5);
  EXPECT_EQ(DateTimeToStr(o.orderSendTime), "2016-10-17 19:50:59");
  EXPECT_EQ(o.deliveryTime, 0.0);  // null date column
  EXPECT_EQ(o.create_date, kNow);  // null creation date: now
  EXPECT_EQ(DateTimeToStr(o.modify_date), "2016-10-17 20:00:00");
  EXPECT_EQ(o.remark, "");
  EXPECT_EQ(o.poiName, "kept");  // no column
  EXPECT_TRUE(o.detaillist.empty());

  // A row without an orderId makes Get fail, yet a null modify_date is still set to now first.
  TDataSet noId = OneRow({"orderId", "modify_date"}, {Null(), Null()});
  TOrder o2;
  EXPECT_FALSE(TOrderHelper::Get(noId, o2));
  EXPECT_EQ(o2.modify_date, kNow);
}

// Builds a data set from column names and rows, leaving the cursor past the last row.
TDataSet Rows(std::vector<std::string> aNames, std::vector<std::vector<TField>> aRows) {
  TDataSet ds;
  ds.SetColumns(std::move(aNames));
  for (auto& r : aRows) ds.AppendRow(std::move(r));
  ds.SetRecNo(ds.RecordCount());  // GetList must start from the first row itself
  return ds;
}

// The result follows whether the last row had an orderId. Rows with an empty orderId are skipped
// without ending the list: O1,"",O3 keeps 2 and returns true, O1,"" keeps 1 and returns false, and
// an empty set returns false.
TEST(OrderRows, GetListResultFollowsTheLastRow) {
  struct Case {
    std::vector<std::string> ids;  // "" = empty orderId
    bool result;
    size_t kept;
  } cases[] = {
      {{}, false, 0}, {{"O1", "", "O3"}, true, 2}, {{"O1", ""}, false, 1}, {{""}, false, 0}, {{"O1", "O2"}, true, 2},
  };
  for (const auto& c : cases) {
    std::vector<std::vector<TField>> rows;
    for (const auto& id : c.ids) rows.push_back({S(id), S("100000")});
    TDataSet ds = Rows({"orderId", "wmid"}, rows);
    TOrderList list;
    // The earlier entry must be dropped, so the first kept order is always O1.
    list.push_back(std::make_unique<TOrder>());
    EXPECT_EQ(TOrderHelper::GetList(ds, list), c.result);
    EXPECT_EQ(list.size(), c.kept);
    if (!list.empty()) {
      EXPECT_EQ(list[0]->orderId, "O1");
    }

    // Refund rows have no key condition: every row is kept and an empty set is fine.
    std::vector<std::vector<TField>> refundRows;
    for (const auto& id : c.ids) refundRows.push_back({S(id), S("100000")});
    TDataSet rds = Rows({"orderId", "wmid"}, refundRows);
    TRefundOrderList refunds;
    refunds.push_back(std::make_unique<TRefundOrder>());
    // Refund rows have no key condition: every row is kept, and an empty set still returns true.
    EXPECT_TRUE(TRefundOrderHelper::GetList(rds, refunds));
    EXPECT_EQ(refunds.size(), c.ids.size());
  }
}

// Numeric fields take numbers or numeric text, such as "12.5" and "2", and text fields take
// numbers, so R(2) gives item_qty "2". Null gives 0 or empty. An order line does not take the
// row's last_change, while a refund line does.
TEST(OrderRows, LineRowsAndTheirListRules) {
  TDataSet ds = Rows({"ORDERID", "Order_Sort", "item_no", "item_qty", "item_price", "item_discount", "last_change",
                      "cart_id", "item_name"},
                     {{S("O1"), I(1), S("I01"), R(2), S("12.5"), Null(), I(99), Null(), S("鱼")},
                      {S("O1"), S("2"), Null(), S("1.5"), R(3), R(0.9), I(99), I(1), Null()}});
  TOrderDetailList lines;
  ASSERT_TRUE(TOrderDetailHelper::GetList(ds, lines));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]->orderId, "O1");
  EXPECT_EQ(lines[0]->order_sort, 1);
  EXPECT_EQ(lines[0]->item_qty, "2");
  EXPECT_DOUBLE_EQ(lines[0]->item_price, 12.5);
  EXPECT_EQ(lines[0]->item_discount, 0.0);
  EXPECT_EQ(lines[0]->last_change, 0);  // the row's change number is not taken
  EXPECT_EQ(lines[0]->item_name, "鱼");
  EXPECT_EQ(lines[1]->order_sort, 2);
  EXPECT_EQ(lines[1]->item_no, "");
  EXPECT_EQ(lines[1]->item_qty, "1.5");
  EXPECT_DOUBLE_EQ(lines[1]->item_discount, 0.9);
  EXPECT_EQ(lines[1]->cart_id, 1);

  TDataSet refundDs = Rows({"orderid", "ORDER_SORT", "item_prop", "LAST_CHANGE"}, {{S("R1"), I(3), S("辣"), I(7)}});
  TRefundOrderDetailList rl;
  ASSERT_TRUE(TRefundOrderDetailHelper::GetList(refundDs, rl));
  ASSERT_EQ(rl.size(), 1u);
  EXPECT_EQ(rl[0]->order_sort, 3);
  EXPECT_EQ(rl[0]->item_prop, "辣");
  EXPECT_EQ(rl[0]->last_change, 7);

  // An empty set makes both line lists fail and leaves them empty. The refund order list still
  // returns true.
  TDataSet empty = Rows({"orderId"}, {});
  lines.push_back(std::make_unique<TOrderDetail>());
  EXPECT_FALSE(TOrderDetailHelper::GetList(empty, lines));
  EXPECT_TRUE(lines.empty());
  EXPECT_FALSE(TRefundOrderDetailHelper::GetList(empty, rl));
  EXPECT_TRUE(rl.empty());
  TRefundOrderList refunds;
  EXPECT_TRUE(TRefundOrderHelper::GetList(empty, refunds));
}

// With no rows there is no current row, so each Get returns false.
TEST(OrderRows, GetWithoutACurrentRowFails) {
  TDataSet ds = Rows({"orderId"}, {});
  TOrder o;
  TOrderDetail d;
  TRefundOrder r;
  EXPECT_FALSE(TOrderHelper::Get(ds, o));
  EXPECT_FALSE(TOrderDetailHelper::Get(ds, d));
  EXPECT_FALSE(TRefundOrderHelper::Get(ds, r));
}

}  // namespace
}  // namespace nv
