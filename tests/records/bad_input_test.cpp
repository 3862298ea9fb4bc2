// Service answers come from outside: the converters must follow their rules on any input, never
// crash and never raise, and what they write must stay valid JSON.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "foundation/text.h"
#include "records/catalogue_records.h"
#include "records/order_records.h"
#include "tests/records/test_util.h"

namespace nv {
namespace {

// Everything a caller might do with an answer: all four converters, then the flat JSON of every
// record, which must parse as one object.
void ConvertEverything(const TSDKRespond& aRespond) {
  // Each of the four conversions runs on the same oResult whatever its shape. Their return values
  // are ignored, since here it only matters that each one returns without raising and leaves
  // records that can be written. Refunds are read under platform 2, the others under 1.
  TOrderList orders;
  TRefundOrderList refunds;
  TShopInfoList shops;
  TItemList items;
  TOrderHelper::JSONToOrderList(1, aRespond.oResult, orders);
  TRefundOrderHelper::JSONToRefundOrderList(2, aRespond.oResult, refunds);
  TShopInfoHelper::JSONToShopList(1, aRespond.oResult, shops);
  TItemHelper::JSONToItemList(1, "3", "0001", aRespond.oResult, items);
  std::vector<std::string> texts;
  // Every order and each of its detail lines is written out, so lines read from damaged answers
  // are checked too.
  for (const auto& o : orders) {
    texts.push_back(TOrderHelper::GetJSON(*o));
    for (const auto& d : o->detaillist) texts.push_back(TOrderDetailHelper::GetJSON(*d));
  }
  for (const auto& r : refunds) {
    texts.push_back(TRefundOrderHelper::GetJSON(*r));
    for (const auto& d : r->detaillist) texts.push_back(TRefundOrderDetailHelper::GetJSON(*d));
  }
  // Shops are converted above but not written out here.
  for (const auto& i : items) texts.push_back(TItemHelper::GetJSON(*i));
  // The puller's form: every element of a list is either read or set aside with its text.
  if (aRespond.oResult.IsArray()) {
    TOrderList read;
    TUnreadList unread;
    // Given an unread list, converting an array succeeds whatever its elements hold, and each
    // element lands in exactly one of the two lists, so the two sizes add up to the array's
    // length.
    ASSERT_TRUE(TOrderHelper::JSONToOrderList(1, aRespond.oResult, read, &unread));
    ASSERT_EQ(read.size() + unread.size(), aRespond.oResult->size());
    // An element set aside must carry some text, never an empty one.
    for (const auto& u : unread) ASSERT_FALSE(u.text.empty());
  }
  // Each text must be valid UTF-8 and stay on one line, so line feeds inside values must come out
  // escaped.
  for (const auto& t : texts) {
    ASSERT_TRUE(IsValidUtf8(t)) << t;
    ASSERT_EQ(t.find('\n'), std::string::npos);
    // The third argument turns exceptions off: a bad text gives a discarded value, which fails
    // is_object instead of raising.
    const TJSONValue parsed = TJSONValue::parse(t, nullptr, false);
    ASSERT_TRUE(parsed.is_object()) << t;
  }
}

// One fixture line: expect is either "parse" or a prefix and a count such as "ok:2", and answer is
// the raw service answer.
struct TCorpusLine {
  std::string expect;
  std::string answer;
};

std::vector<TCorpusLine> ReadCorpus() {
  // Binary mode keeps every byte of an answer as written, including bytes that are not UTF-8.
  std::ifstream in(std::string(NV_SOURCE_DIR) + "/tests/fixtures/records/bad_answers.txt", std::ios::binary);
  std::vector<TCorpusLine> lines;
  std::string line;
  while (std::getline(in, line)) {
    // Blank lines, lines starting with '#' and lines without a tab are skipped. The split is at
    // the first tab, so an answer may hold more tabs.
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    lines.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  return lines;
}

TEST(BadInput, CorpusOfServiceAnswers) {
  const auto corpus = ReadCorpus();
  // A missing fixture reads as no lines; this floor makes that fail instead of passing with
  // nothing checked.
  ASSERT_GE(corpus.size(), 20u);
  for (const auto& c : corpus) {
    // FixUtf8 keeps the trace readable when the answer holds bytes that are not UTF-8.
    SCOPED_TRACE(c.expect + " " + FixUtf8(c.answer));
    TSDKRespond r;
    ASSERT_NO_THROW(r = TSDKRespondHelper::JSONToRespond(c.answer));
    // For "parse" the respond must carry bResult false and the fixed parse-error message, and
    // nothing is converted.
    if (c.expect == "parse") {
      EXPECT_FALSE(r.bResult);
      EXPECT_EQ(r.errMsg, "解析返回数据出错");
      continue;
    }
    EXPECT_TRUE(r.bResult);
    // An expect of "ok:3" gives ok true and a count of 3. Any other prefix means the conversion
    // must fail, yet still leave exactly the given number of orders.
    const bool ok = StartsWith(c.expect, "ok:");
    const size_t count = std::stoul(c.expect.substr(c.expect.find(':') + 1));
    TOrderList orders;
    EXPECT_EQ(TOrderHelper::JSONToOrderList(1, r.oResult, orders), ok);
    EXPECT_EQ(orders.size(), count);
    // Beyond the order count, every other converter and writer must cope with the same answer.
    ConvertEverything(r);
  }
}

TEST(BadInput, TextsSurviveTheRoundTripThroughTheFlatJSON) {
  // The text holds a quote, a backslash and a slash, then all 32 control bytes from 0x00 to 0x1F,
  // then CJK text and a four-byte UTF-8 sequence.
  std::string nasty = "\"q\" \\ / ";
  for (int c = 0; c < 0x20; ++c) nasty.push_back(static_cast<char>(c));
  nasty += " 中文 \xF0\x9F\x8D\x9C";
  const char* keys[] = {"wmid",
                        "orderId",
                        "orderIdView",
                        "order_type",
                        "cityId",
                        "invoiceTitle",
                        "logisticsCode",
                        "logisticsStatus",
                        "logisticsName",
                        "logisticsDispatcherName",
                        "logisticsDispatcherMobile",
                        "poiName",
                        "poiPhone",
                        "poiAddress",
                        "recipientName",
                        "recipientPhone",
                        "recipientAddress",
                        "shipperPhone",
                        "original_id",
                        "caution",
                        "back_memo"};
  TJSONValue order = TJSONValue::object();
  // Each value ends with its own key, so a flat field shows which answer key it was copied from.
  for (const char* k : keys) order[k] = nasty + k;
  TJSONValue line = TJSONValue::object();
  for (const char* k : {"orderId", "app_food_code", "food_name", "sku_id", "unit", "spec", "food_property", "cart_type",
                        "cart_name", "quantity"}) {
    line[k] = nasty + k;
  }
  order["posOrderDetailList"] = TJSONValue::array({line});
  // takeaway_type, and the part of ePoiId after "1_", come back bare in platId and branch_no
  // below.
  order["takeaway_type"] = nasty;
  order["ePoiId"] = "1_" + nasty;
  const TJSONValue answer = {{"bResult", true}, {"errMsg", nasty}, {"sErrCode", nasty}, {"oResult", {order}}};
  const TSDKRespond r = TSDKRespondHelper::JSONToRespond(answer.dump());
  ASSERT_TRUE(r.bResult);
  // Texts at the respond level keep their control characters; only order texts are cleaned.
  EXPECT_EQ(r.errMsg, nasty);
  EXPECT_EQ(r.sErrCode, nasty);
  TOrderList orders;
  ASSERT_TRUE(TOrderHelper::JSONToOrderList(1, r.oResult, orders));
  // Order texts drop the control characters (tab, line feed and carriage return read as blanks);
  // quotes, backslashes and the rest survive.
  const std::string kept = "\"q\" \\ /     中文 \xF0\x9F\x8D\x9C";
  const TJSONValue flat = TJSONValue::parse(TOrderHelper::GetJSON(*orders.at(0)));
  EXPECT_EQ(flat["orderId"], kept + "orderId");
  // caution is written as remark and back_memo as refundMemo.
  EXPECT_EQ(flat["remark"], kept + "caution");
  EXPECT_EQ(flat["refundMemo"], kept + "back_memo");
  EXPECT_EQ(flat["recipientAddress"], kept + "recipientAddress");
  EXPECT_EQ(flat["platId"], kept);
  EXPECT_EQ(flat["branch_no"], kept);
  const TJSONValue flatLine = TJSONValue::parse(TOrderDetailHelper::GetJSON(*orders[0]->detaillist.at(0)));
  // The detail line has no wmid of its own; its flat wmid holds the order's value.
  EXPECT_EQ(flatLine["item_name"], kept + "food_name");
  EXPECT_EQ(flatLine["item_qty"], kept + "quantity");
  EXPECT_EQ(flatLine["cart_name"], kept + "cart_name");
  EXPECT_EQ(flatLine["wmid"], kept + "wmid");
}

TEST(BadInput, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  // The answer carries a lone lead byte, two bytes never valid in UTF-8, and a three-byte sequence
  // cut short.
  const std::string answer = std::string(R"({"bResult":true,"errMsg":"x)") + "\xC3" +
                             R"(","sErrCode":"1","oResult":[{"orderId":"A)" + "\xFF\xFE" + R"(","caution":"ok)" +
                             "\xE4\xB8" + R"("}]})";
  const TSDKRespond r = TSDKRespondHelper::JSONToRespond(answer);
  ASSERT_TRUE(r.bResult);
  // The answer is still read: the bad byte becomes U+FFFD, whose UTF-8 bytes are EF BF BD.
  EXPECT_EQ(r.errMsg, "x\xEF\xBF\xBD");
  TOrderList orders;
  ASSERT_TRUE(TOrderHelper::JSONToOrderList(1, r.oResult, orders));
  EXPECT_TRUE(IsValidUtf8(orders.at(0)->orderId));
  // Only the start is pinned, because the test leaves open how many replacement characters the two
  // bad bytes give.
  EXPECT_TRUE(StartsWith(orders[0]->orderId, "A\xEF\xBF\xBD"));
  EXPECT_TRUE(IsValidUtf8(TOrderHelper::GetJSON(*orders[0])));

