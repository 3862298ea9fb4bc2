// The o2o schema's functions and procedures, built into the SQLite engine. Callers build the same
// "exec pr_o2o_... 'a','b'" and "dbo.fn_o2o_...(...)" statements on both engines; on SQLite the
// dialect hands them here. Each procedure reads its JSON argument with nlohmann-json and writes
// through bound values.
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
// Names of the built-in procedures, scalar functions and table functions (lower-case).
std::vector<std::string> SqliteProcNames();
std::vector<std::string> SqliteScalarFunctionNames();
std::vector<std::string> SqliteTableFunctionNames();

bool IsSqliteTableFunction(const std::string& aLowerName);
// The select that stands for the table function called with these literal arguments.
bool SqliteTableFunctionSql(const std::string& aLowerName, const std::vector<TField>& aArgs, std::string& aSql,
                            std::string& aErro);

// Registers the scalar functions (the store's and the T-SQL built-ins the store's SQL uses:
// getdate, len, Object_id, convert, left, right, charindex, datediff, dateadd, ...) and
// creates the catalogue views "sysobjects" and "syscolumns" on a freshly opened connection.
bool RegisterSqliteO2O(TSqliteConnection& aConn, std::string& aErro);

// The file-name helpers shared with the T-SQL functions of the same names.
std::string O2OFileExt(const std::string& aPath);
std::string O2OFileName(const std::string& aPath);
std::string O2OFileName2(const std::string& aPath);
std::string O2OFilePath(const std::string& aPath);

}  // namespace nv
