// The ODBC engine through the real unixODBC driver manager, against the SQLite ODBC driver
// ("SQLite3" in odbcinst.ini): connect, run batches, read typed values and nulls, Unicode text,
// errors without driver prefixes.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include "store/dm.h"
#include "store/odbc_connection.h"
#include "store_fixture.h"

namespace nv {
namespace {

// True when unixODBC knows the driver (the tests need libsqliteodbc installed).
bool DriverInstalled(const std::string& aName) {
  // Allocates its own ODBC environment, apart from the connection under test, and frees it before
  // returning; a failed allocation counts as the driver not being installed.
  SQLHENV env = SQL_NULL_HENV;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return false;
  // The driver manager expects an ODBC version on the environment before calls such as SQLDrivers.
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLCHAR desc[256], attrs[1024];
  SQLSMALLINT dl = 0, al = 0;
  bool found = false;
  SQLUSMALLINT dir = SQL_FETCH_FIRST;
  // SQLDrivers walks the installed driver list: SQL_FETCH_FIRST on the first call, SQL_FETCH_NEXT
  // after it, until it stops succeeding at the end of the list.
  while (SQL_SUCCEEDED(SQLDrivers(env, dir, desc, sizeof desc, &dl, attrs, sizeof attrs, &al))) {
    // Exact, case-sensitive comparison with the driver description; the loop runs on to the end of
    // the list even after a match.
    if (aName == reinterpret_cast<char*>(desc)) found = true;
    dir = SQL_FETCH_NEXT;
  }
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return found;
}

class OdbcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps every test of this fixture from running where the driver is missing;
    // the connection is then never opened.
    if (!DriverInstalled("SQLite3")) GTEST_SKIP() << "the SQLite3 ODBC driver is not installed";
    // Each test gets a fresh program directory, so the database file starts empty; the path is
    // joined straight to the file name.
    FConn.SetConnectionString("Driver=SQLite3;Database=" + FDir.Path() + "odbc.db;");
    std::string err;
    ASSERT_TRUE(FConn.Connect(err)) << err;
  }
  void Exec(const std::string& aSql) {
    std::string err;
    // An ASSERT in a helper returns only from the helper, so the calling test goes on after a
    // failed statement.
    ASSERT_TRUE(FConn.Exec(aSql, err)) << err;
  }
  test::TProgramDir FDir;
  // The SQLite ODBC driver stands in for the server here, so the connection speaks its dialect.
  TOdbcConnection FConn{SqliteDialect()};
};

TEST_F(OdbcTest, TypedValuesNullsAndUnicode) {
  Exec("create table t(id integer primary key, name varchar(50), price double, qty int, memo text)");
  // The doubled single quote is SQL's escape, so the value read back must hold a single quote next
  // to the CJK text.
  Exec("insert into t values(1, '宫保鸡丁 ''辣''', 18.5, 2, null)");
  Exec("insert into t values(2, 'Cola', 3.0, null, 'x')");
  TDataSet ds;
  std::string err;
  ASSERT_TRUE(FConn.Open("select id, name, price, qty, memo from t order by id", ds, err)) << err;
  ASSERT_EQ(ds.RecordCount(), 2);
  // The integer column arrives as an integer value, not as text.
  EXPECT_TRUE(ds.Cell(0, 0).IsInteger());
  EXPECT_EQ(ds.Cell(0, 0).AsLargeInt(), 1);
  EXPECT_EQ(ds.Cell(0, 1).AsString(), "宫保鸡丁 '辣'");
  EXPECT_TRUE(ds.Cell(0, 2).IsReal());
  EXPECT_DOUBLE_EQ(ds.Cell(0, 2).AsFloat(), 18.5);
  EXPECT_EQ(ds.Cell(0, 3).AsInteger(), 2);
  // SQL null stays distinct from an empty string or zero.
  EXPECT_TRUE(ds.Cell(0, 4).IsNull());
  EXPECT_TRUE(ds.Cell(1, 3).IsNull());
  EXPECT_EQ(ds.Cell(1, 4).AsString(), "x");
  // The select names its columns in lower case, so finding "PRICE" at index 2 means field lookup
  // ignores letter case.
  EXPECT_EQ(ds.FindFieldIndex("PRICE"), 2);
}

TEST_F(OdbcTest, LongTextsArriveWhole) {
  Exec("create table t(memo text)");
  std::string longText;
  for (int i = 0; i < 3000; ++i) longText += "外卖";  // 18000 bytes: read in several pieces
  Exec("insert into t values('" + longText + "')");
  TDataSet ds;
  std::string err;
  ASSERT_TRUE(FConn.Open("select memo from t", ds, err)) << err;
  // The whole value is compared byte for byte, so any piece lost or repeated between reads shows
  // here.
  EXPECT_EQ(ds.Cell(0, 0).AsString(), longText);
}

