// The tape (simdjson's reading of an answer) and the converters that read answers through it must
// agree with nlohmann on every text: what the tape takes, nlohmann reads to the same values; what
// the tape leaves, nlohmann decides; and orders read either way are the same records.
#include "records/json_tape.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "foundation/text.h"
#include "records/order_records.h"
#include "tests/records/test_util.h"

namespace nv {
namespace {

using TKind = TJSONTape::TKind;

// A tape value rebuilt as a document, the way nlohmann fills one (a key given twice keeps its
// first place and its last value).
TJSONValue FromTape(const TJSONTape::TValue& aValue) {
  switch (aValue.type()) {
    case TKind::NULL_VALUE:
      return nullptr;
    case TKind::BOOL:
      return aValue.get_bool().value_unsafe();
    case TKind::INT64:
      return aValue.get_int64().value_unsafe();
    case TKind::UINT64:
      return aValue.get_uint64().value_unsafe();
    case TKind::DOUBLE:
      return aValue.get_double().value_unsafe();
    case TKind::STRING:
      return std::string(aValue.get_string().value_unsafe());
    case TKind::OBJECT: {
      TJSONValue o = TJSONValue::object();
      const simdjson::dom::object object = aValue.get_object().value_unsafe();
      for (const simdjson::dom::key_value_pair member : object) o[std::string(member.key)] = FromTape(member.value);
      return o;
    }
    case TKind::ARRAY: {
      TJSONValue a = TJSONValue::array();
      const simdjson::dom::array array = aValue.get_array().value_unsafe();
      for (const simdjson::dom::element element : array) a.push_back(FromTape(element));
      return a;
    }
  }
  return nullptr;
}

// Checks one text both ways; gives whether the tape took it.
bool Agrees(const std::string& aText) {
  TJSONTape tape;
  const bool taken = tape.Read(aText);
  const TJSONValue doc = TJSONValue::parse(aText, nullptr, false);
  EXPECT_EQ(tape.Empty(), !taken);
  if (!taken) {
    EXPECT_EQ(tape.Text(), "");
    return false;
  }
  EXPECT_EQ(tape.Text(), aText);
  EXPECT_FALSE(doc.is_discarded()) << "the tape took what nlohmann refuses";
  if (doc.is_discarded()) return true;
  EXPECT_EQ(FromTape(tape.Root()).dump(), doc.dump());
  // Each member's text as it stands parses to the member's value.
  if (doc.is_object()) {
    for (auto it = doc.begin(); it != doc.end(); ++it) {
      const TJSONValue member = TJSONValue::parse(tape.RawMember(it.key()), nullptr, false);
      EXPECT_EQ(member.dump(), it.value().dump()) << it.key();
    }
  }
  return true;
}

TEST(JSONTape, ReadsWhatNlohmannReadsTheSameWay) {
  const char* taken[] = {
      R"({})",
      R"([])",
      R"( { "a" : [ 1 , -2 , 3.5 , -0 , 0 , -0.0 , 1e3 , 2E-2 , 1.5e+300 ] } )",
      "\t\r\n[true,false,null]\n",
      R"("text")",
      R"(12)",
      R"(-9223372036854775808)",
      R"(9223372036854775808)",
      R"(18446744073709551615)",
      R"(4.9e-300)",
      R"([1e-400,-1e-400,5e-324,2.4703282292062327e-324,1.7976931348623157e308])",
      R"([0.1000000000000000055511151231257827021181583404541015625,12345678901234567890.5,9007199254740993])",
      R"({"a":{"b":{"c":[[],{},[{}]]}},"d":""})",
      R"({"k":"a\"b\\c\/d\be\ff\ng\rh\ti"})",
      R"({"k":"\u0041\u00e9\u4e2d\ud83c\udf5c\u0000x"})",
      R"({"k\u0041":1,"kA":2})",
      R"({"dup":1,"x":2,"dup":3})",
      R"({"dup":{"a":1,"a":[2]},"dup":{"b":1,"b":2,"a":3}})",
      "{\"k\":\"中文 \xF0\x9F\x8D\x9C \xC2\x80 \xEF\xBF\xBF\x7F\"}",
      R"([{"orderId":"A","posOrderDetailList":[{"price":18.8}]}])",
  };
  for (const char* t : taken) {
    SCOPED_TRACE(t);
    EXPECT_TRUE(Agrees(t));
  }
  // Nesting up to the limit is read.
  const size_t depth = TJSONTape::kMaxDepth;
  EXPECT_TRUE(Agrees(std::string(depth, '[') + std::string(depth, ']')));
}

