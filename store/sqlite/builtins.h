// The scalar functions of the embedded store: the T-SQL built-ins the store's SQL uses (getdate,
// len, Object_id, convert, left, right, charindex, datediff, dateadd, ...) and the o2o schema's own
// scalar functions, plus the catalogue views "sysobjects" and "syscolumns" as SQL Server has them.
#pragma once

#include <string>
#include <vector>

namespace nv {

class TSqliteConnection;

// Names of the o2o schema's scalar functions built in (lower-case).
std::vector<std::string> SqliteScalarFunctionNames();

// Registers the scalar functions and creates the catalogue views on a freshly opened connection.
bool RegisterSqliteO2O(TSqliteConnection& aConn, std::string& aErro);

// The file-name helpers shared with the T-SQL functions of the same names.
std::string O2OFileExt(const std::string& aPath);
std::string O2OFileName(const std::string& aPath);
std::string O2OFileName2(const std::string& aPath);
std::string O2OFilePath(const std::string& aPath);

}  // namespace nv
