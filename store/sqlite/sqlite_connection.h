// The SQLite engine. In plain mode it runs SQLite text as it stands (upgrade package files, the
// pine POS data files). In o2o mode it is the store's database: it speaks the store's T-SQL through
// the SQLite dialect (statements rewritten, "exec" and "if exists" run natively), has the store's
// functions, procedures and the catalogue views "sysobjects"/"syscolumns", and uses a WAL journal.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "store/connection.h"
#include "store/dialect.h"
#include "store/sqlite/translator.h"

struct sqlite3;
struct sqlite3_stmt;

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
  // The columns of a table as (name, declared type), in their order; empty when there is no such
  // table. Read once and kept until the schema changes (by any connection to the file).
  bool TableColumns(const std::string& aTable, std::vector<std::pair<std::string, std::string>>& aOut,
                    std::string& aErro);
  // Rows changed by the last statement.
  int64_t Changes() const;
  sqlite3* Handle() const { return FDb; }

 private:
  // aKeep: a single statement stays prepared for the next call with the same text (the native
  // texts are few and take their values as bound parameters, so they repeat exactly).
  bool Run(const std::string& aSql, const std::vector<TField>* aParams, TDataSet* aData, std::string& aErro,
           bool aKeep = false);
  bool Step(sqlite3_stmt* aStmt, const std::vector<TField>* aParams, TDataSet* aData, std::string& aErro);
  int64_t SchemaVersion();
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

  struct TKept {
    sqlite3_stmt* Stmt = nullptr;
    bool Busy = false;  // running now (a function called by the statement may run texts again)
  };
  std::unordered_map<std::string, TKept> FKept;
  // A single statement prepared once and kept in aCache: 1 done, 0 failed (aErro set), -1 it cannot
  // be kept or is running now (run the text itself). aNamesWithoutPlaces: a statement whose result
  // column would be named after a "?" place is not used.
  int RunKept(std::unordered_map<std::string, TKept>& aCache, size_t aLimit, const std::string& aSql,
              const std::vector<TField>* aParams, bool aNamesWithoutPlaces, TDataSet* aData, std::string& aErro);
  bool StepKept(TKept& aKept, const std::vector<TField>* aParams, TDataSet* aData, std::string& aErro);
  // Finalizes the statements not running now.
  static void DropStatements(std::unordered_map<std::string, TKept>& aStatements);
  // Statement shapes: texts with their literal values taken out (see LiftLiterals). A shape that
  // would name a result column after a place ("?") is kept with no statement and never used.
  std::unordered_map<std::string, TKept> FShapes;
  struct TColumnsOf {
    int64_t Version = -1;
    std::vector<std::pair<std::string, std::string>> Columns;
  };
  std::unordered_map<std::string, TColumnsOf> FColumns;
};

}  // namespace nv