TEST(JSONTape, LeavesEverythingElseToNlohmann) {
  struct Case {
    std::string text;
    bool nlohmannReads;  // nlohmann's verdict
  } cases[] = {
      // malformed
      {"", false},
      {"   ", false},
      {"{", false},
      {"{\"a\":1", false},
      {"{\"a\" 1}", false},
      {"{\"a\":1,}", false},
      {"[1,]", false},
      {"[1 2]", false},
      {"{a:1}", false},
      {"{'a':1}", false},
      {"[01]", false},
      {"[1.]", false},
      {"[.5]", false},
      {"[-]", false},
      {"[1e]", false},
      {"[+1]", false},
      {"[0x10]", false},
      {"[NaN]", false},
      {"[tru]", false},
      {"[nul]", false},
      {"[True]", false},
      {"{} {}", false},
      {"{}x", false},
      {"\"a\nb\"", false},
      {"\"a\x01\"", false},
      {"\"\\x\"", false},
      {"\"\\u12\"", false},
      {"\"\\u12G4\"", false},
      {"\"\\ud800\"", false},
      {"\"\\ud800\\u0041\"", false},
      {"\"\\udc00\"", false},
      {"\"unterminated", false},
      {"[1e999]", false},
      {"[1.8e308]", false},
      // not UTF-8
      {"\"\xFF\"", false},
      {"\"\xC3\"", false},
      {"\"\xC0\xAF\"", false},
      {"\"\xED\xA0\x80\"", false},
      {"\"\xF4\x90\x80\x80\"", false},
      {"\"\xE4\xB8\"", false},
      // readable, but left to nlohmann: a byte-order mark, integers nlohmann reads as reals, nesting
      // beyond the limit
      {"\xEF\xBB\xBF{}", true},
      {"[123456789012345678901234567890]", true},
      {"[18446744073709551616]", true},
      {"[-9223372036854775809]", true},
      {std::string(TJSONTape::kMaxDepth + 1, '[') + std::string(TJSONTape::kMaxDepth + 1, ']'), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(FixUtf8(c.text.substr(0, 40)));
    TJSONTape tape;
    EXPECT_FALSE(tape.Read(c.text));
    EXPECT_TRUE(tape.Empty());
    EXPECT_EQ(tape.RawMember("a"), "");
    EXPECT_EQ(!TJSONValue::parse(c.text, nullptr, false).is_discarded(), c.nlohmannReads);
  }
  // A tape that read a good text and then refuses one is empty again.
  TJSONTape tape;
  ASSERT_TRUE(tape.Read(R"({"a":1})"));
  EXPECT_FALSE(tape.Read("{\"a\":"));
  EXPECT_TRUE(tape.Empty());
  EXPECT_EQ(tape.RawMember("a"), "");
}

TEST(JSONTape, RawMemberIsTheTextAsItStands) {
  struct Case {
    const char* text;
    const char* key;
    const char* raw;
  } cases[] = {
      {R"({"a" : [ 1 , {"b":2} ] , "c":3})", "a", R"([ 1 , {"b":2} ])"},
      {"{\"a\":\t{ \"x\" : null }\r\n}", "a", R"({ "x" : null })"},
      {R"({"a":1.50 ,"b":2})", "a", "1.50"},
      {R"({"a":"t \"q\" ","b":2})", "a", R"("t \"q\" ")"},
      {R"({"a":true})", "a", "true"},
      {R"({"a":null , "b":2})", "a", "null"},
      {R"({"a":1,"b":{"a":5},"a":[2]})", "a", "[2]"},  // the last of a key given twice
      {R"({"\u0061":7})", "a", "7"},                   // keys compare unescaped
      {R"({"b":{"a":5}})", "a", ""},                   // members of the root only
      {R"({"a":1})", "A", ""},
      {R"([{"a":1}])", "a", ""},
      {R"("a")", "a", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TJSONTape tape;
    ASSERT_TRUE(tape.Read(c.text));
    EXPECT_EQ(tape.RawMember(c.key), c.raw);
  }
  // As deep as the tape reads.
  const std::string deep = std::string(TJSONTape::kMaxDepth - 1, '[') + std::string(TJSONTape::kMaxDepth - 1, ']');
  TJSONTape tape;
  ASSERT_TRUE(tape.Read(R"({"a":)" + deep + "}"));
  EXPECT_EQ(tape.RawMember("a"), deep);
}

TEST(JSONTape, TapesStayValidWhileLaterTextsAreRead) {
  // Every tape owns its text and document; reading another text on the same thread (or a text
  // too large to share the thread's buffers) leaves the earlier tapes as they were.
  std::string large = R"({"a":")" + std::string(TJSONTape::kSharedParserLimit + 5, 'x') + R"(","b":[1,2]})";
  TJSONTape first, second, third;
  ASSERT_TRUE(first.Read(R"({"a":"first","b":[1]})"));
  ASSERT_TRUE(second.Read(large));
  large.assign(large.size(), ' ');
  ASSERT_TRUE(third.Read(R"({"a":"third"})"));
  EXPECT_EQ(FromTape(first.Root()).dump(), R"({"a":"first","b":[1]})");
  EXPECT_EQ(second.RawMember("b"), "[1,2]");
  EXPECT_EQ(second.Root()["a"].get_string().value_unsafe().size(), TJSONTape::kSharedParserLimit + 5);
  EXPECT_EQ(FromTape(third.Root()).dump(), R"({"a":"third"})");

  // Threads read at the same time, each with its own buffers.
  std::vector<std::string> seen(4);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] {
      for (int round = 0; round < 50; ++round) {
        TJSONTape tape;
        const std::string text = R"({"n":[)" + std::to_string(i) + "," + std::to_string(round) + "]}";
        if (!tape.Read(text)) return;
        seen[i] = std::string(tape.RawMember("n"));
      }
    });
  }
  for (auto& t : threads) t.join();
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], "[" + std::to_string(i) + ",49]");
}

