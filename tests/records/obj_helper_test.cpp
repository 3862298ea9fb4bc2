/*
 * Checks, through table-driven cases, how the record helpers read values out of parsed JSON and
 * write name/value pairs back out. RepairJsonText is held to mending only what a strict reader
 * rejects, and only inside strings. The TObjHelper readers are held to one set of rules for the
 * text, integer and real views of a value, so each row of a table lists all three outcomes.
 * Service times are read as Unix seconds and shown in UTC+8. The writers are checked byte for
 * byte, and also by parsing their output back.
 */
#include "records/obj_helper.h"

#include <gtest/gtest.h>

#include "foundation/date_time.h"
#include "tests/records/test_util.h"

namespace nv {
namespace {

using test::Parse;

// Reads member "v" of a one-member object, or an absent value when aJSON is empty.
struct TValueCase {
  const char* json;  // text of the value, nullptr = absent
  // Both GetJSONValue(v) and GetStr must return this. JSON null, the text "null" in any letter
  // case, objects and arrays all read as empty.
  std::string text;
  // -7 marks a value refused as an integer. 0.8, 3.0 and 3000000000 all give it; the last one is
  // beyond the 32-bit int maximum of 2147483647.
  int asInt;      // with default -7
  // -7.5 marks a value refused as a real. Quoted numbers are taken, while booleans, "1,5" and
  // "12a" are refused.
  double asReal;  // with default -7.5
};

// What no JSON reader takes is mended inside strings only, without guessing at the structure;
// what a reader takes comes back as it was.
TEST(RepairJsonText, MendsWhatNoReaderTakes) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {R"({"a":"x\ud800y"})", R"({"a":"x\ufffdy"})"},                      // a high surrogate alone
      {R"({"a":"x\udc00"})", R"({"a":"x\ufffd"})"},                        // a low surrogate alone
      {R"({"a":"\ud800\u0041"})", R"({"a":"\ufffd\u0041"})"},              // followed by no low one
      {R"({"a":"\ud800\ud800\udc00"})", R"({"a":"\ufffd\ud800\udc00"})"},  // the second pair holds
      {R"({"a":"\ud83d\ude00"})", R"({"a":"\ud83d\ude00"})"},              // a pair stays
      {R"({"a":"\u12"})", R"({"a":"\ufffd12"})"},                          // too few digits
      {R"({"a":"\q"})", R"({"a":"\\q"})"},                                 // no escape: a backslash
      {"{\"a\":\"x\ty\x01\"}", R"({"a":"x\u0009y\u0001"})"},               // raw control characters
      {"{\"a\":\"\xff\"}", "{\"a\":\"\xEF\xBF\xBD\"}"},                    // no UTF-8
      {"{\"a\":\t1,\n\"b\":\"\\\\ud800\"}",
       "{\"a\":\t1,\n\"b\":\"\\\\ud800\"}"},  // blanks outside strings, an escaped backslash
      {R"({"a":"\"\\\/\b\f\n\r\t"})", R"({"a":"\"\\\/\b\f\n\r\t"})"},
      {R"([1,2,)", R"([1,2,)"},  // structure is not guessed at
      {R"({"a":"cut\)", R"({"a":"cut\\)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(RepairJsonText(c.in), c.out);
    // Only mended inputs that still end in '}' are parsed again. Unchanged inputs such as "[1,2,"
    // and the cut string ending in a backslash would fail any reader.
    if (c.in != c.out && c.out.back() == '}') {
      // With exceptions off, parse returns a discarded value on error. This line therefore checks
      // that every mended object is valid JSON.
      EXPECT_FALSE(TJSONValue::parse(RepairJsonText(c.in), nullptr, false).is_discarded());
    }
  }
}

// Each value goes through both the pointer overloads of GetJSONValue and the key-based GetStr and
// GetInt, and the two routes must agree case by case.
TEST(ObjHelper, ReadsTextIntegerAndRealByTheSameRules) {
  const TValueCase cases[] = {
      {nullptr, "", -7, -7.5},
      {"null", "", -7, -7.5},
      {"\"null\"", "", -7, -7.5},
      {"\"NuLL\"", "", -7, -7.5},
      {"\"abc\"", "abc", -7, -7.5},
      {"\"\"", "", -7, -7.5},
      {"5", "5", 5, 5.0},
      {"-12", "-12", -12, -12.0},
      {"\"42\"", "42", 42, 42.0},
      {"0.8", "0.8", -7, 0.8},
      {"\"0.8\"", "0.8", -7, 0.8},
      {"3.0", "3.0", -7, 3.0},
      {"\"12.5\"", "12.5", -7, 12.5},
      {"\"1,5\"", "1,5", -7, -7.5},
      {"\"12a\"", "12a", -7, -7.5},
      {"3000000000", "3000000000", -7, 3e9},
      {"true", "true", -7, -7.5},
      {"false", "false", -7, -7.5},
      {"{\"a\":1}", "", -7, -7.5},
      {"[1,2]", "", -7, -7.5},
      {"\"中文\"", "中文", -7, -7.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json ? c.json : "(absent)");
    // An absent case parses "{}". Find then returns null, and every getter must fall back to its
    // default.
    TJSONValue obj = c.json ? Parse(std::string("{\"v\":") + c.json + "}") : Parse("{}");
    const TJSONValue* v = TObjHelper::Find(obj, "v");
    EXPECT_EQ(v != nullptr, c.json != nullptr);
    EXPECT_EQ(TObjHelper::GetJSONValue(v), c.text);
    EXPECT_EQ(TObjHelper::GetJSONValue(v, -7), c.asInt);
    EXPECT_DOUBLE_EQ(TObjHelper::GetJSONValue(v, -7.5), c.asReal);
    EXPECT_EQ(TObjHelper::GetStr(obj, "v"), c.text);
    EXPECT_EQ(TObjHelper::GetInt(obj, "v", -7), c.asInt);
  }
}

// Find only looks inside objects, and keys must match exactly: "V" is not "v".
TEST(ObjHelper, FindIgnoresNonObjectsAndKeepsKeyCase) {
  EXPECT_EQ(TObjHelper::Find(Parse("[1]"), "v"), nullptr);
  EXPECT_EQ(TObjHelper::Find(Parse("null"), "v"), nullptr);
  EXPECT_EQ(TObjHelper::Find(Parse("{\"V\":1}"), "v"), nullptr);
}

// 1476705059 is 2016-10-17 11:50:59 UTC, shown 8 hours later as 19:50:59.
TEST(ObjHelper, ServiceTimesAreUnixSecondsInUtc8) {
  const TDateTime def = EncodeDateTime(2020, 2, 3, 4, 5, 6);
  // With this default, a zero time stays 0 instead of taking the default, while the later def is
  // taken.
  const TDateTime oldDef = EncodeDateTime(2017, 12, 1, 0, 0, 0);  // not later than the cut-off
  // Zero, negative, non-numeric, fractional and oversized seconds all fall back to def. Only 0
  // with a zero or old default reads 0. 4102444800 lies past the 32-bit second range and must
  // still show the +8 shift.
  struct Case {
    const char* json;
    TDateTime def;
    std::string expected;  // "" = 0
  } cases[] = {
      {"1476705059", 0, "2016-10-17 19:50:59"},
      {"\"1476705059\"", 0, "2016-10-17 19:50:59"},
      {"0", 0, ""},
      {"0", def, "2020-02-03 04:05:06"},
      {"0", oldDef, ""},
      {"-5", def, "2020-02-03 04:05:06"},
      {"null", def, "2020-02-03 04:05:06"},
      {nullptr, def, "2020-02-03 04:05:06"},
      {"\"abc\"", def, "2020-02-03 04:05:06"},
      {"1476705059.5", def, "2020-02-03 04:05:06"},
      {"99999999999999999", def, "2020-02-03 04:05:06"},
      {"4102444800", 0, "2100-01-01 08:00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json ? c.json : "(absent)");
    TJSONValue obj = c.json ? Parse(std::string("{\"v\":") + c.json + "}") : Parse("{}");
    const TDateTime d = TObjHelper::GetDate(obj, "v", c.def);
    // An empty expectation compares the raw value with 0.0 rather than its text.
    if (c.expected.empty()) {
      EXPECT_EQ(d, 0.0);
    } else {
      EXPECT_EQ(DateTimeToStr(d), c.expected);
    }
  }
  // With no value to read, GetJSONUnixTime gives second 0: the epoch, shown at 08:00 in UTC+8.
  EXPECT_EQ(DateTimeToStr(TObjHelper::GetJSONUnixTime(nullptr)), "1970-01-01 08:00:00");
  TJSONValue ctime = Parse("{\"ctime\":1476705059}");
  EXPECT_EQ(DateTimeToStr(TObjHelper::GetJSONUnixTime(TObjHelper::Find(ctime, "ctime"))), "2016-10-17 19:50:59");
}

TEST(ObjHelper, WritesNameValuePairs) {
  struct Case {
    std::string got;
    std::string expected;
  } cases[] = {
      {TObjHelper::GetJSON("a", std::string("x")), R"("a":"x")"},
      {TObjHelper::GetJSON("a", std::string("")), R"("a":"")"},
      {TObjHelper::GetJSON("remark", std::string("say \"hi\" \\ now")), R"("remark":"say \"hi\" \\ now")"},
      {TObjHelper::GetJSON("t", std::string("a\nb\rc\td\be\ff")), R"("t":"a\nb\rc\td\be\ff")"},
      {TObjHelper::GetJSON("t", std::string("\x01\x1f", 2)), R"("t":"\u0001\u001f")"},
      {TObjHelper::GetJSON("t", std::string("a\0b", 3)), R"("t":"a\u0000b")"},
      {TObjHelper::GetJSON("t", std::string("/中文😀")), "\"t\":\"/中文😀\""},
      {TObjHelper::GetJSON("t", std::string("a\xff"
                                            "b")),
       "\"t\":\"a\xEF\xBF\xBD"
       "b\""},
      {TObjHelper::GetJSON("n", 123), R"("n":123)"},
      {TObjHelper::GetJSON("n", -5), R"("n":-5)"},
      {TObjHelper::GetJSON("r", 12.5), R"("r":12.5)"},
      {TObjHelper::GetJSON("r", 3.0), R"("r":3)"},
      {TObjHelper::GetJSON("r", 0.1 + 0.2), R"("r":0.3)"},
      {TObjHelper::GetJSON("r", 1234567.891), R"("r":1234567.891)"},
      {TObjHelper::GetJSON("r", -0.5), R"("r":-0.5)"},
      {TObjHelper::GetJSONDateTime("d", EncodeDateTime(2016, 10, 17, 19, 50, 59)), R"("d":"2016-10-17 19:50:59")"},
      {TObjHelper::GetJSONDateTime("d", EncodeDateTime(2016, 10, 17, 7, 5, 9)), R"("d":"2016-10-17 07:05:09")"},
      {TObjHelper::GetJSONDateTime("d", 0), R"("d":"")"},
      {TObjHelper::GetJSONDateTime("d", 0.0005), R"("d":"")"},
      {TObjHelper::GetJSONDateTime("d", -3), R"("d":"")"},
      {TObjHelper::GetJSONDateTime("d", 0.0011), R"("d":"1899-12-30 00:01:35")"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

// Every ASCII code from 1 to 127, plus multi-byte UTF-8 text, must survive GetJSON and a parse
// unchanged. NUL is covered by the table above.
TEST(ObjHelper, EveryEscapedTextParsesBackUnchanged) {
  std::string all;
  for (int c = 1; c < 128; ++c) all.push_back(static_cast<char>(c));
  all += "门店「备注」\xF0\x9F\x8D\x9C";
  const std::string pair = "{" + TObjHelper::GetJSON("v", all) + "}";
  // No raw line break may reach the output, so a written pair always stays on one line of text.
  EXPECT_EQ(pair.find('\n'), std::string::npos);
  EXPECT_EQ(Parse(pair)["v"].get<std::string>(), all);
}

}  // namespace
}  // namespace nv
