#include "foundation/text.h"

#include <gtest/gtest.h>

namespace nv {
namespace {

TEST(Text, TrimAndCase) {
  EXPECT_EQ(Trim("\t a b \r\n"), "a b");
  EXPECT_EQ(TrimRight(std::string("ab\0\0", 4)), "ab");
  EXPECT_TRUE(SameText("DB_PinePOS", "db_pinepos"));
  EXPECT_FALSE(SameText("ab", "abc"));
  EXPECT_TRUE(ContainsText("db_PINEPOS_nvwaimai", "_pinepos"));
  EXPECT_EQ(LowerCase("ABC松岭"), "abc松岭");
}

TEST(Text, IntegerParsing) {
  struct Case {
    const char* text;
    int want;
  } cases[] = {{"12", 12}, {"-7", -7},  {"+3", 3},           {" 5", 5}, {"0.8", -1},
               {"", -1},   {"12a", -1}, {"99999999999", -1}, {"-", -1}, {"2147483647", 2147483647}};
  for (const auto& c : cases) EXPECT_EQ(StrToIntDef(c.text, -1), c.want) << c.text;
}

TEST(Text, RealParsingAndWriting) {
  EXPECT_DOUBLE_EQ(StrToFloatDef("3.5", 0), 3.5);
  EXPECT_DOUBLE_EQ(StrToFloatDef("1e2", 0), 100);
  EXPECT_DOUBLE_EQ(StrToFloatDef("3,5", -1), -1);
  EXPECT_DOUBLE_EQ(StrToFloatDef("nan", -1), -1);
  EXPECT_DOUBLE_EQ(StrToFloatDef("0x10", -1), -1);
  EXPECT_EQ(FloatToStr(0.1 + 0.2), "0.3");
  EXPECT_EQ(FloatToStr(27), "27");
  EXPECT_EQ(FloatToStr(-0.0), "0");
  EXPECT_EQ(FloatToStr(123456789012.5), "123456789012.5");
}

TEST(Text, FormatFloatPatterns) {
  struct Case {
    const char* pattern;
    double value;
    const char* want;
  } cases[] = {
      {"#0.00", 12.5, "12.50"},   {"#0.00", 0, "0.00"},      {"#0.00", 2.675, "2.68"},
      {"#0.00", -0.001, "0.00"},  {"###0.##", 1024, "1024"}, {"###0.##", 1.5, "1.5"},
      {"###0.##", 0.999, "1"},    {"0.0000", 0.9, "0.9000"}, {"#,##0.00", 1234567.891, "1,234,567.89"},
      {"#0.00", -3.456, "-3.46"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFloat(c.pattern, c.value), c.want) << c.pattern << " " << c.value;
}

TEST(Text, Utf16Counting) {
  EXPECT_EQ(Utf16Length("abc"), 3u);
  EXPECT_EQ(Utf16Length("松岭POS"), 5u);
  EXPECT_EQ(Utf16Length("😀"), 2u);
  EXPECT_EQ(Utf16Copy("松岭POS快餐版", 1, 3), "岭PO");
  // A cut surrogate pair is dropped rather than split.
  EXPECT_EQ(Utf16Copy("a😀b", 0, 2), "a");
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16("外卖😀")), "外卖😀");
}

TEST(Text, GbkRoundTrip) {
  const std::string text = "松岭POS商业版";
  std::string gbk = Utf8ToAnsi(text);
  EXPECT_EQ(gbk.size(), 13u);  // five Chinese characters of two bytes, three ASCII
  EXPECT_EQ(AnsiToUtf8(gbk), text);
  // A character GBK cannot hold becomes '?'.
  EXPECT_EQ(AnsiToUtf8(Utf8ToAnsi("a😀b")), "a?b");
}

// What a SQL Server text column of a size keeps: nvarchar counts UTF-16 units, varchar counts GBK
// bytes (a character outside GBK is stored as one "?"); whole characters only.
TEST(Text, CutToColumnSize) {
  struct Case {
    const char* in;
    size_t size;
    bool wide;
    const char* out;
  } cases[] = {
      {"abcdef", 4, false, "abcd"},
      {"abc", 4, false, "abc"},
      {"宫保鸡丁", 4, false, "宫保"},
      {"宫保鸡丁", 5, false, "宫保"},  // half a character is not kept
      {"a宫保", 4, false, "a宫"},
      {"😀😀a", 3, false, "😀😀a"},  // outside GBK: one byte each
      {"宫保鸡丁", 3, true, "宫保鸡"},
      {"😀😀", 3, true, "😀"},  // a surrogate pair is not cut
      {"", 2, true, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CutToColumnSize(c.in, c.size, c.wide), c.out) << c.in << " " << c.size;
  // The longest item property a platform sends (its limit is 100 characters) in varchar(50).
  std::string prop;
  for (int i = 0; i < 100; ++i) prop += "辣";
  EXPECT_EQ(Utf16Length(CutToColumnSize(prop, 50, false)), 25u);
}

// Texts from outside: what reaches the store and the POS drops its control characters (tabs and
// line breaks read as blanks); what reaches the log shows them, so a text stays on its own line.
TEST(Text, ControlCharacters) {
  struct Case {
    std::string in, stripped, escaped;
  } cases[] = {
      {"少放辣", "少放辣", "少放辣"},
      {"a\tb", "a b", "a\tb"},
      {"line1\r\nline2", "line1  line2", "line1\\r\\nline2"},
      {std::string("nul\0in", 6), "nulin", "nul\\x00in"},
      {"\x1b[31mred\x1b[0m", "[31mred[0m", "\\x1B[31mred\\x1B[0m"},
      {"del\x7f", "del", "del\\x7F"},
      {"nel\xc2\x85"
       "end",
       "nelend", "nel\\u0085end"},                       // C1 control U+0085
      {"\xc2\xa0nbsp", "\xc2\xa0nbsp", "\xc2\xa0nbsp"},  // U+00A0 is no control
      {"ls\xe2\x80\xa8ps\xe2\x80\xa9", "ls\xe2\x80\xa8ps\xe2\x80\xa9", "ls\\u2028ps\\u2029"},
      {"cut\xc2", "cut\xc2", "cut\xc2"},  // a lead byte at the end is left to the UTF-8 repair
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StripControls(c.in), c.stripped) << c.in;
    EXPECT_EQ(EscapeControls(c.in), c.escaped) << c.in;
  }
}

TEST(Text, Hex) {
  EXPECT_EQ(BytesToHex("\x01\xab", true), "01AB");
  std::string out;
  EXPECT_TRUE(HexToBytes("01ab", out));
  EXPECT_EQ(out, "\x01\xab");
  EXPECT_FALSE(HexToBytes("0", out));
  EXPECT_FALSE(HexToBytes("zz", out));
}

TEST(Text, SplitAndReplace) {
  auto parts = SplitString("a,,b", ",");
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[1], "");
  EXPECT_EQ(ReplaceAll("aXbXc", "X", "YY"), "aYYbYYc");
}

}  // namespace
}  // namespace nv