const char* const kGoodAnswer =
    R"({"bResult":true,"errMsg":"","sErrCode":"12","oResult":[{"wmid":"100000","takeaway_type":"1",)"
    R"("ePoiId":"100000_0001","orderId":"O1","daySeq":3,"payType":2,"status":"4","caution":"多放\"醋\"\n\u4e2d",)"
    R"("orderSendTime":1476705059,"total":50.5,"latitude":-30.25,"refund_price":"1.5","ctime":1476705059,)"
    R"("deliveryTime":null,"isCompleted":true,"back_memo":"NULL","poiName":12.75,"poiPhone":false,"poiAddress":18446744073709551615,"change_value":4294967296,)"
    R"("posOrderDetailList":[{"orderId":"O1","order_sort":0,"app_food_code":"I01","food_name":"宫保鸡丁",)"
    R"("quantity":2,"price":22.5,"food_discount":0.8,"spec":{"a":1},"unit":[1]},{"quantity":1.50,)"
    R"("food_discount":"2"}]},{"orderId":"O2","total":-0,"reason":"缺货","posRefundOrderDetailList":)"
    R"([{"food_name":"饭","price":"x","order_sort":7}]}]})";

// Random damage to a good answer: flipped bytes, cuts, duplicated pieces.
std::vector<std::string> DamagedAnswers(size_t aCount) {
  std::mt19937 rng(20261213);
  const std::string alphabet = "{}[]\":,\\0123456789.-+eE ntrufalsxu\x01\xff\xc3\xe4";
  std::vector<std::string> out;
  const std::string good = kGoodAnswer;
  for (size_t round = 0; round < aCount; ++round) {
    std::string s = good;
    const int edits = 1 + static_cast<int>(rng() % 3);
    for (int e = 0; e < edits && !s.empty(); ++e) {
      const size_t pos = rng() % s.size();
      switch (rng() % 5) {
        case 0:
        case 1:
          s[pos] = alphabet[rng() % alphabet.size()];
          break;
        case 2:
          s.erase(pos, 1 + rng() % 8);
          break;
        case 3:
          s.insert(pos, s.substr(rng() % s.size(), 1 + rng() % 24));
          break;
        default:
          s.resize(pos);
          break;
      }
    }
    out.push_back(std::move(s));
  }
  return out;
}