  // Records filled elsewhere may hold such bytes too; the writer repairs them.
  TOrder o;
  // A record filled directly, not read from an answer, goes through the same repair when written.
  o.remark = "a\x80z";
  EXPECT_EQ(TJSONValue::parse(TOrderHelper::GetJSON(o))["remark"], "a\xEF\xBF\xBDz");
}

TEST(BadInput, HugeAndDeepAnswers) {
  std::string big = R"({"bResult":true,"errMsg":"","sErrCode":"1","oResult":[)";
  const int n = 30000;
  // All 30000 orders, each with one empty detail object, must be read, and in their order.
  for (int i = 0; i < n; ++i) {
    if (i) big += ',';
    big += R"({"orderId":")" + std::to_string(i) + R"(","posOrderDetailList":[{}]})";
  }
  big += "]}";
  const TSDKRespond r = TSDKRespondHelper::JSONToRespond(big);
  ASSERT_TRUE(r.bResult);
  TOrderList orders;
  ASSERT_TRUE(TOrderHelper::JSONToOrderList(1, r.oResult, orders));
  ASSERT_EQ(orders.size(), static_cast<size_t>(n));
  EXPECT_EQ(orders.back()->orderId, std::to_string(n - 1));

  // Nesting far deeper than any answer: read, refused by the converters, released without trouble.
  const int depth = 200000;
  const std::string deep = R"({"bResult":true,"errMsg":"","sErrCode":"1","oResult":)" + std::string(depth, '[') +
                           std::string(depth, ']') + "}";
  TSDKRespond d;
  ASSERT_NO_THROW(d = TSDKRespondHelper::JSONToRespond(deep));
  if (d.oResult) {
    // The only element of oResult is an array, not an object, so the plain conversion fails and
    // leaves no orders.
    EXPECT_FALSE(TOrderHelper::JSONToOrderList(1, d.oResult, orders));
    EXPECT_TRUE(orders.empty());
    // Set aside without writing out the nesting (which would recurse as deep).
    TUnreadList unread;
    // With an unread list the same input succeeds: it gives one unread entry with the fixed
    // reason, and a note about the nesting in place of the nested text.
    EXPECT_TRUE(TOrderHelper::JSONToOrderList(1, d.oResult, orders, &unread));
    ASSERT_EQ(unread.size(), 1u);
    EXPECT_EQ(unread[0].reason, "不是JSON对象");
    EXPECT_NE(unread[0].text.find("嵌套层数超过"), std::string::npos);
  } else {
    EXPECT_EQ(d.errMsg, "解析返回数据出错");
  }

  // A text of a megabyte passes through whole.
  TOrder o;
  // 2^20 quotes, each escaped as two bytes when written, must read back as 1048576 characters.
  o.remark = std::string(1 << 20, '"');
  const std::string json = TOrderHelper::GetJSON(o);
  EXPECT_EQ(TJSONValue::parse(json)["remark"].get<std::string>().size(), size_t{1} << 20);
}

// Random damage to a good answer (flipped bytes, cuts, duplicated pieces): whatever comes out,
// nothing raises and every flat JSON written stays valid.
TEST(BadInput, DamagedAnswersNeverBreakTheConverters) {
  const std::string good =
      R"({"bResult":true,"errMsg":"","sErrCode":"12","oResult":[{"wmid":"100000","takeaway_type":"1",)"
      R"("ePoiId":"100000_0001","orderId":"O1","daySeq":3,"payType":2,"status":4,"caution":"多放\"醋\"",)"
      R"("orderSendTime":1476705059,"total":50.5,"ctime":1476705059,"posOrderDetailList":[{"orderId":"O1",)"
      R"("order_sort":0,"app_food_code":"I01","food_name":"宫保鸡丁","quantity":2,"price":22.5,)"
      R"("food_discount":1}]},{"orderId":"O2","posRefundOrderDetailList":[{"food_name":"饭"}]}]})";
  // A fixed seed makes every run apply the same damage.
  std::mt19937 rng(20240506);
  // The damage draws on JSON syntax, digits and literal letters, a control byte, and bytes that
  // are not valid UTF-8.
  const std::string alphabet = "{}[]\":,\\0123456789.-eE ntrufalsx\x01\xff\xc3";
  for (int round = 0; round < 3000; ++round) {
    std::string s = good;
    const int edits = 1 + static_cast<int>(rng() % 4);
    // A cut can shrink the string to nothing; the loop stops then, so rng() % s.size() never
    // divides by zero.
    for (int e = 0; e < edits && !s.empty(); ++e) {
      const size_t pos = rng() % s.size();
      switch (rng() % 4) {
        case 0:
          s[pos] = alphabet[rng() % alphabet.size()];
          break;
        case 1:
          // Deletes up to 8 bytes starting at pos.
          s.erase(pos, 1 + rng() % 8);
          break;
        case 2:
          // Copies up to 16 bytes from a random place into pos.
          s.insert(pos, s.substr(rng() % s.size(), 1 + rng() % 16));
          break;
        default:
          // Cuts the text off at pos.
          s.resize(pos);
          break;
      }
    }
    SCOPED_TRACE(FixUtf8(s));
    TSDKRespond r;
    ASSERT_NO_THROW(r = TSDKRespondHelper::JSONToRespond(s));
    // Answers the respond refuses as unparsable have nothing to convert; any answer it accepts
    // must pass every check.
    if (!r.bResult && r.errMsg == "解析返回数据出错") continue;
    // The assertions inside ConvertEverything only end the helper, so its fatal failure is picked
    // up here and stops the test.
    ASSERT_NO_FATAL_FAILURE(ConvertEverything(r));
  }
}

}  // namespace
}  // namespace nv
