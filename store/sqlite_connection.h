// The SQLite engine. In plain mode it runs SQLite text as it stands (upgrade package files, the
// pine POS data files). In o2o mode it is the store's database: it speaks the store's T-SQL through
// the SQLite dialect (statements rewritten, "exec" and "if exists" run natively), has the store's
// functions, procedures and the catalogue views "sysobjects"/"syscolumns", and uses a WAL journal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/connection.h"
#include "store/dialect.h"

struct sqlite3;

namespace nv {

class TSqliteConnection final : public TConnection {
 public:
  enum class TMode { Plain, O2O };

  explicit TSqliteConnection(TMode aMode = TMode::Plain);
  ~TSqliteConnection() override;
  TSqliteConnection(const TSqliteConnection&) = delete;
  TSqliteConnection& operator=(const TSqliteConnection&) = delete;

  TMode Mode() const { return FMode; }
  // The database file; takes effect at the next Connect.
  void SetDatabase(const std::string& aFile) { FDatabase = aFile; }
  const std::string& Database() const { return FDatabase; }
  // Create the file when it is missing (the store's own file); off for files that must exist.
  void SetCreateMissing(bool aOn) { FCreateMissing = aOn; }
  // Text values read are cut to the length their column declares (such as varchar(20)).
  void SetTrimStrings(bool aOn) { FTrimStrings = aOn; }
  void SetBusyTimeout(int aMilliseconds) { FBusyTimeout = aMilliseconds; }

  const TDialect& Dialect() const override { return SqliteDialect(); }
  std::string EngineName() const override { return "sqlite"; }
  bool Connected() const override { return FDb != nullptr; }
  bool Connect(std::string& aErro) override;
  bool Close(std::string& aErro) override;
  bool Exec(const std::string& aSql, std::string& aErro) override;
  bool Open(const std::string& aSql, TDataSet& aData, std::string& aErro) override;

  // SQLite text as it stands, with values bound to its "?" places (then one statement only).
  bool ExecNative(const std::string& aSql, std::string& aErro);
  bool ExecNative(const std::string& aSql, const std::vector<TField>& aParams, std::string& aErro);
  bool OpenNative(const std::string& aSql, const std::vector<TField>& aParams, TDataSet& aData, std::string& aErro);
  // Rows changed by the last statement.
  int64_t Changes() const;
  sqlite3* Handle() const { return FDb; }

 private:
  bool Run(const std::string& aSql, const std::vector<TField>* aParams, TDataSet* aData, std::string& aErro);
  bool RunBatch(const std::string& aSql, TDataSet* aData, std::string& aErro);
  bool RunStatements(const std::vector<TSqlStatement>& aList, TDataSet* aData, std::string& aErro);
  bool RunProc(const TSqlStatement& aStmt, TDataSet* aData, std::string& aErro);

  TMode FMode;
  std::string FDatabase;
  bool FCreateMissing = false;
  bool FTrimStrings = false;
  int FBusyTimeout = 5000;
  int FProcDepth = 0;
  sqlite3* FDb = nullptr;
};

}  // namespace nv
