// Schema upgrades: the public package and the product's package, each a SQLite file of scripts.
#include <algorithm>
#include <filesystem>

#include "foundation/text.h"
#include "store/nvo2o_dm.h"
#include "store/sql_text.h"
#include "store/sqlite/builtins.h"
#include "store/sqlite/procedures.h"
#include "store/up_package.h"

namespace nv {

namespace {

// This package runs first on every upgrade, before any product package.
const char* const kPublicPackage = "99999";

struct TProductPackage {
  const char* key;
  const char* package;
};

// Looked up by the exact key; a key that is not here runs the public package only.
const TProductPackage kProductPackages[] = {
    {"db_waimai_nvwaimai", ""},       {"db_k5sypro_nvk5bzpro", "00012"},    {"db_t3dinner_nvdinner", "00016"},
    {"db_shopsy_nvshop_sy", "00029"}, {"db_pineposfood_nvwaimai", "00034"}, {"db_pinepos_nvwaimai", "00035"},
    {"db_pinefood_nvfood", "00038"},
};

}  // namespace

// The comparison is exact. A key mapped to "" behaves like an unknown key, so only the public
// package runs for it.
std::string TNVO2ODM::ProductPackage(const std::string& aSoftVer) {
  for (const TProductPackage& p : kProductPackages) {
    if (aSoftVer == p.key) return p.package;
  }
  return "";
}

// The path is the dialect's package directory plus the id plus ".dat"; "00012", for example, gives
// "<dir>00012.dat".
std::string TNVO2ODM::PackageFile(const std::string& aPackageId) const {
  return Dialect().PackageDir() + aPackageId + ".dat";
}

// The product package runs only after the public package succeeds; a public failure returns false
// without trying it.
bool TNVO2ODM::DBUpgrader(std::string& aErro) {
  if (!UpgradePackage(kPublicPackage, aErro)) return false;
  const std::string package = ProductPackage(FSoftVer);
  if (package.empty()) return true;
  return UpgradePackage(package, aErro);
}

bool TNVO2ODM::UpgradePackage(const std::string& aPackageId, std::string& aErro) {
  const std::string file = PackageFile(aPackageId);
  std::error_code ec;
  // For a missing file aErro is filled in either case, and IsPinePOS() alone decides whether the
  // call counts as success.
  if (!std::filesystem::is_regular_file(ProgramPath(file), ec)) {
    aErro = "数据升级文件不存在：" + file;
    // The pine POS products ship no package of their own.
    return IsPinePOS();
  }
  if (!SQLiteConn(aErro, file)) return false;

  std::string err;
  // A failure here is only written to aErro and does not stop the upgrade.
  if (!SqlExec(err, Dialect().ParamTableBatch())) aErro = "升级时检查参数表失败，" + err;

  // Each package records its applied version under its own parameter: A0002 for the public
  // package, A0003 for any product package.
  const std::string varNo = aPackageId == kPublicPackage ? "A0002" : "A0003";
  TParam applied;
  err.clear();
  const int found = GetParam("0", "0", "0", "0", varNo, applied, err);
  if (found < 0) {
    aErro = "查询升级版本参数失败，" + err;
    FSqlite->Close(err);
    return false;
  }
  // With no stored parameter the version is "", and each row's UpVersionNumber is compared against
  // UpVersionNumber("").
  const std::string stored = found > 0 ? applied.var_param1 : "";
  const int64_t storedNo = UpVersionNumber(stored);

  TDataSet rows;
  err.clear();
  if (!SqlOpen(err, rows, "select * from T_UPList where 1=1 order by i_UpOrderNo", FSqlite.get())) {
    aErro = "查询“" + aPackageId + "”升级脚本失败：" + err;
    FSqlite->Close(err);
    return false;
  }
  // The package file is read whole; it need not stay open (the updater may replace it).
  FSqlite->Close(err);

  std::string latest = stored;
  // Rows come in i_UpOrderNo order. Each row newer than the stored version runs, and latest ends
  // as the version of the last row run.
  for (rows.First(); !rows.Eof(); rows.Next()) {
    const std::string version = rows.FieldByName("s_Finally_UpTime").AsString();
    if (UpVersionNumber(version) <= storedNo) continue;
    const std::string fileName = rows.FieldByName("s_UpFileNM").AsString();
    if (!UpgradeScript(rows.FieldByName("s_UpType").AsString(), fileName, aErro, rows.FieldByName("m_UpTxt").AsString(),
                       rows.FieldByName("s_UpObject").AsString())) {
      // When a script fails the stored version is not advanced, so the next run starts again from
      // the same stored version.
      return false;
    }
    FUpgradeRuns.push_back(aPackageId + ":" + fileName);
    latest = version;
  }

  // Nothing newer ran, so there is nothing to record.
  if (SameText(latest, stored)) return true;
  // Products whose back office keeps its own SQL Server objects run the public scripts at every
  // start: their version is not recorded.
  const bool record = aPackageId != kPublicPackage || FSoftVer == "db_waimai_nvwaimai" || IsPinePOS();
  if (!record) return true;
  TParam p;
  p.wmid = p.platId = p.softId = p.branch_no = "0";
  p.var_no = varNo;
  p.var_group = "系统参数";
  p.var_style = 0;
  p.var_desc = "";
  p.var_memo = aPackageId;
  p.can_display = "0";
  p.var_param1 = latest;
  err.clear();
  // A failed save leaves the method returning true, with the failure reported only through aErro.
  if (!SetParam("0", "0", "0", "0", &p, err)) aErro = "保存升级版本参数失败，" + err;
  return true;
}

// The script type chooses the path: TB runs the text as a batch, FN and PR create or check a named
// function or procedure, and any other type runs as a batch with the other RemoveBatchSeparators
// flag.
bool TNVO2ODM::UpgradeScript(const std::string& aUpType, const std::string& aUpFileNM, std::string& aErro,
                             const std::string& aUpTxt, const std::string& aUpObject) {
  const std::string text = Trim(aUpTxt);
  std::string err;
  const bool fn = SameText(aUpType, "FN");
  if (SameText(aUpType, "TB")) {
    if (!SqlExec(err, RemoveBatchSeparators(text, true, Dialect().BatchSeparator()))) {
      aErro = "升级数据库表失败：" + err;
      return false;
    }
    return true;
  }
  if (fn || SameText(aUpType, "PR")) {
    const std::string name = ScriptObjectName(text);
    const std::string failure = fn ? std::string("升级数据库函数失败：") : "升级过程“" + aUpObject + "”失败：";
    if (!Dialect().ScriptedObjects()) {
      // This engine has the o2o functions and procedures built in: the script only has to name one.
      const std::string lower = LowerCase(name);
      auto has = [&](const std::vector<std::string>& aNames) {
        return std::find(aNames.begin(), aNames.end(), lower) != aNames.end();
      };
      // For FN a name is accepted if it is a built-in scalar or table function; for PR it must be
      // a built-in procedure. Names are compared lowercased.
      bool known = fn ? has(SqliteScalarFunctionNames()) || has(SqliteTableFunctionNames()) : has(SqliteProcNames());
      if (!known) {
        aErro = failure + "SQLite数据库不支持脚本对象" + name;
        return false;
      }
      return true;
    }
    // Whether sysobjects holds the name decides between alter and create. The script text is
    // appended after that head, so it has to begin at the object's name and definition.
    const bool exists = SqlCount("select 1 from sysobjects where name=" + SqlQuoted(name)) > 0;
    const std::string head =
        fn ? (exists ? "alter function " : "create function ") : (exists ? "alter procedure " : "create procedure ");
    if (!SqlExec(err, head + text)) {
      aErro = failure + err;
      return false;
    }
    return true;
  }
  if (!SqlExec(err, RemoveBatchSeparators(text, false, Dialect().BatchSeparator()))) {
    aErro = "升级数据库失败：" + err;
    return false;
  }
  return true;
}

}  // namespace nv
