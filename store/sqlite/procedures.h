// The o2o schema's procedures and table functions, built into the embedded store. Callers build the
// same "exec pr_o2o_... 'a','b'" and "dbo.fn_o2o_...(...)" statements on both engines; on SQLite the
// translator hands them here. Each procedure reads its JSON argument and writes through bound values.
#pragma once

#include <string>
#include <vector>

#include "foundation/data_set.h"

namespace nv {

class TSqliteConnection;

// A procedure: the connection (inside the procedure's savepoint), the argument values, an optional
// result set and the error message.
using TSqliteProc = bool (*)(TSqliteConnection& aConn, const std::vector<TField>& aArgs, TDataSet* aResult,
                             std::string& aErro);

// The procedure built in under that name (lower-case), or nullptr.
TSqliteProc FindSqliteProc(const std::string& aName);
// Names of the built-in procedures and table functions (lower-case).
std::vector<std::string> SqliteProcNames();
std::vector<std::string> SqliteTableFunctionNames();

bool IsSqliteTableFunction(const std::string& aLowerName);
// The select that stands for the table function called with these literal arguments.
bool SqliteTableFunctionSql(const std::string& aLowerName, const std::vector<TField>& aArgs, std::string& aSql,
                            std::string& aErro);

}  // namespace nv