TEST(JSONTape, DamagedTextsAgreeWithNlohmann) {
  size_t taken = 0;
  const auto answers = DamagedAnswers(4000);
  for (const auto& s : answers) {
    SCOPED_TRACE(FixUtf8(s));
    if (Agrees(s)) ++taken;
    if (HasFatalFailure() || HasNonfatalFailure()) break;
  }
  // Many damaged answers stay readable JSON (changed values, repeated members): both kinds occur.
  EXPECT_GT(taken, answers.size() / 20);
  EXPECT_LT(taken, answers.size());
}

// --- Converters: through the tape and through a document ---

// The flat JSON of every record converted from oResult of aText both ways must be the same, with
// the same result and count.
void ExpectSameRecords(const std::string& aText) {
  const TSDKRespond r = TSDKRespondHelper::JSONToRespond(aText);
  // An answer no reader takes is read in its mended form.
  TJSONValue doc = TJSONValue::parse(aText, nullptr, false);
  if (doc.is_discarded()) doc = TJSONValue::parse(RepairJsonText(aText), nullptr, false);
  const TJSONValue* value = doc.is_object() ? TObjHelper::Find(doc, "oResult") : nullptr;
  ASSERT_EQ(r.oResult == nullptr, value == nullptr);
  if (!value) return;
  EXPECT_EQ(r.oResult->dump(), value->dump());
  EXPECT_EQ(TJSONValue::parse(r.oResult.Text()).dump(), value->dump());

  TOrderList viaTape, viaDoc;
  EXPECT_EQ(TOrderHelper::JSONToOrderList(2, r.oResult, viaTape), TOrderHelper::JSONToOrderList(2, value, viaDoc));
  ASSERT_EQ(viaTape.size(), viaDoc.size());
  for (size_t i = 0; i < viaTape.size(); ++i) {
    EXPECT_EQ(TOrderHelper::GetJSON(*viaTape[i]), TOrderHelper::GetJSON(*viaDoc[i]));
    ASSERT_EQ(viaTape[i]->detaillist.size(), viaDoc[i]->detaillist.size());
    for (size_t l = 0; l < viaTape[i]->detaillist.size(); ++l) {
      EXPECT_EQ(TOrderDetailHelper::GetJSON(*viaTape[i]->detaillist[l]),
                TOrderDetailHelper::GetJSON(*viaDoc[i]->detaillist[l]));
    }
  }

  TRefundOrderList refundsViaTape, refundsViaDoc;
  EXPECT_EQ(TRefundOrderHelper::JSONToRefundOrderList(1, r.oResult, refundsViaTape),
            TRefundOrderHelper::JSONToRefundOrderList(1, value, refundsViaDoc));
  ASSERT_EQ(refundsViaTape.size(), refundsViaDoc.size());
  for (size_t i = 0; i < refundsViaTape.size(); ++i) {
    EXPECT_EQ(TRefundOrderHelper::GetJSON(*refundsViaTape[i]), TRefundOrderHelper::GetJSON(*refundsViaDoc[i]));
    ASSERT_EQ(refundsViaTape[i]->detaillist.size(), refundsViaDoc[i]->detaillist.size());
    for (size_t l = 0; l < refundsViaTape[i]->detaillist.size(); ++l) {
      EXPECT_EQ(TRefundOrderDetailHelper::GetJSON(*refundsViaTape[i]->detaillist[l]),
                TRefundOrderDetailHelper::GetJSON(*refundsViaDoc[i]->detaillist[l]));
    }
  }
}

