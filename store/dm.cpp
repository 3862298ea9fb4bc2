/*
 * Implements TDM's connection handling and statement execution. The connect methods build a new
 * engine connection, put it in place of the old one and report failure in the caller's text, with
 * the driver's bracketed prefixes removed by GetErroMessage. Every statement path resolves its
 * connection through ConnectionFor, takes that connection's Owner lock, reconnects through
 * SqlCheckConn when needed, and only then takes FDBLocker for the statement itself. SqlValue,
 * SqlCount, SqlExists and FieldExists sit on top of SqlOpen and turn its outcome into a default
 * value, a row count (-1 on failure) or a boolean.
 */
#include "store/dm.h"

#include <filesystem>

#include "foundation/log_mask.h"
#include "foundation/nv_lib.h"
#include "foundation/text.h"
#include "store/odbc_connection.h"
#include "store/sql_text.h"

namespace nv {

namespace fs = std::filesystem;

namespace {

// Removed wherever it appears in the message, before the bracket tags are stripped line by line.
const char* const kFireDACPrefix = "[FireDAC][Phys][ODBC][Microsoft][ODBC SQL Server Driver][SQL Server]";

// A bracket group at the start of a driver message: printable ASCII inside, such as "[unixODBC]",
// "[FreeTDS]", "[SQL Server]" or "[SQLite]". Our own messages use Chinese tags and stay.
size_t DriverTagLength(std::string_view aText) {
  // Returns the tag's length including both brackets, or 0: "[SQLite] x" gives 8, while "[]", a
  // control or non-ASCII byte, a nested "[" or no "]" within the first 64 bytes all give 0, which
  // leaves the line untouched.
  if (aText.empty() || aText[0] != '[') return 0;
  for (size_t i = 1; i < aText.size() && i < 64; ++i) {
    unsigned char c = static_cast<unsigned char>(aText[i]);
    if (c == ']') return i > 1 ? i + 1 : 0;
    if (c < 0x20 || c >= 0x7F || c == '[') return 0;
  }
  return 0;
}

std::string StripLine(std::string aLine) {
  size_t n;
  while ((n = DriverTagLength(aLine)) > 0) aLine.erase(0, n);
  return aLine;
}

}  // namespace

TDM::TDM() : FSqlite(std::make_unique<TSqliteConnection>(TSqliteConnection::TMode::Plain)) {}

TDM::~TDM() {
  std::string ignored;
  if (FConnection) FConnection->Close(ignored);
  if (FSqlite) FSqlite->Close(ignored);
}

const TDialect& TDM::Dialect() const {
  return FConnection ? FConnection->Dialect() : MssqlDialect();
}

std::string TDM::ProgramPath(const std::string& aFile) {
  if (aFile.empty() || fs::path(aFile).is_absolute()) return aFile;
  // Relative names (a bare file name or "data/99999.dat") belong to the program folder.
  return TnvLib::GetCurrPath() + aFile;
}

std::string TDM::GetErroMessage(const std::string& aMessage) {
  std::string msg = ReplaceAll(aMessage, kFireDACPrefix, "");
  // ODBC diagnostics come one per line, each with its own prefixes.
  std::string out;
  size_t start = 0;
  // Splits on newlines, strips each line's tags and joins the lines again; a newline goes before
  // every line after the first even when earlier lines came out empty, so the line count is kept.
  // An empty message gives "", and "a\n[SQL Server]b" gives "a\nb".
  while (start <= msg.size()) {
    size_t nl = msg.find('\n', start);
    std::string line = msg.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!out.empty() || start > 0) out += "\n";
    out += StripLine(line);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

bool TDM::SQLServerConn(std::string& aResult, const std::string& aHost, const std::string& aUser,
                        const std::string& aPswd, const std::string& aDbname) {
  return OdbcConn(aResult, TOdbcConnection::SqlServerConnectionString(FOdbcDriver, aHost, aUser, aPswd, aDbname));
}

bool TDM::OdbcConn(std::string& aResult, const std::string& aConnStr, const TDialect& aDialect) {
  std::string err;
  // The old connection is closed before it is replaced; FConnection is replaced even when the new
  // one then fails to connect, so Dialect() reports aDialect from here on.
  if (FConnection) FConnection->Close(err);
  auto conn = std::make_unique<TOdbcConnection>(aDialect);
  conn->SetConnectionString(aConnStr);
  FConnection = std::move(conn);
  err.clear();
  if (!FConnection->Connect(err)) {
    // The connection string holds the password: only the driver's message is shown and logged.
    aResult = "连接数据库失败：" + GetErroMessage(err);
    DMLog("[SQLServerConn]" + aResult);
    return false;
  }
  // Connect can report success without leaving the connection open; that case gets its own
  // message.
  if (!FConnection->Connected()) {
    aResult = "连接数据库服务器失败";
    return false;
  }
  return true;
}

bool TDM::SQLiteStoreConn(std::string& aResult, const std::string& aDBFile) {
  const std::string path = ProgramPath(aDBFile);
  std::error_code ec;
  fs::path folder = fs::path(path).parent_path();
  // Creates the missing folder so SQLite can create the file in it; a failure here returns before
  // the current store connection is touched.
  if (!folder.empty() && !fs::exists(folder, ec)) fs::create_directories(folder, ec);
  if (ec) {
    aResult = "连接出错，" + ec.message() + "：" + folder.string();
    DMLog("[SQLiteConn]" + aResult);
    return false;
  }
  std::string err;
  if (FConnection) FConnection->Close(err);
  auto conn = std::make_unique<TSqliteConnection>(TSqliteConnection::TMode::O2O);
  conn->SetDatabase(path);
  conn->SetCreateMissing(true);
  FConnection = std::move(conn);
  err.clear();
  if (!FConnection->Connect(err)) {
    aResult = "连接出错，" + GetErroMessage(err);
    DMLog("[SQLiteConn]" + aResult);
    return false;
  }
  if (!FConnection->Connected()) {
    aResult = "连接数据文件“" + aDBFile + "”失败";
    return false;
  }
  return true;
}

bool TDM::SQLiteConn(std::string& aResult, const std::string& aDBFile, TSqliteConnection* aSqlConn) {
  TSqliteConnection* conn = aSqlConn ? aSqlConn : FSqlite.get();
  const std::string path = ProgramPath(aDBFile);
  std::error_code ec;
  // Unlike SQLiteStoreConn, the file must already exist, and the check comes before the connection
  // is closed, so a wrong path leaves the connection as it was.
  if (!fs::is_regular_file(path, ec)) {
    aResult = "数据文件不存在" + path;
    return false;
  }
  std::string err;
  // A close error is only noted in aResult; connecting goes on, so a later success returns true
  // with that note still in aResult.
  if (!conn->Close(err)) aResult = "断开连接出错，" + GetErroMessage(err);
  conn->SetDatabase(path);
  err.clear();
  if (!conn->Connect(err)) {
    aResult = "连接出错，" + GetErroMessage(err);
    DMLog("[SQLiteConn]" + aResult);
    return false;
  }
  if (!conn->Connected()) {
    aResult = "连接数据文件“" + aDBFile + "”失败";
    return false;
  }
  return true;
}

bool TDM::SqlCheckConn(std::string& aResult, TConnection* aSqlConn) {
  TConnection* conn = ConnectionFor(aSqlConn);
  if (!conn) {
    aResult = "检测数据库连接失败：数据库未连接";
    return false;
  }
  // Closing frees the driver's handles: no other thread may close, reconnect or run a statement on
  // this connection meanwhile.
  std::lock_guard<std::recursive_mutex> owner(conn->Owner());
  std::string err;
  // A lost link is closed first, so that Connected() turns false and the connect below builds it
  // again.
  if (conn->Lost()) conn->Close(err);
  if (conn->Connected()) return true;
  err.clear();
  if (!conn->Connect(err)) {
    aResult = "检测数据库连接失败：" + GetErroMessage(err);
    DMLog("[SqlCheckConn]" + aResult);
    return false;
  }
  return conn->Connected();
}

bool TDM::SqlConnTest(std::string& aResult) {
  if (!SqlCheckConn(aResult)) return false;
  // The test passes only when the probe yields a non-empty first value, because SqlValue falls
  // back to empty text on any failure.
  TField v = SqlValue("select 'test' as data", TField(std::string()));
  if (FUsePool && FConnection) {
    std::lock_guard<std::recursive_mutex> owner(FConnection->Owner());
    std::string ignored;
    FConnection->Close(ignored);
  }
  return v.AsString() != "";
}

bool TDM::SqlDisconn() {
  if (!FConnection) return true;
  std::lock_guard<std::recursive_mutex> owner(FConnection->Owner());
  std::string err;
  return FConnection->Close(err);
}

bool TDM::SqlExec(std::string& aResult, const std::string& aSql, TConnection* aSqlConn) {
  return SqlExecLogged(aResult, aSql, aSql, aSqlConn);
}

bool TDM::SqlExecLogged(std::string& aResult, const std::string& aSql, const std::string& aLogSql,
                        TConnection* aSqlConn) {
  TConnection* conn = ConnectionFor(aSqlConn);
  // With no connection at all, SqlCheckConn fills aResult with the not-connected message and
  // returns false.
  if (!conn) return SqlCheckConn(aResult, conn);
  // The check and the statement run under the connection's lock, so no other thread closes the
  // connection between them.
  std::lock_guard<std::recursive_mutex> owner(conn->Owner());
  // Owner is recursive, so SqlCheckConn takes it again on this thread without blocking.
  if (!SqlCheckConn(aResult, conn)) return false;
  std::lock_guard<std::mutex> lock(FDBLocker);
  // Saved orders carry the customers' phones and addresses: the log gets the statement masked.
  if (FSqlTrace) DMLog("[SqlExec]：" + MaskForLog(SqlOneLine(aLogSql)), true);
  std::string err;
  bool ok = conn->Exec(aSql, err);
  if (!ok) {
    aResult = GetErroMessage(err);
    DMLog("[SqlExec]" + aResult + "\n[SQL]：" + MaskForLog(aLogSql));
  }
  // In pooled mode only the store connection is closed after each statement; a connection passed
  // in as aSqlConn stays open.
  if (FUsePool && conn == FConnection.get()) conn->Close(err);
  return ok;
}

bool TDM::SqlOpen(std::string& aResult, TDataSet& aQry, const std::string& aSql, TConnection* aSqlConn) {
  TConnection* conn = ConnectionFor(aSqlConn);
  // Cleared first, so a call that fails leaves aQry empty.
  aQry.Clear();
  if (!conn) return SqlCheckConn(aResult, conn);
  std::lock_guard<std::recursive_mutex> owner(conn->Owner());
  if (!SqlCheckConn(aResult, conn)) return false;
  std::lock_guard<std::mutex> lock(FDBLocker);
  if (FSqlTrace) DMLog("[SqlOpen]：" + MaskForLog(SqlOneLine(aSql)), true);
  std::string err;
  bool ok = conn->Open(aSql, aQry, err);
  if (!ok) {
    aResult = GetErroMessage(err);
    DMLog("[SqlOpen]" + aResult + "\n[SQL]：" + MaskForLog(aSql));
  }
  return ok;
}

TField TDM::SqlValue(const std::string& aSql, const TField& aDefValue, const std::string& aField,
                     TConnection* aSqlConn) {
  TDataSet ds;
  std::string err;
  if (!SqlOpen(err, ds, aSql, aSqlConn) || ds.IsEmpty() || ds.FieldCount() == 0) return aDefValue;
  ds.First();
  // An empty aField takes the first column; a named column that is missing, or a null value, gives
  // aDefValue.
  const TField* f = aField.empty() ? &ds.Fields(0) : ds.FindField(aField);
  if (!f || f->IsNull()) return aDefValue;
  return *f;
}

int TDM::SqlCount(const std::string& aSql) {
  std::string err;
  return SqlCount(aSql, err);
}

int TDM::SqlCount(const std::string& aSql, std::string& aErro) {
  TDataSet ds;
  if (!SqlOpen(aErro, ds, aSql)) return -1;
  // Counts the fetched rows, so a query returning one aggregate row gives 1, not the aggregate's
  // value.
  return ds.RecordCount();
}

bool TDM::SqlExists(const std::string& aSql, std::string& aErro) {
  return SqlCount(aSql, aErro) > 0;
}

bool TDM::FieldExists(const std::string& aTable, const std::string& aField) {
  if (aTable.empty() || aField.empty()) return false;
  // Looks the column up in the syscolumns catalogue by the table's object id; a failed query
  // counts as absent.
  return SqlCount("select * from syscolumns where id=Object_id(N" + SqlQuoted(aTable) +
                  ") and name=" + SqlQuoted(aField)) > 0;
}

}  // namespace nv
