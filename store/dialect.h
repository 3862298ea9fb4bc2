// The SQL dialects of the two store engines, and every difference between them. The store's
// statements are written in T-SQL (the language of the POS back office's SQL Server); on SQLite
// the dialect turns them into what SQLite runs: N'..' literals, "select top n", "dbo." names,
// table functions, date parts, and the T-SQL batch forms "exec <procedure> <literals>" and
// "if [not] exists(<select>) <statement> [else <statement>]", which run natively.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/data_set.h"

namespace nv {

enum class TDBEngine { Mssql, Sqlite };

// One statement of a parsed batch (SQLite engine).
struct TSqlStatement {
  enum class Kind { Plain, Exec, If, Block };
  Kind kind = Kind::Plain;
  std::string sql;                      // Plain: SQLite text; If: the condition's select
  bool negate = false;                  // If: "if not exists"
  std::string proc;                     // Exec: procedure name, lower-case
  std::vector<TField> args;             // Exec: argument values
  std::vector<TSqlStatement> thenPart;  // If: then-branch; Block: the statements
  std::vector<TSqlStatement> elsePart;  // If: else-branch (may be empty)
};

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
};

const TDialect& MssqlDialect();
const TDialect& SqliteDialect();
const TDialect& DialectOf(TDBEngine aEngine);

// ---- SQL text scanning (shared by the SQLite translation and the upgrade runner's tests) ----

// A token points into the scanned text, which must outlive it.
struct TSqlToken {
  enum class Kind { Space, Comment, Word, Number, String, Ident, Symbol };
  Kind kind = Kind::Symbol;
  std::string_view text;  // as written
  bool national = false;  // String written N'..'
};

std::vector<TSqlToken> TokenizeSql(std::string_view aSql);
// String: the literal's content with its quotes undone; Ident: the name without its quotes.
std::string SqlTokenValue(const TSqlToken& aToken);

// Reads a literal value at aPos (spaces before it are skipped): a quoted text (N'..' too), a number
// with an optional sign, or null. Advances aPos past it. False for anything else.
bool ParseSqlLiteral(const std::vector<TSqlToken>& aTokens, size_t& aPos, TField& aValue);
// A comma list of literals up to (not including) a closing ")" or the end. False for anything else.
bool ParseSqlLiteralList(const std::vector<TSqlToken>& aTokens, size_t& aPos, std::vector<TField>& aValues,
                         bool aUntilParen);

// ---- the SQLite translation ----

// Parses a T-SQL batch into statements SQLite can run. False with a message when the batch holds a
// form that the SQLite engine does not take.
bool ParseSqliteBatch(std::string_view aSql, std::vector<TSqlStatement>& aOut, std::string& aErro);
// Rewrites one plain statement into SQLite text.
bool TranslateToSqlite(std::string_view aSql, std::string& aOut, std::string& aErro);

}  // namespace nv