TEST(AnswerReading, OrdersReadTheSameWithoutADocument) {
  test::TFixedClock clock(EncodeDateTime(2024, 5, 6, 7, 8, 9));
  {
    SCOPED_TRACE("good answer");
    ASSERT_TRUE(TJSONTape().Read(kGoodAnswer));  // the answer goes the tape's way
    ExpectSameRecords(kGoodAnswer);
    TOrderList orders;
    ASSERT_TRUE(TOrderHelper::JSONToOrderList(1, TSDKRespondHelper::JSONToRespond(kGoodAnswer).oResult, orders));
    ASSERT_EQ(orders.size(), 2u);
    const TOrder& o = *orders[0];
    EXPECT_EQ(o.remark, "多放\"醋\" 中");  // a line break in an order text reads as a blank
    EXPECT_EQ(o.status, 4);
    EXPECT_EQ(o.refundMemo, "");
    EXPECT_EQ(o.poiName, "12.75");
    EXPECT_EQ(o.poiAddress, "18446744073709551615");
    EXPECT_EQ(o.last_change, 0);  // beyond 32 bits
    EXPECT_DOUBLE_EQ(o.refund_amt, 1.5);
    EXPECT_DOUBLE_EQ(o.latitude, -30.25);
    ASSERT_EQ(o.detaillist.size(), 2u);
    EXPECT_EQ(o.detaillist[0]->order_sort, 1);
    EXPECT_EQ(o.detaillist[0]->item_discount, 0.8);
    EXPECT_EQ(o.detaillist[0]->item_spec, "");
    EXPECT_EQ(o.detaillist[1]->item_qty, "1.5");
    EXPECT_EQ(o.detaillist[1]->item_discount, 2.0);
    EXPECT_EQ(o.detaillist[1]->order_sort, 2);
  }
  // Keys written with escapes, keys given twice, and answers the tape leaves to nlohmann.
  const std::string others[] = {
      R"({"bResult":true,"errMsg":"","sErrCode":"1","oResult":[{"order\u0049d":"E1","c\u0061ution":"x"}]})",
      R"({"bResult":true,"errMsg":"","sErrCode":"1","oResult":[{"orderId":"A","status":1,"orderId":"B","status":null}]})",
      R"({"oResult":[{"orderId":"A"}],"bResult":true,"errMsg":"","sErrCode":"1","oResult":[{"orderId":"Z"}]})",
      "\xEF\xBB\xBF"
      R"({"bResult":true,"errMsg":"","sErrCode":"1","oResult":[{"orderId":"BOM"}]})",
      R"({"bResult":true,"errMsg":"","sErrCode":"1","oResult":[{"orderId":"A","daySeq":123456789012345678901}]})",
      "{\"bResult\":true,\"errMsg\":\"\",\"sErrCode\":\"1\",\"oResult\":[{\"orderId\":\"A\xFF\"}]}",
  };
  for (const auto& t : others) {
    SCOPED_TRACE(FixUtf8(t));
    ExpectSameRecords(t);
  }
  TOrderList orders;
  ASSERT_TRUE(TOrderHelper::JSONToOrderList(1, TSDKRespondHelper::JSONToRespond(others[0]).oResult, orders));
  EXPECT_EQ(orders.at(0)->orderId, "E1");
  EXPECT_EQ(orders[0]->remark, "x");
  ASSERT_TRUE(TOrderHelper::JSONToOrderList(1, TSDKRespondHelper::JSONToRespond(others[1]).oResult, orders));
  EXPECT_EQ(orders.at(0)->orderId, "B");
  EXPECT_EQ(orders[0]->status, 0);
  ASSERT_TRUE(TOrderHelper::JSONToOrderList(1, TSDKRespondHelper::JSONToRespond(others[2]).oResult, orders));
  EXPECT_EQ(orders.at(0)->orderId, "Z");
  ASSERT_TRUE(TOrderHelper::JSONToOrderList(1, TSDKRespondHelper::JSONToRespond(others[3]).oResult, orders));
  EXPECT_EQ(orders.at(0)->orderId, "BOM");
}

