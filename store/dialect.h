// The SQL dialects of the two store engines, and every difference between them. The store's
// statements are written in T-SQL (the language of the POS back office's SQL Server); the SQLite
// engine turns them into what SQLite runs (store/sqlite/translator.h).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/data_set.h"

namespace nv {

enum class TDBEngine { Mssql, Sqlite };

class TDialect {
 public:
  virtual ~TDialect() = default;
  virtual TDBEngine Engine() const = 0;
  virtual std::string Name() const = 0;  // "mssql" or "sqlite"

  // Text concatenation of SQL expressions: a+b (T-SQL) or a||b (SQLite).
  virtual std::string Concat(const std::vector<std::string>& aParts) const = 0;
  // Folder of this engine's upgrade packages, relative to the program folder, ending in "/".
  virtual std::string PackageDir() const = 0;
  // The batch that creates the parameter table when it is missing.
  virtual std::string ParamTableBatch() const = 0;
  // What a batch separator line ("go") of an upgrade script becomes: nothing where the whole
  // script runs as one batch, a statement end where statements need one.
  virtual std::string BatchSeparator() const = 0;
  // True when function and procedure scripts create the objects in the database; false when the
  // engine has them built in (the scripts are then only checked against what is built in).
  virtual bool ScriptedObjects() const = 0;
  // The statement as the server is sent it. SQL Server: a text literal with characters beyond
  // ASCII becomes N'..', so the server keeps them whatever its code page (a plain literal turns
  // what the code page lacks, such as emoji or Chinese on a Latin collation, into "?"). ASCII
  // literals stay plain, so a comparison with a varchar key column still uses its index.
  virtual std::string ServerText(std::string_view aSql) const { return std::string(aSql); }
  // True when the statements that save one pulled order should share one transaction: on the
  // embedded store a commit waits for the disk, so one commit instead of one per statement; a
  // server commits cheaply and each procedure keeps its own transaction there.
  virtual bool SavesShareATransaction() const = 0;
  // A query of the columns of aTable: "name" and "type" (the declared type as "nvarchar(200)";
  // no size for other types, and none or a negative one for "max").
  virtual std::string ColumnTypesSql(const std::string& aTable) const = 0;
};

const TDialect& MssqlDialect();
const TDialect& SqliteDialect();
const TDialect& DialectOf(TDBEngine aEngine);

}  // namespace nv
