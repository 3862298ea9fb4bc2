// The SQLite engine's reading of the store's T-SQL: N'..' literals, "select top n", "dbo." names,
// table functions, date parts, and the batch forms "exec <procedure> <literals>" and
// "if [not] exists(<select>) <statement> [else <statement>]", which the engine runs natively.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/data_set.h"
#include "store/sql_tokens.h"

namespace nv {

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

// Parses a T-SQL batch into statements SQLite can run. False with a message when the batch holds a
// form that the SQLite engine does not take.
bool ParseSqliteBatch(std::string_view aSql, std::vector<TSqlStatement>& aOut, std::string& aErro);
// Rewrites one plain statement into SQLite text.
bool TranslateToSqlite(std::string_view aSql, std::string& aOut, std::string& aErro);

}  // namespace nv