TEST(AnswerReading, DamagedAnswersGiveTheSameRecordsBothWays) {
  test::TFixedClock clock(EncodeDateTime(2024, 5, 6, 7, 8, 9));
  size_t taken = 0;
  for (const auto& s : DamagedAnswers(3000)) {
    SCOPED_TRACE(FixUtf8(s));
    if (TJSONTape().Read(s)) ++taken;
    ExpectSameRecords(s);
    if (HasFatalFailure() || HasNonfatalFailure()) break;
  }
  EXPECT_GT(taken, 150u);
}

TEST(AnswerReading, ResultValueIsBuiltOnceAndShared) {
  const std::string text =
      R"({"bResult":true,"errMsg":"","sErrCode":"1","oResult": [ {"orderId":"A","v":1.50}, null ] })";
  const TSDKRespond r = TSDKRespondHelper::JSONToRespond(text);
  ASSERT_TRUE(r.oResult);
  EXPECT_TRUE(r.oResult.IsArray());
  EXPECT_FALSE(r.oResult.IsNull());
  EXPECT_EQ(r.oResult.Text(), R"([ {"orderId":"A","v":1.50}, null ])");  // as the answer carried it

  // Threads that look at the value at the same time all get the one value.
  const TSDKRespond copy = r;
  std::vector<const TJSONValue*> seen(4, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&, i] { seen[i] = (i % 2 ? copy : r).oResult.get(); });
  }
  for (auto& t : threads) t.join();
  for (const TJSONValue* v : seen) EXPECT_EQ(v, seen[0]);
  ASSERT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0]->dump(), R"([{"orderId":"A","v":1.5},null])");

  struct Case {
    const char* text;
    bool present, isNull, isArray;
    const char* json;
  } cases[] = {
      {R"({"bResult":true,"errMsg":"","sErrCode":"1","oResult":null})", true, true, false, "null"},
      {R"({"bResult":true,"errMsg":"","sErrCode":"1","oResult":"[]"})", true, false, false, R"("[]")"},
      {R"({"bResult":true,"errMsg":"","sErrCode":"1"})", false, false, false, ""},
      // read into a document (an integer beyond 64 bits): the text is written from it
      {R"({"bResult":true,"errMsg":"","sErrCode":"1","n":123456789012345678901234567890,"oResult":[ 1 ]})", true, false,
       true, "[1]"},
      // a byte that is no UTF-8: the mended answer goes the tape's way, its text as it stands there
      {"{\"bResult\":true,\"errMsg\":\"\\u0041\xFF\",\"sErrCode\":\"1\",\"oResult\":[ 1 ]}", true, false, true,
       "[ 1 ]"},
      {"{\"bResult\":true,\"errMsg\":\"\xFF\",\"sErrCode\":\"1\",\"oResult\":null}", true, true, false, "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(FixUtf8(c.text));
    const TSDKRespond a = TSDKRespondHelper::JSONToRespond(c.text);
    EXPECT_TRUE(a.bResult);
    EXPECT_EQ(static_cast<bool>(a.oResult), c.present);
    EXPECT_EQ(a.oResult == nullptr, !c.present);
    EXPECT_EQ(a.oResult.IsNull(), c.isNull);
    EXPECT_EQ(a.oResult.IsArray(), c.isArray);
    EXPECT_EQ(a.oResult.Text(), c.json);
    if (c.present) {
      EXPECT_EQ(a.oResult->dump(), TJSONValue::parse(FixUtf8(c.text))["oResult"].dump());
    }
  }
}

}  // namespace
}  // namespace nv
