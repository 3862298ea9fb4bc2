// The embedded store engine: T-SQL built-ins, the catalogue views, the batch forms, the table
// functions and the all-or-nothing rule of the native procedures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "foundation/date_time.h"
#include "store/sqlite/builtins.h"
#include "store/sqlite/procedures.h"
#include "store/sqlite/sqlite_connection.h"
#include "store_fixture.h"

namespace nv {
namespace {

// Each test gets a fresh program folder with engine.db opened in O2O mode, which takes T-SQL
// forms, and a table t keyed on a. The helpers fail the test with both the error and the SQL text.
class SqliteEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    FConn.SetDatabase(FDir.Path() + "engine.db");
    FConn.SetCreateMissing(true);
    std::string err;
    ASSERT_TRUE(FConn.Connect(err)) << err;
    Exec("create table t(a varchar(10) not null, b int, c decimal(18,2), primary key(a))");
  }
  void Exec(const std::string& aSql) {
    std::string err;
    ASSERT_TRUE(FConn.Exec(aSql, err)) << err << "\n" << aSql;
  }
  TField Scalar(const std::string& aSql) {
    TDataSet ds;
    std::string err;
    EXPECT_TRUE(FConn.Open(aSql, ds, err)) << err << "\n" << aSql;
    // An empty result yields the text "<no row>" instead of reading a cell, so a missing row shows
    // up as a readable mismatch.
    return ds.IsEmpty() ? TField(std::string("<no row>")) : ds.Cell(0, 0);
  }
  test::TProgramDir FDir;
  // Declared after FDir, so it is destroyed before FDir.
  TSqliteConnection FConn{TSqliteConnection::TMode::O2O};
};

TEST_F(SqliteEngine, UsesWalJournal) {
  // The O2O connection opens the file in write-ahead logging mode, which is why -wal and -shm
  // files exist beside the database.
  EXPECT_EQ(Scalar("pragma journal_mode").AsString(), "wal");
}

// The store holds tokens and customers' orders: its file and its journal files are the owner's
// alone, also when an earlier version left them readable by others. The POS's exchange files
// (plain mode) are not ours to change.
TEST(SqliteStoreFiles, AreReadableByTheOwnerOnly) {
  test::TProgramDir dir;
  // Under umask 022 a new file would get 0644, so the default mask cannot be what makes the O2O
  // files private. The old mask is restored before the last check.
  const mode_t old = ::umask(022);
  auto mode = [](const std::string& aFile) {
    struct stat st {};
    EXPECT_EQ(::stat(aFile.c_str(), &st), 0) << aFile;
    // Keeps only the permission bits and drops the file type bits.
    return st.st_mode & 07777;
  };
  auto open = [](TSqliteConnection& aConn, const std::string& aFile) {
    aConn.SetDatabase(aFile);
    aConn.SetCreateMissing(true);
    std::string err;
    ASSERT_TRUE(aConn.Connect(err)) << err;
    ASSERT_TRUE(aConn.Exec("create table t(a int)", err)) << err;
  };
  const std::string fresh = dir.Path() + "fresh.db";
  TSqliteConnection a{TSqliteConnection::TMode::O2O};
  open(a, fresh);
  // The database, its write-ahead log and its shared-memory file must each end at 0600.
  for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(mode(fresh + suffix), 0600u) << suffix;

  // Made by an earlier version for everyone to read, journal files included.
  const std::string older = dir.Path() + "older.db";
  {
    // A plain-mode connection builds the older file and turns WAL on through ExecNative. The
    // insert makes the journal files exist, and all three are then widened to 0644.
    TSqliteConnection p{TSqliteConnection::TMode::Plain};
    open(p, older);
    std::string err;
    ASSERT_TRUE(p.ExecNative("pragma journal_mode=WAL", err)) << err;
    ASSERT_TRUE(p.Exec("insert into t values(1)", err)) << err;
    for (const char* suffix : {"", "-wal", "-shm"}) ::chmod((older + suffix).c_str(), 0644);
    // O2O mode opens the same file while p still holds it, so the -wal and -shm files are still
    // present, and must narrow all three back to 0600.
    TSqliteConnection b{TSqliteConnection::TMode::O2O};
    b.SetDatabase(older);
    ASSERT_TRUE(b.Connect(err)) << err;
    for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(mode(older + suffix), 0600u) << suffix;
  }
  const std::string pos = dir.Path() + "pos.db";
  TSqliteConnection c{TSqliteConnection::TMode::Plain};
  open(c, pos);
  ::umask(old);
  // The plain-mode file keeps the 0644 that umask 022 gave it.
  EXPECT_EQ(mode(pos), 0644u);
}

