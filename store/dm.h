// TDM: the data module that owns the store's connections and runs SQL text on them. Every
// operation reports failure through its text parameter (aResult/aErro) and never raises.
//
// FDConnection is the store's database: SQL Server through ODBC, or the embedded SQLite file; the
// dialect of its engine (Dialect()) holds every difference between the two. FSqliteConn is the
// plain SQLite connection the upgrade packages are read with.
//
// One lock (FDBLocker) serialises the statements on all connections: it is held from just after
// the connection check to the end of the statement (for SqlOpen until every row is fetched). The
// connection check (which may close and reconnect) runs under the connection's own lock (Owner()),
// taken before FDBLocker and held through the statement, so a slow reconnect of one connection
// holds up only that connection's statements.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "foundation/data_set.h"
#include "store/connection.h"
#include "store/dialect.h"
#include "store/sqlite/sqlite_connection.h"

namespace nv {

class TDM {
 public:
  TDM();
  virtual ~TDM();
  TDM(const TDM&) = delete;
  TDM& operator=(const TDM&) = delete;

  // ---- connections ----
  // The store's database connection (none before SQLServerConn/SQLiteStoreConn).
  TConnection* FDConnection() const { return FConnection.get(); }
  // The connection a statement with aSqlConn runs on (none = the store's).
  TConnection* ConnectionFor(TConnection* aSqlConn) const { return aSqlConn ? aSqlConn : FConnection.get(); }
  // The plain SQLite connection of the upgrade packages.
  TSqliteConnection* FSqliteConn() const { return FSqlite.get(); }
  // The dialect of the store's database (T-SQL until a SQLite store is connected).
  const TDialect& Dialect() const;

  // Connects FDConnection to SQL Server through ODBC (DSN-less; the driver is OdbcDriver()).
  bool SQLServerConn(std::string& aResult, const std::string& aHost, const std::string& aUser, const std::string& aPswd,
                     const std::string& aDbname);
  // Connects FDConnection through ODBC with a full connection string (any ODBC driver).
  bool OdbcConn(std::string& aResult, const std::string& aConnStr, const TDialect& aDialect = MssqlDialect());
  // Connects FDConnection to the embedded store file (created with its folder when missing; a
  // bare name is taken from the program folder).
  bool SQLiteStoreConn(std::string& aResult, const std::string& aDBFile);
  // Connects a SQLite connection (none = FSqliteConn) to an existing file; a bare name is taken
  // from the program folder.
  bool SQLiteConn(std::string& aResult, const std::string& aDBFile, TSqliteConnection* aSqlConn = nullptr);
  // Opens the connection when it is closed (or lost); none = FDConnection.
  bool SqlCheckConn(std::string& aResult, TConnection* aSqlConn = nullptr);
  bool SqlConnTest(std::string& aResult);
  bool SqlDisconn();

  // ---- statements ----
  bool SqlExec(std::string& aResult, const std::string& aSql, TConnection* aSqlConn = nullptr);
  // aQry receives every row.
  bool SqlOpen(std::string& aResult, TDataSet& aQry, const std::string& aSql, TConnection* aSqlConn = nullptr);
  // The value of column aField (empty: the first column) of the first row; aDefValue when there
  // is no row, the value is null, the column is missing or the statement fails.
  TField SqlValue(const std::string& aSql, const TField& aDefValue, const std::string& aField = "",
                  TConnection* aSqlConn = nullptr);
  // Rows of the statement, -1 on failure (with the message in aErro).
  int SqlCount(const std::string& aSql);
  int SqlCount(const std::string& aSql, std::string& aErro);
  bool SqlExists(const std::string& aSql, std::string& aErro);
  bool FieldExists(const std::string& aTable, const std::string& aField);

  // The driver's message without the prefixes the drivers put before it.
  static std::string GetErroMessage(const std::string& aMessage);
  // Text columns arrive as UTF-8 text from both engines; kept for the callers that set it.
  void SetConnFormatOptions() {}

  // Statement trace: every executed/opened statement goes to the log (off in normal operation).
  void SetSqlTrace(bool aOn) { FSqlTrace = aOn; }
  bool SqlTrace() const { return FSqlTrace; }
  // The ODBC driver name SQLServerConn uses ("FreeTDS" unless configured otherwise).
  void SetOdbcDriver(const std::string& aDriver) { FOdbcDriver = aDriver; }
  const std::string& OdbcDriver() const { return FOdbcDriver; }

  // A path in the program folder when aFile has no folder part.
  static std::string ProgramPath(const std::string& aFile);

 protected:
  // SqlExec that writes aLogSql to the log in place of the statement (for statements that carry a
  // secret, such as a platform token).
  bool SqlExecLogged(std::string& aResult, const std::string& aSql, const std::string& aLogSql,
                     TConnection* aSqlConn = nullptr);

  std::mutex FDBLocker;
  bool FUsePool = true;
  bool FSqlTrace = false;
  std::string FOdbcDriver = "FreeTDS";
  std::unique_ptr<TConnection> FConnection;
  std::unique_ptr<TSqliteConnection> FSqlite;
};

// A transaction around a series of statements on one connection (none = the store's connection).
// Rolled back when it goes out of scope, unless committed or handed on. When it cannot begin (or
// aBegin is false) the statements run one by one as they would without it.
class TDMTransaction {
 public:
  explicit TDMTransaction(TDM& aDM, TConnection* aConn = nullptr, bool aBegin = true) : FDM(aDM), FConn(aConn) {
    std::string ignored;
    if (aBegin) Begin(ignored);
  }
  ~TDMTransaction() { Rollback(); }
  TDMTransaction(const TDMTransaction&) = delete;
  TDMTransaction& operator=(const TDMTransaction&) = delete;

  bool IsOpen() const { return FOpen; }
  // Begins it when it is not open yet; false with aErro when that failed. While it is open, the
  // statements of other threads on the connection wait.
  bool Begin(std::string& aErro) {
    if (FOpen) return true;
    TConnection* conn = FDM.ConnectionFor(FConn);
    if (conn) FOwner = std::unique_lock<std::recursive_mutex>(conn->Owner());
    FOpen = FDM.SqlExec(aErro, "begin transaction", FConn);
    if (!FOpen) Release();
    return FOpen;
  }
  // False with aErro when the commit failed; then it is rolled back.
  bool Commit(std::string& aErro) {
    if (!FOpen) return true;
    FOpen = false;
    const bool ok = FDM.SqlExec(aErro, "commit transaction", FConn);
    if (!ok) {
      std::string ignored;
      FDM.SqlExec(ignored, "rollback transaction", FConn);
    }
    Release();
    return ok;
  }
  void Rollback() {
    if (!FOpen) return;
    FOpen = false;
    std::string ignored;
    FDM.SqlExec(ignored, "rollback transaction", FConn);
    Release();
  }

 private:
  void Release() {
    if (FOwner.owns_lock()) FOwner.unlock();
  }

  TDM& FDM;
  TConnection* FConn;
  bool FOpen = false;
  std::unique_lock<std::recursive_mutex> FOwner;
};

}  // namespace nv
