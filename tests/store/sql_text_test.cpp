/*
 * Pins down the text helpers that turn values into SQL literals and clean driver error text. Each
 * test runs a table of inputs through one helper and compares the result with the exact expected
 * string. On a mismatch the test streams the input, so the failing row is named.
 */
#include <gtest/gtest.h>

#include "foundation/date_time.h"
#include "store/dm.h"
#include "store/sql_text.h"

namespace nv {
namespace {

// One input and its exact expected output. Both are narrow strings, so UTF-8 text is compared byte
// for byte.
struct TextCase {
  const char* in;
  const char* out;
};

TEST(SqlText, SqlQuotedDoublesQuotesAndKeepsEverythingElse) {
  // Only the single quote is doubled and the whole is wrapped in quotes. An empty input gives an
  // empty literal, and a quote-led injection text stays inside the literal.
  const TextCase cases[] = {
      {"O'Brien", "'O''Brien'"},
      {"", "''"},
      {"''", "''''''"},
      {"a\\b", "'a\\b'"},                          // backslash is no escape in SQL text
      {"line1\nline2\r\n", "'line1\nline2\r\n'"},  // line breaks stay inside the literal
      {"宫保鸡丁 'hot' x", "'宫保鸡丁 ''hot'' x'"},
      {"'; drop table o2o_t_order; --", "'''; drop table o2o_t_order; --'"},
  };
  for (const auto& c : cases) EXPECT_EQ(SqlQuoted(c.in), c.out) << c.in;
}

TEST(SqlText, SqlQuotedListTrimsDropsEmptiesAndQuotes) {
  // Commas split items, each item is trimmed and blank items are dropped. A list with nothing left
  // still yields one empty literal rather than empty text. Double quotes keep a comma inside one
  // item.
  const TextCase cases[] = {
      {"a, ,b", "'a','b'"},
      {"", "''"},
      {" , ,", "''"},
      {" a ,b ", "'a','b'"},
      {"\"x,y\",z", "'x,y','z'"},
      {"O'B,c", "'O''B','c'"},
      {"可乐,雪碧", "'可乐','雪碧'"},
  };
  for (const auto& c : cases) EXPECT_EQ(SqlQuotedList(c.in), c.out) << c.in;
}

TEST(SqlText, SqlOneLineTurnsBreaksIntoBlanks) {
  // A tab becomes one blank and the CR LF pair two blanks, hence the two blanks before "from".
  EXPECT_EQ(SqlOneLine("select\t*\r\nfrom x\n"), "select *  from x ");
}

TEST(SqlText, SqlDateTimeNullRuleAndFormat) {
  // With nulls allowed, any value below one in magnitude (0, 0.5, -0.5) prints null, and 1.0
  // prints the day after day zero. Without nulls allowed, zero prints day zero itself.
  const TDateTime when = EncodeDateTime(2018, 7, 27, 10, 0, 0);
  struct Case {
    bool nullAllowed;
    TDateTime value;
    const char* out;
  } cases[] = {
      {true, 0, "null"},
      {true, 0.5, "null"},
      {true, -0.5, "null"},
      {true, 1.0, "'1899-12-31 00:00:00'"},
      {true, when, "'2018-07-27 10:00:00'"},
      {false, 0, "'1899-12-30 00:00:00'"},
      {false, when, "'2018-07-27 10:00:00'"},
  };
  for (const auto& c : cases) EXPECT_EQ(SqlDateTime(c.nullAllowed, c.value), c.out) << c.value;
}

TEST(SqlText, SqlDateAndTimeAndMoney) {
  const TDateTime when = EncodeDateTime(2018, 7, 27, 10, 11, 12);
  // SqlDateAndTime keeps the date part of the value and puts the given time text in place of
  // 10:11:12.
  EXPECT_EQ(SqlDateAndTime("00:00:00", when), "'2018-07-27 00:00:00'");
  EXPECT_EQ(SqlDateAndTime("23:59:59", when), "'2018-07-27 23:59:59'");
  // SqlMoney formats with the picture and then quotes: 0.126 rounds up to 0.13, and 1.234567 at
  // four places gives 1.2346.
  EXPECT_EQ(SqlMoney("#0.00", 5), "'5.00'");
  EXPECT_EQ(SqlMoney("#0.00", 12.5), "'12.50'");
  EXPECT_EQ(SqlMoney("#0.00", 0.126), "'0.13'");
  EXPECT_EQ(SqlMoney("0.0000", 1.234567), "'1.2346'");
}

TEST(SqlText, GetErroMessageStripsDriverPrefixes) {
  // Driver tags are removed from the start of the text and of each following line. Other bracketed
  // tags and an empty tag remain, and untagged or empty text passes unchanged.
  const TextCase cases[] = {
      {"[FireDAC][Phys][ODBC][Microsoft][ODBC SQL Server Driver][SQL Server]Invalid object name 'x'.",
       "Invalid object name 'x'."},
      {"[unixODBC][FreeTDS][SQL Server]Login failed for user 'sa'.", "Login failed for user 'sa'."},
      {"[SQLite]no such table: t", "no such table: t"},
      {"[unixODBC][Driver Manager]Data source name not found", "Data source name not found"},
      {"[FreeTDS][SQL Server]first\n[FreeTDS][SQL Server]second", "first\nsecond"},
      {"no such column: x", "no such column: x"},
      {"[升级]更新商品出错", "[升级]更新商品出错"},  // our own tags stay
      {"[] empty tag stays", "[] empty tag stays"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TDM::GetErroMessage(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace nv
