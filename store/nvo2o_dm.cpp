/*
 * Sets up the store for the configured product. DBInit reads the product key and its settings
 * section, picks the engine, connects the store and runs the upgrader; for PinePOS products only,
 * it then opens the POS's Down.pos and Up.pos files and runs PosLink's upgrader on them.
 * FIsDBInited is cleared at the start and set only at the end of a successful run. The static
 * helpers classify product keys and build the where-clause fragments that the store's queries
 * append.
 */
#include "store/nvo2o_dm.h"

#include <filesystem>

#include "foundation/nv_lib.h"
#include "foundation/secret_box.h"
#include "foundation/settings.h"
#include "foundation/text.h"
#include "store/sql_text.h"

namespace nv {

namespace fs = std::filesystem;

namespace {

// Every setting is trimmed, so a value made of spaces counts as empty.
std::string Setting(const TSetting& aKey, const std::string& aSection = "") {
  return Trim(ReadSetting(aKey, aSection));
}

// The product the store serves when the configuration names none: the o2o tables alone.
const char* const kNoProduct = "db_oms";

}  // namespace

TNVO2ODM::TNVO2ODM() {
  // The store runs unpooled: its connection stays open once connected.
  FUsePool = false;
}

TNVO2ODM::~TNVO2ODM() {
  // Kitchen printing is stopped, waiting up to kKitchenPrintStopWaitMs, before the POS file
  // connections are closed.
  StopKitchenPrints(kKitchenPrintStopWaitMs);
  std::string ignored;
  if (FDown) FDown->Close(ignored);
  if (FUp) FUp->Close(ignored);
}

bool TNVO2ODM::IsPinePOSKey(const std::string& aSoftVer) {
  return ContainsText(aSoftVer, "_pinepos");
}

bool TNVO2ODM::IsPinePOS() const {
  return IsPinePOSKey(FSoftVer);
}

std::string TNVO2ODM::DBPswdKey() {
  return Setting(setting::DBPswdKey);
}

bool TNVO2ODM::AllowsSqliteStore(const std::string& aSoftVer) {
  const std::string key = LowerCase(Trim(aSoftVer));
  // Matches on the trimmed, lower-cased key: "DB_OMS " and "db_waimai2" allow SQLite, "db_pos"
  // does not.
  return IsPinePOSKey(key) || StartsWith(key, "db_waimai") || key == "db_oms";
}

std::string TNVO2ODM::ShopWhere(const std::string& aWMId, const std::string& aPlatId, const std::string& aSoftId,
                                const std::string& aBranchNo) {
  // Starts with " and ", so it appends to an existing where clause; each value goes through
  // SqlQuoted.
  return " and wmid=" + SqlQuoted(aWMId) + " and platid=" + SqlQuoted(aPlatId) + " and softid=" + SqlQuoted(aSoftId) +
         " and branch_no=" + SqlQuoted(aBranchNo);
}

std::string TNVO2ODM::PlatListWhere(const std::string& aPlatId) {
  // Platform "0" lists only its own rows; any other platform also gets the rows of platform "0".
  if (aPlatId == "0") return " and platid=" + SqlQuoted("0");
  return " and (platid='0' or platid=" + SqlQuoted(aPlatId) + ")";
}

// A product that cannot use SQLite always gets mssql; one that can gets sqlite unless its section
// sets a server key.
std::string TNVO2ODM::DefaultEngine(const std::string& aSoftVer) {
  if (!AllowsSqliteStore(aSoftVer)) return "mssql";
  // A section that names a SQL Server (any of its keys set) means that server.
  for (const TSetting* key : {&setting::DBHost, &setting::DBUser, &setting::DBPswd, &setting::DBName}) {
    if (SettingIsSet(*key, aSoftVer)) return "mssql";
  }
  return "sqlite";
}

bool TNVO2ODM::DBInit(std::string& aErro) {
  FIsDBInited = false;
  FSoftVer = Setting(setting::SoftVer);
  if (FSoftVer.empty()) FSoftVer = kNoProduct;
  const std::string& sect = FSoftVer;
  FSqlTrace = Setting(setting::SqlTrace) == "1";
  FOdbcDriver = Setting(setting::DBOdbcDriver, sect);
  std::string engine = LowerCase(Setting(setting::DBEngine, sect));
  // An explicit DBEngine setting wins; the default is worked out only when that setting is empty.
  if (engine.empty()) engine = DefaultEngine(FSoftVer);

  if (engine == "sqlite") {
    if (!AllowsSqliteStore(FSoftVer)) {
      aErro = "当前对接产品[" + FSoftVer + "]的后台数据库是SQL Server，不能使用SQLite数据库，请将配置[" + FSoftVer +
              "]DBEngine设为mssql";
      return false;
    }
    if (!SQLiteStoreConn(aErro, Setting(setting::DBFile, sect))) return false;
  } else if (engine == "mssql") {
    const std::string host = Setting(setting::DBHost, sect);
    const std::string user = Setting(setting::DBUser, sect);
    std::string pswd;
    const std::string name = Setting(setting::DBName, sect);
    // The password is kept encrypted in the file; the plain text never reaches a log line.
    std::string pswdErr;
    // The password is decrypted before the other server settings are checked, so a password that
    // cannot be decrypted is reported even when the host is missing too.
    if (!TSecretBox::Open(Setting(setting::DBPswd, sect), DBPswdKey(), pswd, pswdErr)) {
      aErro = "数据库密码无法解密：" + pswdErr;
      return false;
    }
    if (host.empty()) {
      aErro = "数据库服务器未配置";
      return false;
    }
    if (user.empty()) {
      aErro = "数据库登录账号未配置";
      return false;
    }
    if (name.empty()) {
      aErro = "数据库名未配置";
      return false;
    }
    if (!SQLServerConn(aErro, host, user, pswd, name)) return false;
  } else {
    aErro = "数据库引擎配置错误：" + engine + "（可选sqlite或mssql）";
    return false;
  }

  // The store is upgraded before any POS file is opened; a non-PinePOS product is finished here.
  if (!DBUpgrader(aErro)) return false;
  if (!IsPinePOS()) {
    FIsDBInited = true;
    return true;
  }

  std::string path = Setting(setting::DBSoftPath, sect);
  std::error_code ec;
  if (path.empty() || !fs::is_directory(path, ec)) {
    aErro = "请设置正确的松岭安装目录！\n当前设置的目录为：" + path;
    return false;
  }
  // A trailing slash is added so the file paths below are joined correctly.
  if (path.back() != '/') path += "/";
  const std::string down = path + "PosData/Down.pos";
  if (!fs::is_regular_file(down, ec)) {
    aErro = "本地数据文件[Down.pos]不存在，请设置正确的松岭软件目录";
    return false;
  }
  FDown = std::make_unique<TSqliteConnection>(TSqliteConnection::TMode::Plain);
  // Only Down.pos is read with trimmed strings; Up.pos keeps its values as stored.
  FDown->SetTrimStrings(true);
  if (!SQLiteConn(aErro, down, FDown.get())) return false;
  const std::string up = path + "PosData/Up.pos";
  if (!fs::is_regular_file(up, ec)) {
    aErro = "本地数据文件[Up.pos]不存在，请设置正确的松岭POS目录";
    return false;
  }
  FUp = std::make_unique<TSqliteConnection>(TSqliteConnection::TMode::Plain);
  if (!SQLiteConn(aErro, up, FUp.get())) return false;
  if (!PosLink().DBUpgrader(*this, aErro)) return false;
  FIsDBInited = true;
  return true;
}

}  // namespace nv