// Each expression is selected through the O2O connection and compared as text. len ignores
// trailing blanks, so 'ab  ' gives 2, and len, left and right count characters, not UTF-8 bytes.
// charindex is 1-based and gives 0 when absent. datediff counts boundaries crossed, so 10:59:59 to
// 11:00:00 is one hour. dateadd by a month clamps to the last day of the shorter month.
TEST_F(SqliteEngine, TsqlBuiltins) {
  struct Case {
    const char* expr;
    const char* text;
  } cases[] = {
      {"isnull(null,'x')", "x"},
      {"isnull('a','x')", "a"},
      {"len('ab  ')", "2"},
      {"len(N'宫保鸡丁')", "4"},
      {"left(N'宫保鸡丁',2)", "宫保"},
      {"right('0000007',5)", "00007"},
      {"Right(N'宫保鸡丁',3)", "保鸡丁"},
      {"charindex('01','a,01,02')", "3"},
      {"charindex('x','abc')", "0"},
      {"convert(varchar,'2018-07-27 10:11:12',112)", "20180727"},
      {"convert(varchar(10),'2018-07-27 10:11:12',120)", "2018-07-27"},
      {"convert(int,'42')", "42"},
      {"datediff(hh,'2018-07-27 10:59:59','2018-07-27 11:00:00')", "1"},
      {"datediff(dd,'2018-07-27 23:00:00','2018-07-28 01:00:00')", "1"},
      {"datediff(mi,'2018-07-27 10:00:30','2018-07-27 10:01:10')", "1"},
      {"dateadd(day,1,'2018-07-31 10:00:00')", "2018-08-01 10:00:00.000"},
      {"dateadd(month,1,'2018-01-31 00:00:00')", "2018-02-28 00:00:00.000"},
      {"datepart(hh,'2018-07-27 10:11:12')", "10"},
      {"fn_o2o_getfileext('C:\\pic\\a.b.jpg')", "jpg"},
      {"fn_o2o_getfileext('noext')", ""},
      {"dbo.fn_o2o_getfilename('C:\\pic\\a.jpg')", "a.jpg"},
      {"fn_o2o_getfilename('/srv/pic/b.png')", "b.png"},
      {"fn_o2o_getfilename2('C:\\pic\\a.b.jpg')", "a.b"},
      {"fn_o2o_getfilepath('C:\\pic\\a.jpg')", "C:\\pic"},
      {"fn_o2o_getfilepath('a.jpg')", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Scalar(std::string("select ") + c.expr).AsString(), c.text) << c.expr;
}

TEST_F(SqliteEngine, GetdateFollowsTheClock) {
  // getdate reads the clock through the now provider, so a fixed provider makes its text exact to
  // the millisecond. A failing EXPECT does not end the test, so the nullptr reset below still
  // runs.
  SetNowProvider([] { return EncodeDateTime(2019, 1, 2, 3, 4, 5, 6); });
  EXPECT_EQ(Scalar("select getdate()").AsString(), "2019-01-02 03:04:05.006");
  EXPECT_EQ(Scalar("select GETDATE()").AsString(), "2019-01-02 03:04:05.006");
  SetNowProvider(nullptr);
}

TEST_F(SqliteEngine, CatalogueViewsAnswerExistenceTests) {
  // The catalogue views match names without regard to case ('T' finds t, 'B' finds b). Object_id
  // takes an N'' literal or a dbo. prefix and gives null for an unknown name.
  EXPECT_EQ(Scalar("select count(*) from sysobjects where name='T' and xtype='U'").AsInteger(), 1);
  EXPECT_EQ(Scalar("select count(*) from sysobjects where name='nosuch'").AsInteger(), 0);
  EXPECT_EQ(Scalar("select count(*) from syscolumns where id=Object_id(N't') and name='B'").AsInteger(), 1);
  EXPECT_EQ(Scalar("select count(*) from syscolumns where id=OBJECT_ID(N'dbo.t') and name='zz'").AsInteger(), 0);
  EXPECT_TRUE(Scalar("select Object_id('nosuch')").IsNull());
  // The built-in procedures and functions exist as far as the scripts can tell.
  EXPECT_EQ(Scalar("select count(*) from sysobjects where name='pr_o2o_set_pull_order_json'").AsInteger(), 1);
  // Built-in functions are listed with xtype FN.
  EXPECT_EQ(Scalar("select xtype from sysobjects where name='fn_o2o_getfileext'").AsString(), "FN");
}

TEST_F(SqliteEngine, IfExistsElseBatch) {
  // The whole if exists ... else form runs as one batch: the first run inserts b=1, and the next
  // two update it to 2 and then 3.
  const std::string upsert =
      "if exists(select 1 from t where a='k') update t set b=b+1 where a='k' else insert into t(a,b) values('k',1)";
  Exec(upsert);
  Exec(upsert);
  Exec(upsert);
  EXPECT_EQ(Scalar("select b from t where a='k'").AsInteger(), 3);
  // The second guard sees the column the first one added, so d is added once. t then has a, b, c
  // and d, four columns, and here syscolumns is filtered on the bare table name as id.
  Exec(
      "if not exists(select 1 from syscolumns where id=Object_id('t') and name='d') alter table t add d int;"
      "if not exists(select 1 from syscolumns where id=Object_id('t') and name='d') alter table t add d int;");
  EXPECT_EQ(Scalar("select count(*) from syscolumns where id='t'").AsInteger(), 4);
}

TEST_F(SqliteEngine, SelectTopAndNationalLiterals) {
  Exec("insert into t(a,b) values(N'甲',1); insert into t(a,b) values(N'乙',2); insert into t(a,b) values('c',3)");
  TDataSet ds;
  std::string err;
  // With order by b desc, top 2 yields b=3 and then b=2, and the N'' literal keeps its UTF-8 text.
  ASSERT_TRUE(FConn.Open("select top 2 a from t order by b desc", ds, err)) << err;
  ASSERT_EQ(ds.RecordCount(), 2);
  EXPECT_EQ(ds.Cell(0, 0).AsString(), "c");
  EXPECT_EQ(ds.Cell(1, 0).AsString(), "乙");
}

TEST_F(SqliteEngine, ValuesComeBackTyped) {
  Exec("insert into t(a,b,c) values('x',7,12.5)");
  TDataSet ds;
  std::string err;
  ASSERT_TRUE(FConn.Open("select a, b, c, null as n from t", ds, err)) << err;
  // Cells keep their storage class: varchar comes back as text, int as integer, the decimal 12.5
  // as real, and a null column as null.
  EXPECT_TRUE(ds.Cell(0, 0).IsText());
  EXPECT_TRUE(ds.Cell(0, 1).IsInteger());
  EXPECT_TRUE(ds.Cell(0, 2).IsReal());
  EXPECT_TRUE(ds.Cell(0, 3).IsNull());
  EXPECT_EQ(ds.FindFieldIndex("C"), 2);  // columns are found without regard to case
}

TEST_F(SqliteEngine, UnknownProcedureAndBadSqlFail) {
  std::string err;
  EXPECT_FALSE(FConn.Exec("exec pr_o2o_nosuch 'a'", err));
  // An unknown procedure gets a message worded like the server's, while a bad SQL statement passes
  // on the engine's own message.
  EXPECT_EQ(err, "Could not find stored procedure 'pr_o2o_nosuch'.");
  EXPECT_FALSE(FConn.Exec("select * from nosuch", err));
  EXPECT_NE(err.find("no such table"), std::string::npos) << err;
}

TEST_F(SqliteEngine, PlainModeRunsSqliteAsItStands) {
  // A default-built connection is in plain mode on the same file, where isnull is unknown but
  // ifnull works.
  TSqliteConnection plain;
  plain.SetDatabase(FDir.Path() + "engine.db");
  std::string err;
  ASSERT_TRUE(plain.Connect(err)) << err;
  TDataSet ds;
  // T-SQL forms mean nothing here.
  EXPECT_FALSE(plain.Open("select isnull(null,1)", ds, err));
  ASSERT_TRUE(plain.Open("select ifnull(null,1)", ds, err)) << err;
  EXPECT_EQ(ds.Cell(0, 0).AsInteger(), 1);
}

TEST_F(SqliteEngine, TrimStringsCutsToTheDeclaredLength) {
  Exec("create table p(code varchar(4), name text)");
  Exec("insert into p values(N'甲乙丙丁戊', 'long text stays')");
  TSqliteConnection down;
  down.SetDatabase(FDir.Path() + "engine.db");
  // With SetTrimStrings, text longer than its declared varchar length is cut to that length in
  // characters: five characters under varchar(4) come back as four. A text column has no length
  // and stays whole.
  down.SetTrimStrings(true);
  std::string err;
  ASSERT_TRUE(down.Connect(err)) << err;
  TDataSet ds;
  ASSERT_TRUE(down.Open("select code, name from p", ds, err)) << err;
  EXPECT_EQ(ds.Cell(0, 0).AsString(), "甲乙丙丁");
  EXPECT_EQ(ds.Cell(0, 1).AsString(), "long text stays");
}

// Statements that differ only in their values share one prepared statement: what they answer must
// be what each text says, also where a number is not a value and after the schema changed.
TEST_F(SqliteEngine, StatementsSharingAShapeAnswerEachTheirOwnText) {
  TSqliteConnection plain;
  plain.SetDatabase(FDir.Path() + "engine.db");
  std::string err;
  ASSERT_TRUE(plain.Connect(err)) << err;
  // The plain connection builds s. One key holds a doubled quote so that an escaped literal takes
  // part in the shape sharing.
  for (const char* sql : {"create table s(k varchar(10), n int, x real)", "insert into s values('a', 2, 1.5)",
                          "insert into s values('b''q', 1, 2.5)", "insert into s values('c', 3, -0.25)"})
    ASSERT_TRUE(plain.Exec(sql, err)) << err << "\n" << sql;
  struct Case {
    const char* sql;
    const char* column;  // name of the first result column
    const char* first;   // first row, first column
    int rows;
  } cases[] = {
      {"select k, n from s order by 2", "k", "b'q", 3},  // a column position, not a value
      {"select k, n from s order by 2 desc limit 1", "k", "c", 1},
      {"select 'lit'", "'lit'", "lit", 1},  // its name is its text
      {"select n from s where k='a'", "n", "2", 1},
      {"select n from s where k='b''q'", "n", "1", 1},  // same shape, other value
      {"select n from s where k='c' -- it's a comment", "n", "3", 1},
      {"select x from s where n=3", "x", "-0.25", 1},
      {"select x from s where n=1", "x", "2.5", 1},
      {"select cast(n as varchar(1)) || 'z' as t from s where x=1.5", "t", "2z", 1},
      {"select count(*) from s where k in ('a','c')", "count(*)", "2", 1},
  };
  // Each text is checked on row count, first column name and first value, so a kept statement
  // answering for another text of the same shape would show a wrong value or name. order by 2
  // stays a column position: ordered by n, the key b'q (n=1) comes first.
  for (const auto& c : cases) {
    TDataSet ds;
    ASSERT_TRUE(plain.Open(c.sql, ds, err)) << err << "\n" << c.sql;
    ASSERT_EQ(ds.RecordCount(), c.rows) << c.sql;
    EXPECT_EQ(ds.FieldName(0), c.column) << c.sql;
    EXPECT_EQ(ds.Cell(0, 0).AsString(), c.first) << c.sql;
  }

  // A kept statement after the table gained a column, through this connection and another one.
  TDataSet ds;
  // This select * on plain is run before the schema change.
  ASSERT_TRUE(plain.Open("select * from s where k='a'", ds, err)) << err;
  EXPECT_EQ(ds.FieldCount(), 3);
  // The column is added through FConn, a second connection on the same file. The next select * on
  // plain must show four columns, with m at its default 7 for the existing row.
  Exec("alter table s add column m int default 7");
  ASSERT_TRUE(plain.Open("select * from s where k='c'", ds, err)) << err;
  ASSERT_EQ(ds.FieldCount(), 4);
  EXPECT_EQ(ds.Cell(0, 3).AsInteger(), 7);
  std::vector<std::pair<std::string, std::string>> cols;
  // FConn must see changes made through plain: 4 columns, then 5 after w is added, with the table
  // name matched without regard to case and the new column last.
  ASSERT_TRUE(FConn.TableColumns("s", cols, err)) << err;
  ASSERT_EQ(cols.size(), 4u);
  ASSERT_TRUE(plain.Exec("alter table s add column w text", err)) << err;
  ASSERT_TRUE(FConn.TableColumns("S", cols, err)) << err;
  ASSERT_EQ(cols.size(), 5u);
  EXPECT_EQ(cols.back().first, "w");
}

}  // namespace
}  // namespace nv
