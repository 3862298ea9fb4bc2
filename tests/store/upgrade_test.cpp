// Start-up of the store: packages, versions, the product rules, DBInit's checks and the pine POS
// files.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <regex>
#include <set>
#include <thread>

#include "foundation/nv_lib.h"
#include "foundation/text.h"
#include "pos/pos_link.h"
#include "store/up_package.h"
#include "store_fixture.h"

namespace nv {
namespace {

using test::TProgramDir;

std::string AppliedVersion(TNVO2ODM& aDM, const std::string& aVarNo) {
  TParam p;
  std::string err;
  if (aDM.GetParam("0", "0", "0", "0", aVarNo, p, err) <= 0) return "<none>";
  return p.var_param1;
}

// What the shipped public package of the embedded store holds: its scripts, the newest version
// among them and the o2o tables they create (read from the package, so adding a script to it does
// not change these tests).
struct TShipped {
  size_t Scripts = 0;
  std::string Latest;
  int Tables = 0;
};

// Latest starts empty, whose version number is 0, so a row replaces it only when its number is
// larger. Table names go into a lower-cased set, so a table created by two scripts or spelt in two
// cases counts once.
TShipped Shipped(const std::string& aDir) {
  std::vector<TUpScript> rows;
  std::string err;
  EXPECT_TRUE(ReadPackage(aDir + "data/sqlite/99999.dat", rows, err)) << err;
  TShipped s;
  s.Scripts = rows.size();
  // Only the create table if not exists form of o2o_t_ names is counted, case ignored.
  const std::regex table(R"(create table if not exists (o2o_t_\w+))", std::regex::icase);
  std::set<std::string> names;
  for (const auto& r : rows) {
    if (UpVersionNumber(r.s_Finally_UpTime) > UpVersionNumber(s.Latest)) s.Latest = r.s_Finally_UpTime;
    for (std::sregex_iterator it(r.m_UpTxt.begin(), r.m_UpTxt.end(), table), end; it != end; ++it)
      names.insert(LowerCase((*it)[1].str()));
  }
  s.Tables = static_cast<int>(names.size());
  return s;
}

// Opens the store file of the folder as a new process would, and runs the upgrade.
struct TStart {
  // ok is true only when both the store connection and the upgrade succeed. The && skips the
  // upgrade after a failed connection, and erro holds the failure text.
  TNVO2ODM dm;
  std::string erro;
  bool ok = false;
  explicit TStart(const std::string& aSoftVer) {
    dm.SetSoftVer(aSoftVer);
    ok = dm.SQLiteStoreConn(erro, "data/o2o.db") && dm.DBUpgrader(erro);
  }
};

// For each key, the removed store file is rebuilt: every script of the public package runs once,
// A0002 becomes the package's newest version, and each o2o table it creates exists. A second start
// on the same file runs no script.
TEST(Upgrade, FreshStoreIsBuiltFromThePackageAndASecondStartRunsNothing) {
  TProgramDir dir;
  dir.CopyPackages();
  for (const char* key : {"db_waimai_nvwaimai", "db_pinepos_nvwaimai"}) {
    std::filesystem::remove(dir.Path() + "data/o2o.db");
    {
      // first is destroyed at the closing brace, before second opens the same file.
      TStart first(key);
      ASSERT_TRUE(first.ok) << first.erro;
      const TShipped shipped = Shipped(dir.Path());
      // At least 15 tables keeps the equalities below from passing on an empty or tiny package
      // read.
      EXPECT_GE(shipped.Tables, 15);
      EXPECT_EQ(first.dm.UpgradeRuns().size(), shipped.Scripts) << key;
      EXPECT_EQ(AppliedVersion(first.dm, "A0002"), shipped.Latest);
      EXPECT_EQ(first.dm.SqlCount("select 1 from sysobjects where name like 'o2o_t_%' and xtype='U'"), shipped.Tables);
    }
    TStart second(key);
    ASSERT_TRUE(second.ok) << second.erro;
    EXPECT_TRUE(second.dm.UpgradeRuns().empty()) << key;
  }
}

// db_oms stores no A0002 version, so both starts run every public script, and the second start
// still succeeds.
TEST(Upgrade, OtherProductsRunThePublicPackageAtEveryStart) {
  TProgramDir dir;
  dir.CopyPackages();
  {
    TStart first("db_oms");
    ASSERT_TRUE(first.ok) << first.erro;
    EXPECT_EQ(first.dm.UpgradeRuns().size(), Shipped(dir.Path()).Scripts);
    EXPECT_EQ(AppliedVersion(first.dm, "A0002"), "<none>");
  }
  TStart second("db_oms");
  ASSERT_TRUE(second.ok) << second.erro;
  EXPECT_EQ(second.dm.UpgradeRuns().size(), Shipped(dir.Path()).Scripts);  // the guarded scripts run again
}

TEST(Upgrade, MissingPackageIsAcceptedOnlyForPinePOS) {
  TProgramDir dir;
  dir.CopyPackages();
  struct Case {
    const char* key;
    bool result;
    const char* message;
  } cases[] = {
      {"db_pinepos_nvwaimai", true, "数据升级文件不存在：data/sqlite/00035.dat"},
      {"db_t3dinner_nvdinner", false, "数据升级文件不存在：data/sqlite/00016.dat"},
  };
  // Both keys run the public package and then look for their own package, which this folder lacks.
  // The POS key treats the missing file as a warning and keeps ok true, the other key fails, and
  // both report the file in erro.
  for (const auto& c : cases) {
    TStart s(c.key);
    EXPECT_EQ(s.ok, c.result) << c.key;
    EXPECT_EQ(s.erro, c.message);
    EXPECT_EQ(AppliedVersion(s.dm, "A0002"), Shipped(dir.Path()).Latest) << "the public package ran first";
  }
  // ProductPackage maps a product key, matched exactly and with case, to its package number.
  // Unknown keys give empty text.
  EXPECT_EQ(TNVO2ODM::ProductPackage("db_k5sypro_nvk5bzpro"), "00012");
  EXPECT_EQ(TNVO2ODM::ProductPackage("db_pinefood_nvfood"), "00038");
  EXPECT_EQ(TNVO2ODM::ProductPackage("DB_T3DINNER_NVDINNER"), "");  // the exact key only
  EXPECT_EQ(TNVO2ODM::ProductPackage("db_unknown"), "");
}

// A package of our own: the stored version decides which scripts run.
TEST(Upgrade, ScriptsNewerThanTheStoredVersionRun) {
  TProgramDir dir;
  dir.CopyPackages();
  {
    TStart s("db_waimai_nvwaimai");
    ASSERT_TRUE(s.ok) << s.erro;
  }
  // The stored version is the shipped package's newest; one script of that version, one after it.
  const std::string latest = Shipped(dir.Path()).Latest;
  // Keeps the first 11 characters, the prefix, six digits and dot, and adds one to the trailing
  // number, so a trailing 1000 becomes 1001.
  const std::string newer = latest.substr(0, 11) + IntToStr(StrToIntDef(latest.substr(11), 0) + 1);
  std::vector<TUpScript> scripts = {
      {latest, "same.sql", "", "create table marker_same(a int)", "TB", "", 1, "99999"},
      {newer, "newer.sql", "", "create table marker_newer(a int)\r\nGO\r\ninsert into marker_newer values(1)", "OT", "",
       2, "99999"},
  };
  std::string err;
  // Overwrites the public package with these two rows. same.sql has the stored version, so it is
  // not newer and is skipped. newer.sql runs both batches split at GO, and the stored version
  // moves to newer.
  ASSERT_TRUE(WritePackage(dir.Path() + "data/sqlite/99999.dat", scripts, err)) << err;
  TStart s("db_waimai_nvwaimai");
  ASSERT_TRUE(s.ok) << s.erro;
  EXPECT_EQ(s.dm.UpgradeRuns(), (std::vector<std::string>{"99999:newer.sql"}));
  EXPECT_EQ(s.dm.SqlCount("select 1 from marker_newer"), 1);
  EXPECT_EQ(s.dm.SqlCount("select 1 from sysobjects where name='marker_same'"), 0);
  EXPECT_EQ(AppliedVersion(s.dm, "A0002"), newer);
}

TEST(Upgrade, AFailingScriptStopsAndLeavesTheVersion) {
  TProgramDir dir;
  dir.CopyPackages();
  {
    TStart s("db_waimai_nvwaimai");
    ASSERT_TRUE(s.ok) << s.erro;
  }
  const std::string latest = Shipped(dir.Path()).Latest;
  // Three scripts newer than the stored version, run in order: ok.sql runs and stays, bad.sql
  // fails on its misspelt keyword, and later.sql never runs. The stored version stays at the
  // shipped latest, not at ok.sql's version.
  std::vector<TUpScript> scripts = {
      {"Ver.991231.0000", "ok.sql", "", "create table marker_ok(a int)", "OT", "", 1, "99999"},
      {"Ver.991231.0001", "bad.sql", "", "create tabel broken(a int)", "TB", "", 2, "99999"},
      {"Ver.991231.0002", "later.sql", "", "create table marker_later(a int)", "OT", "", 3, "99999"},
  };
  std::string err;
  ASSERT_TRUE(WritePackage(dir.Path() + "data/sqlite/99999.dat", scripts, err)) << err;
  TStart s("db_waimai_nvwaimai");
  EXPECT_FALSE(s.ok);
  EXPECT_TRUE(StartsWith(s.erro, "升级数据库表失败：")) << s.erro;
  // No bracket in the message means driver tags were stripped from the engine's text.
  EXPECT_EQ(s.erro.find('['), std::string::npos) << "driver prefixes stripped: " << s.erro;
  EXPECT_EQ(s.dm.SqlCount("select 1 from sysobjects where name='marker_ok'"), 1);
  EXPECT_EQ(s.dm.SqlCount("select 1 from sysobjects where name='marker_later'"), 0);
  EXPECT_EQ(AppliedVersion(s.dm, "A0002"), latest);
}

// On SQLite a function or procedure script succeeds only when it names a built-in object, and the
// type code is matched without regard to case. A procedure with no built-in fails with a message
// naming it.
TEST(Upgrade, FunctionAndProcedureScriptsOnSqliteNameBuiltInObjects) {
  TProgramDir dir;
  dir.CopyPackages();
  TStart s("db_waimai_nvwaimai");
  ASSERT_TRUE(s.ok) << s.erro;
  std::string err;
  EXPECT_TRUE(s.dm.UpgradeScript("FN", "f.sql", err, "fn_o2o_getfileext(@Path nvarchar(1024)) returns x", ""));
  EXPECT_TRUE(
      s.dm.UpgradeScript("pr", "p.sql", err, "pr_o2o_add_msg_info\r\n@wmid varchar(20)", "pr_o2o_add_msg_info"));
  EXPECT_FALSE(s.dm.UpgradeScript("PR", "p.sql", err, "pr_o2o_other @a int", "pr_o2o_other"));
  EXPECT_TRUE(StartsWith(err, "升级过程“pr_o2o_other”失败：")) << err;
}

TEST(Store, SqlCountOfAFailingStatement) {
  TProgramDir dir;
  TNVO2ODM dm;
  std::string err;
  ASSERT_TRUE(dm.SQLiteStoreConn(err, "o2o.db")) << err;
  // A failing statement gives -1 from SqlCount with the engine message, false from SqlExists and
  // the default from SqlValue. A union of two rows counts 2.
  EXPECT_EQ(dm.SqlCount("select * from no_such_table", err), -1);
  EXPECT_EQ(err, "no such table: no_such_table");
  EXPECT_FALSE(dm.SqlExists("select * from no_such_table", err));
  EXPECT_EQ(dm.SqlValue("select * from no_such_table", TField(std::string("def"))).AsString(), "def");
  EXPECT_EQ(dm.SqlCount("select 1 union select 2"), 2);
  EXPECT_TRUE(dm.SqlConnTest(err));
  EXPECT_TRUE(std::filesystem::exists(dir.Path() + "o2o.db")) << "a bare store name lives in the program folder";
}

TEST(Store, SqlValuePicksTheColumn) {
  TProgramDir dir;
  TNVO2ODM dm;
  std::string err;
  ASSERT_TRUE(dm.SQLiteStoreConn(err, "o2o.db")) << err;
  const TField def(std::string("def"));
  // SqlValue reads the first row: the named column, matched without regard to case, or the first
  // column when no name is given. A missing column, a null cell or no row each give the default.
  EXPECT_EQ(dm.SqlValue("select 1 as a, 'x' as b", def, "B").AsString(), "x");
  EXPECT_EQ(dm.SqlValue("select 1 as a, 'x' as b", def).AsInteger(), 1);
  EXPECT_EQ(dm.SqlValue("select 1 as a", def, "missing").AsString(), "def");
  EXPECT_EQ(dm.SqlValue("select null as a", def).AsString(), "def");
  EXPECT_EQ(dm.SqlValue("select 1 as a where 1=0", def).AsString(), "def");
  // FieldExists is false for an unknown table and for an empty table name.
  EXPECT_TRUE(dm.FieldExists("o2o_t_none", "x") == false);
  EXPECT_FALSE(dm.FieldExists("", "a"));
}

TEST(Store, SQLiteConnTakesBareNamesFromTheProgramFolder) {
  TProgramDir dir;
  {
    sqlite3* db = nullptr;
    // The file is made directly with sqlite3, so SQLiteConn finds an existing file.
    sqlite3_open((dir.Path() + "pkg.dat").c_str(), &db);
    sqlite3_exec(db, "create table x(a)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  TNVO2ODM dm;
  std::string err;
  // A bare name resolves to the program folder. A missing file fails with the message followed by
  // the full path.
  EXPECT_TRUE(dm.SQLiteConn(err, "pkg.dat")) << err;
  EXPECT_EQ(dm.FSqliteConn()->Database(), dir.Path() + "pkg.dat");
  EXPECT_FALSE(dm.SQLiteConn(err, "missing.dat"));
  EXPECT_EQ(err, "数据文件不存在" + dir.Path() + "missing.dat");
}

TEST(Store, FailedStatementsReleaseTheLock) {
  TProgramDir dir;
  TNVO2ODM dm;
  std::string err;
  ASSERT_TRUE(dm.SQLiteStoreConn(err, "o2o.db")) << err;
  // Each failed SqlExec and SqlOpen must release the store lock. Three rounds of failures run
  // first, and the create afterwards would block if any of them kept the lock.
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(dm.SqlExec(err, "insert into nowhere values(1)"));
    TDataSet ds;
    EXPECT_FALSE(dm.SqlOpen(err, ds, "select * from nowhere"));
  }
  // A deadlock would hang here.
  EXPECT_TRUE(dm.SqlExec(err, "create table t(a int)")) << err;
}

// ---- DBInit ----

class DBInitTest : public ::testing::Test {
 protected:
  void SetUp() override { FDir.CopyPackages(); }
  TProgramDir FDir;
};

// Each case leaves one SQL Server setting empty. DBInit must fail naming that setting before any
// connection object exists, and the store stays not initialised.
TEST_F(DBInitTest, SqlServerSettingsAreCheckedBeforeConnecting) {
  struct Case {
    const char* settings;
    const char* message;
  } cases[] = {
      {"DBHost=\nDBUser=sa\nDBName=x\n", "数据库服务器未配置"},
      {"DBHost=127.0.0.1,1433\nDBUser=\nDBName=x\n", "数据库登录账号未配置"},
      {"DBHost=127.0.0.1,1433\nDBUser=sa\nDBName=\n", "数据库名未配置"},
  };
  for (const auto& c : cases) {
    FDir.WriteIni(std::string("[Option]\nSoftVer=db_t3dinner_nvdinner\n[db_t3dinner_nvdinner]\nDBEngine=mssql\n") +
                  c.settings);
    TNVO2ODM dm;
    std::string err;
    EXPECT_FALSE(dm.DBInit(err));
    EXPECT_EQ(err, c.message);
    EXPECT_EQ(dm.FDConnection(), nullptr) << "no connection attempted";
    EXPECT_FALSE(dm.IsDBInited());
  }
}

TEST_F(DBInitTest, FailedSqlServerLoginNeverShowsThePassword) {
  const std::string secret = "Pw;d}s3cr3t";
  const std::string enc = TnvLib::AESEncrypt(secret, "#Qm3t+7Kp/Wd2=");
  ASSERT_FALSE(enc.empty());
  FDir.WriteIni(
      "[Option]\nSoftVer=db_t3dinner_nvdinner\n[db_t3dinner_nvdinner]\nDBEngine=mssql\n"
      "DBHost=127.0.0.1,1\nDBUser=sa\nDBPswd=" +
      enc + "\nDBName=nvdinner_01\n");
  TNVO2ODM dm;
  std::string err;
  // Port 1 is not reachable, so the login fails. The error has the connect prefix, and neither the
  // decrypted password nor a driver tag appears in it.
  EXPECT_FALSE(dm.DBInit(err));
  EXPECT_TRUE(StartsWith(err, "连接数据库失败：")) << err;
  EXPECT_EQ(err.find(secret), std::string::npos);
  EXPECT_EQ(err.find("[FreeTDS]"), std::string::npos);
}

// A product that needs SQL Server refuses DBEngine=sqlite with a message naming both, and no store
// file is created.
TEST_F(DBInitTest, SqlServerProductsRefuseTheSqliteStore) {
  FDir.WriteIni("[Option]\nSoftVer=db_k5sypro_nvk5bzpro\n[db_k5sypro_nvk5bzpro]\nDBEngine=sqlite\n");
  TNVO2ODM dm;
  std::string err;
  EXPECT_FALSE(dm.DBInit(err));
  EXPECT_NE(err.find("SQL Server"), std::string::npos) << err;
  EXPECT_NE(err.find("DBEngine"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(FDir.Path() + "data/o2o.db"));
  // AllowsSqliteStore is true for the four keys listed first and false for the four listed after
  // them.
  for (const char* key : {"db_oms", "db_waimai_nvwaimai", "db_pinepos_nvwaimai", "db_pineposfood_nvwaimai"})
    EXPECT_TRUE(TNVO2ODM::AllowsSqliteStore(key)) << key;
  for (const char* key : {"db_k5sypro_nvk5bzpro", "db_t3dinner_nvdinner", "db_shopsy_nvshop_sy", "db_pinefood_nvfood"})
    EXPECT_FALSE(TNVO2ODM::AllowsSqliteStore(key)) << key;
}

// Without "DBEngine" the store is SQL Server when the product has no embedded form or its section
// names a server, and the embedded store otherwise.
TEST_F(DBInitTest, EngineDefaultFollowsTheProductAndItsServerKeys) {
  struct Case {
    const char* softver;
    const char* keys;
    const char* engine;
  } cases[] = {
      {"db_oms", "", "sqlite"},
      {"db_pinepos_nvwaimai", "DBSoftPath=/x/\n", "sqlite"},
      {"db_waimai_nvwaimai", "DBHost=10.0.0.5,1433\n", "mssql"},
      {"db_oms", "DBName=pos\n", "mssql"},
      {"db_oms", "DBUser=sa\nDBPswd=x\n", "mssql"},
      {"db_oms", "DBHost=\n", "sqlite"},
      {"db_k5sypro_nvk5bzpro", "", "mssql"},
      {"db_t3dinner_nvdinner", "DBHost=1.2.3.4\n", "mssql"},
  };
  for (const auto& c : cases) {
    FDir.WriteIni(std::string("[Option]\nSoftVer=") + c.softver + "\n[" + c.softver + "]\n" + c.keys);
    // DefaultEngine reads the product section just written. db_oms and the POS key pick sqlite
    // unless a DBHost, DBName or DBUser key has a value; an empty DBHost does not count. Both
    // server products pick mssql.
    EXPECT_EQ(TNVO2ODM::DefaultEngine(c.softver), c.engine) << c.softver << " " << c.keys;
  }
  // A SQL Server product configured with its server keys only goes to that server (here it
  // cannot be reached) instead of refusing the embedded store.
  FDir.WriteIni(
      "[Option]\nSoftVer=db_t3dinner_nvdinner\n[db_t3dinner_nvdinner]\nDBHost=127.0.0.1,1\nDBUser=sa\n"
      "DBName=pos\n");
  TNVO2ODM dm;
  std::string err;
  EXPECT_FALSE(dm.DBInit(err));
  EXPECT_TRUE(StartsWith(err, "连接数据库失败：")) << err;
}

TEST_F(DBInitTest, DefaultProductGetsTheEmbeddedStore) {
  // An ini without an Option section falls back to db_oms with the SQLite dialect and creates
  // data/o2o.db.
  FDir.WriteIni("[Main]\nIsDebug=0\n");
  TNVO2ODM dm;
  std::string err;
  ASSERT_TRUE(dm.DBInit(err)) << err;
  EXPECT_TRUE(dm.IsDBInited());
  EXPECT_EQ(dm.SoftVer(), "db_oms");
  EXPECT_EQ(dm.Dialect().Engine(), TDBEngine::Sqlite);
  EXPECT_TRUE(std::filesystem::exists(FDir.Path() + "data/o2o.db"));
}

TEST_F(DBInitTest, UnknownEngineIsRefused) {
  FDir.WriteIni("[Option]\nSoftVer=db_oms\n[db_oms]\nDBEngine=oracle\n");
  TNVO2ODM dm;
  std::string err;
  // An unknown engine name is refused, and the message quotes it.
  EXPECT_FALSE(dm.DBInit(err));
  EXPECT_NE(err.find("oracle"), std::string::npos);
}

// The pine POS folder: Down.pos with master data, Up.pos (possibly missing).
void MakePosFile(const std::string& aFile, const std::string& aSql) {
  // Creates the parent folders and a SQLite file built by the given SQL. ASSERT_* may be used here
  // because the function returns void.
  std::filesystem::create_directories(std::filesystem::path(aFile).parent_path());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(aFile.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, aSql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// One dm goes through three stages: no PosData folder, then no Down.pos, then no Up.pos. The third
// stage drops the trailing separator from the path and still finds the folder. Down.pos is
// connected before the Up.pos check fails, and the store stays not initialised.
TEST_F(DBInitTest, PinePosFolderChecks) {
  const std::string pos = FDir.Path() + "pinepos/";
  const std::string ini = "[Option]\nSoftVer=db_pinepos_nvwaimai\n[db_pinepos_nvwaimai]\nDBSoftPath=";
  TNVO2ODM dm;
  std::string err;

  FDir.WriteIni(ini + pos + "\n");
  EXPECT_FALSE(dm.DBInit(err));
  EXPECT_EQ(err, "请设置正确的松岭安装目录！\n当前设置的目录为：" + pos);

  std::filesystem::create_directories(pos + "PosData");
  EXPECT_FALSE(dm.DBInit(err));
  EXPECT_EQ(err, "本地数据文件[Down.pos]不存在，请设置正确的松岭软件目录");

  MakePosFile(pos + "PosData/Down.pos",
              "create table bi_item(item_id int, item_barcode varchar(20));"
              "insert into bi_item values(1001,'6901234567890'),(1002,'');");
  FDir.WriteIni(ini + FDir.Path() + "pinepos\n");  // without the trailing separator
  EXPECT_FALSE(dm.DBInit(err));
  EXPECT_EQ(err, "本地数据文件[Up.pos]不存在，请设置正确的松岭POS目录");
  ASSERT_NE(dm.FDownSqliteConn(), nullptr);
  EXPECT_TRUE(dm.FDownSqliteConn()->Connected()) << "Down.pos was opened first";
  EXPECT_FALSE(dm.IsDBInited());
}

// The first start warns of the missing product package and gets three items with an empty, a null
// and a set barcode. The second start with the POS link fills the empty and null barcodes from
// bi_item in Down.pos by item number, quote included. Item 1003 has no bi_item row and keeps its
// value.
TEST_F(DBInitTest, PinePosDataFixFillsMissingBarcodes) {
  const std::string pos = FDir.Path() + "pinepos/";
  MakePosFile(pos + "PosData/Down.pos",
              "create table bi_item(item_id int, item_barcode varchar(20));"
              "insert into bi_item values(1001,'6901234567890'),(1002,'69''quote');");
  MakePosFile(pos + "PosData/Up.pos", "create table pos_master(a int);");
  FDir.WriteIni("[Option]\nSoftVer=db_pinepos_nvwaimai\n[db_pinepos_nvwaimai]\nDBSoftPath=" + pos + "\n");
  {
    TNVO2ODM dm;
    dm.SetPosLink(std::make_unique<TPosLink>());  // the data fix is the POS module's
    std::string err;
    ASSERT_TRUE(dm.DBInit(err)) << err;
    EXPECT_EQ(err, "数据升级文件不存在：data/sqlite/00035.dat");
    EXPECT_TRUE(dm.IsDBInited());
    // The item rows are inserted by the first dm and must survive its destruction, since the
    // second start reads the same store file.
    ASSERT_TRUE(dm.SqlExec(err,
                           "insert into o2o_t_item_info(wmid,platId,softId,branch_no,item_no,item_subno,"
                           "item_barcode) values('0','0','1','0001','1001','1001',''),"
                           "('0','0','1','0001','1002','1002',null),('0','0','1','0001','1003','1003','keep')"))
        << err;
  }
  TNVO2ODM dm;
  dm.SetPosLink(std::make_unique<TPosLink>());
  std::string err;
  ASSERT_TRUE(dm.DBInit(err)) << err;
  TDataSet ds;
  ASSERT_TRUE(dm.SqlOpen(err, ds, "select item_no, item_barcode from o2o_t_item_info order by item_no")) << err;
  ASSERT_EQ(ds.RecordCount(), 3);
  EXPECT_EQ(ds.Cell(0, 1).AsString(), "6901234567890");
  EXPECT_EQ(ds.Cell(1, 1).AsString(), "69'quote");
  EXPECT_EQ(ds.Cell(2, 1).AsString(), "keep");
}

}  // namespace
}  // namespace nv

namespace nv {
namespace {

// The sync thread and the windows use the store at the same time: the lock keeps every statement
// whole and nothing is lost.
TEST(Store, StatementsFromTwoThreadsAreSerialised) {
  // Two threads each run 200 guarded inserts, each followed by a count of their own rows. Any
  // failed statement, or a count other than i+1 after the i-th insert, is a failure, and the table
  // must end with 400 rows.
  test::TProgramDir dir;
  TNVO2ODM dm;
  std::string err;
  ASSERT_TRUE(dm.SQLiteStoreConn(err, "o2o.db")) << err;
  ASSERT_TRUE(dm.SqlExec(err, "create table t(thread int, n int, note varchar(20))")) << err;
  std::atomic<int> failures{0};
  auto work = [&](int aThread) {
    for (int i = 0; i < 200; ++i) {
      std::string e;
      // The exists guard and the insert are one statement, so the lock covers both, and each
      // thread's numbers stay unique.
      if (!dm.SqlExec(e, "if not exists(select 1 from t where thread=" + std::to_string(aThread) +
                             " and n=" + std::to_string(i) + ") insert into t values(" + std::to_string(aThread) + "," +
                             std::to_string(i) + ",N'线程')"))
        ++failures;
      TDataSet ds;
      // The count is read right after this thread's own insert, so it shows only this thread's
      // rows so far; the other thread's rows differ in thread.
      if (!dm.SqlOpen(e, ds, "select count(*) from t where thread=" + std::to_string(aThread)) ||
          ds.Cell(0, 0).AsInteger() != i + 1)
        ++failures;
    }
  };
  std::thread a(work, 1), b(work, 2);
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(dm.SqlCount("select * from t"), 400);
}

}  // namespace
}  // namespace nv
