/*
 * Checks an in-memory table that has named columns, rows of fields that are either typed or null,
 * and a forward cursor. Sample builds two rows whose cells differ in type, so the same column can
 * be read as integer, text, float or date. Every test calls First before reading, because field
 * lookups read the row under the cursor.
 */
#include "foundation/data_set.h"

#include <gtest/gtest.h>

namespace nv {
namespace {

TDataSet Sample() {
  TDataSet ds;
  ds.SetColumns({"OrderId", "status", "total", "create_date", "memo"});
  ds.AppendRow({TField(std::string("A1")), TField(int64_t{4}), TField(27.5), TField(std::string("2018-07-27 10:00:00")),
                TField()});
  ds.AppendRow({TField(std::string("A2")), TField(std::string("8")), TField(std::string("x")), TField(),
                TField(std::string(""))});
  return ds;
}

TEST(DataSet, ColumnsByNameWithoutCase) {
  TDataSet ds = Sample();
  ds.First();
  ASSERT_NE(ds.FindField("orderid"), nullptr);
  EXPECT_EQ(ds.FieldByName("ORDERID").AsString(), "A1");
  EXPECT_EQ(ds.FindField("nope"), nullptr);
  // A missing column gives nullptr from FindField, but FieldByName throws std::out_of_range.
  EXPECT_THROW(ds.FieldByName("nope"), std::out_of_range);
}

TEST(DataSet, NullsAreDistinguishable) {
  TDataSet ds = Sample();
  ds.First();
  EXPECT_TRUE(ds.FieldByName("memo").IsNull());
  ds.Next();
  EXPECT_FALSE(ds.FieldByName("memo").IsNull());
  EXPECT_TRUE(ds.FieldByName("create_date").IsNull());
  // A null date still reads as 0.0, the day-count origin, so only IsNull tells it apart from a
  // real value.
  EXPECT_DOUBLE_EQ(ds.FieldByName("create_date").AsDateTime(), 0.0);
}

TEST(DataSet, TypedReads) {
  TDataSet ds = Sample();
  ds.First();
  EXPECT_EQ(ds.FieldByName("status").AsInteger(), 4);
  EXPECT_EQ(ds.FieldByName("status").AsString(), "4");
  EXPECT_DOUBLE_EQ(ds.FieldByName("total").AsFloat(), 27.5);
  EXPECT_EQ(DateTimeToStr(ds.FieldByName("create_date").AsDateTime()), "2018-07-27 10:00:00");
  ds.Next();
  EXPECT_EQ(ds.FieldByName("status").AsInteger(), 8);
  // The text "x" in a float column reads as 0.0 rather than throwing.
  EXPECT_DOUBLE_EQ(ds.FieldByName("total").AsFloat(), 0.0);
}

TEST(DataSet, CursorWalk) {
  TDataSet ds = Sample();
  int n = 0;
  for (ds.First(); !ds.Eof(); ds.Next()) ++n;
  EXPECT_EQ(n, 2);
  EXPECT_EQ(ds.FindField("status"), nullptr);  // past the end
  TDataSet empty;
  empty.SetColumns({"a"});
  empty.First();
  EXPECT_TRUE(empty.Eof());
}

}  // namespace
}  // namespace nv