TEST_F(OdbcTest, EmptyResultsAndStatementsWithoutRows) {
  Exec("create table t(a int)");
  Exec("update t set a=1");  // touches no row
  TDataSet ds;
  std::string err;
  ASSERT_TRUE(FConn.Open("select a from t", ds, err)) << err;
  // An empty result still carries its column list: one field and no records.
  EXPECT_EQ(ds.FieldCount(), 1);
  EXPECT_TRUE(ds.IsEmpty());
}

TEST_F(OdbcTest, ErrorsAreReportedWithoutDriverPrefixes) {
  std::string err;
  EXPECT_FALSE(FConn.Exec("select * from no_such_table", err));
  EXPECT_NE(err.find("no such table"), std::string::npos) << err;
  // The message must keep no bracketed prefix such as those of the driver manager or the driver.
  EXPECT_EQ(TDM::GetErroMessage(err).find('['), std::string::npos) << TDM::GetErroMessage(err);
  TDataSet ds;
  // A statement that fails to prepare leaves the dataset empty.
  EXPECT_FALSE(FConn.Open("selec 1", ds, err));
  EXPECT_TRUE(ds.IsEmpty());
}

TEST_F(OdbcTest, ReconnectsAfterClose) {
  std::string err;
  EXPECT_FALSE(FConn.Lost());
  ASSERT_TRUE(FConn.Close(err)) << err;
  EXPECT_FALSE(FConn.Connected());
  // Once closed, the connection does not reopen on its own, so the statement fails.
  EXPECT_FALSE(FConn.Exec("select 1", err));
  // Connect reuses the connection string set in SetUp.
  ASSERT_TRUE(FConn.Connect(err)) << err;
  EXPECT_TRUE(FConn.Exec("select 1", err)) << err;
}

TEST_F(OdbcTest, StoreModuleRunsThroughOdbc) {
  TDM dm;
  std::string err;
  // The module gets its own database file, apart from the fixture's connection.
  ASSERT_TRUE(dm.OdbcConn(err, "Driver=SQLite3;Database=" + FDir.Path() + "dm.db;", SqliteDialect())) << err;
  EXPECT_TRUE(dm.SqlConnTest(err)) << err;
  // The pooled module closes the connection after each statement and opens it again when needed.
  EXPECT_TRUE(dm.SqlExec(err, "create table t(a varchar(10))")) << err;
  EXPECT_TRUE(dm.SqlExec(err, "insert into t values('甲')")) << err;
  EXPECT_EQ(dm.SqlCount("select * from t"), 1);
  EXPECT_EQ(dm.SqlValue("select a from t", TField()).AsString(), "甲");
  // The query fails on a missing table: -1 instead of a count, with the message in err.
  EXPECT_EQ(dm.SqlCount("select * from nowhere", err), -1);
  EXPECT_EQ(err.find("[SQLite]"), std::string::npos) << err;
}

TEST(Odbc, ConnectFailuresAreMessages) {
  TDM dm;
  std::string err;
  // No such driver exists, so the driver manager refuses the connect; the password in the string
  // must not appear in the message.
  EXPECT_FALSE(dm.OdbcConn(err, "Driver=NoSuchDriver;Database=x;PWD=topsecret;"));
  // rfind with position 0 is a starts-with test on the fixed connect-failure prefix.
  EXPECT_TRUE(err.rfind("连接数据库失败：", 0) == 0) << err;
  EXPECT_EQ(err.find("topsecret"), std::string::npos);
  EXPECT_EQ(err.find("[unixODBC]"), std::string::npos) << err;
  // After the failed connect the connection check fails as well.
  EXPECT_FALSE(dm.SqlCheckConn(err));
}

TEST(Odbc, SqlServerConnectionString) {
  EXPECT_EQ(TOdbcConnection::SqlServerConnectionString("FreeTDS", "127.0.0.1,1433", "sa", "p;w}d", "nvdinner_01"),
            "Driver=FreeTDS;Server=127.0.0.1;Port=1433;Database=nvdinner_01;UID=sa;PWD={p;w}}d};"
            "ClientCharset=UTF-8;TDS_Version=7.3;");
  // Without a comma no Port key is written, and an empty password still becomes {}.
  EXPECT_EQ(TOdbcConnection::SqlServerConnectionString("FreeTDS", "db.shop.lan", "sa", "", "x"),
            "Driver=FreeTDS;Server=db.shop.lan;Database=x;UID=sa;PWD={};ClientCharset=UTF-8;TDS_Version=7.3;");
}

}  // namespace
}  // namespace nv
