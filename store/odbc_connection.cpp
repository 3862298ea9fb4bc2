/*
 * Connects to SQL Server through ODBC. Connect allocates the environment and connection handles
 * and keeps them for Close and the destructor to free. Exec and Open both go through Run, which
 * executes a batch on a fresh statement handle, walks every result, copies the first result that
 * has columns into a TDataSet cell by cell, and marks the link lost on SQLSTATE class 08. Failures
 * come back as the driver's diagnostic text, built by Diagnostics.
 */
#include "store/odbc_connection.h"

#include <sql.h>
#include <sqlext.h>

#include <vector>

#include "foundation/text.h"

namespace nv {

namespace {

// All diagnostic records of a handle, one per line; aState receives the first SQLSTATE.
std::string Diagnostics(SQLSMALLINT aType, SQLHANDLE aHandle, std::string* aState = nullptr) {
  std::string r;
  SQLCHAR state[8];
  SQLINTEGER native = 0;
  std::vector<SQLCHAR> text(2048);
  // Records are numbered from 1, and at most 19 are read. Reading stops at the first record that
  // returns no data or fails.
  for (SQLSMALLINT i = 1; i < 20; ++i) {
    SQLSMALLINT len = 0;
    SQLRETURN rc =
        SQLGetDiagRec(aType, aHandle, i, state, &native, text.data(), static_cast<SQLSMALLINT>(text.size()), &len);
    if (rc == SQL_NO_DATA || !SQL_SUCCEEDED(rc)) break;
    // len reports the message's full length, so a longer message is clipped to what was copied: a
    // 3000-byte message keeps 2047 bytes.
    if (len >= static_cast<SQLSMALLINT>(text.size())) len = static_cast<SQLSMALLINT>(text.size() - 1);
    // Only the first record's five-character SQLSTATE is kept.
    if (aState && aState->empty()) *aState = std::string(reinterpret_cast<char*>(state), 5);
    if (!r.empty()) r += "\n";
    r += std::string(reinterpret_cast<char*>(text.data()), static_cast<size_t>(len));
  }
  // If the handle held no record, a fixed text is returned so the error is never empty.
  return r.empty() ? std::string("ODBC call failed") : r;
}

bool IsIntegerType(SQLSMALLINT aType) {
  return aType == SQL_INTEGER || aType == SQL_SMALLINT || aType == SQL_TINYINT || aType == SQL_BIGINT ||
         aType == SQL_BIT;
}

bool IsRealType(SQLSMALLINT aType) {
  return aType == SQL_REAL || aType == SQL_FLOAT || aType == SQL_DOUBLE || aType == SQL_DECIMAL || aType == SQL_NUMERIC;
}

bool IsBinaryType(SQLSMALLINT aType) {
  return aType == SQL_BINARY || aType == SQL_VARBINARY || aType == SQL_LONGVARBINARY;
}

// One column value, read in pieces as long as the driver has more.
bool ReadCell(SQLHSTMT aStmt, SQLUSMALLINT aCol, SQLSMALLINT aType, TField& aOut, std::string& aErro) {
  SQLLEN ind = 0;
  // Integer types, BIT included, are read as 64-bit values, and a NULL becomes an empty TField.
  if (IsIntegerType(aType)) {
    SQLBIGINT v = 0;
    SQLRETURN rc = SQLGetData(aStmt, aCol, SQL_C_SBIGINT, &v, sizeof v, &ind);
    if (!SQL_SUCCEEDED(rc)) {
      aErro = Diagnostics(SQL_HANDLE_STMT, aStmt);
      return false;
    }
    aOut = ind == SQL_NULL_DATA ? TField() : TField(static_cast<int64_t>(v));
    return true;
  }
  // DECIMAL and NUMERIC are read as double, like the floating types.
  if (IsRealType(aType)) {
    double v = 0;
    SQLRETURN rc = SQLGetData(aStmt, aCol, SQL_C_DOUBLE, &v, sizeof v, &ind);
    if (!SQL_SUCCEEDED(rc)) {
      aErro = Diagnostics(SQL_HANDLE_STMT, aStmt);
      return false;
    }
    aOut = ind == SQL_NULL_DATA ? TField() : TField(v);
    return true;
  }
  // Every other type is read as character data, except binary types, which are read raw.
  const bool binary = IsBinaryType(aType);
  const SQLSMALLINT ctype = binary ? SQL_C_BINARY : SQL_C_CHAR;
  std::string value;
  std::vector<char> buf(4096);
  while (true) {
    SQLRETURN rc = SQLGetData(aStmt, aCol, ctype, buf.data(), static_cast<SQLLEN>(buf.size()), &ind);
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) {
      aErro = Diagnostics(SQL_HANDLE_STMT, aStmt);
      return false;
    }
    if (ind == SQL_NULL_DATA) {
      aOut = TField();
      return true;
    }
    // Text pieces end in a terminating zero that is not part of the value.
    size_t room = binary ? buf.size() : buf.size() - 1;
    // With a 4096-byte buffer, text takes up to 4095 bytes per piece. If ind reports 10000 or
    // SQL_NO_TOTAL, 4095 bytes are appended and the loop fetches again; a final ind of 100 appends
    // 100 bytes.
    size_t got = (ind == SQL_NO_TOTAL || ind > static_cast<SQLLEN>(room)) ? room : static_cast<size_t>(ind);
    value.append(buf.data(), got);
    if (rc == SQL_SUCCESS) break;  // SQL_SUCCESS_WITH_INFO: more to come
  }
  // A non-null value with no bytes becomes an empty string, not a null.
  aOut = TField(std::move(value));
  return true;
}

}  // namespace

// Only a reference is kept, so the dialect must outlive the connection.
TOdbcConnection::TOdbcConnection(const TDialect& aDialect) : FDialect(aDialect) {}

TOdbcConnection::~TOdbcConnection() {
  std::string ignored;
  Close(ignored);
}

std::string TOdbcConnection::ConnValue(const std::string& aValue) {
  // Plain values are returned unchanged. Empty values and values holding ; { } = or a space are
  // braced with every } doubled, so "p;w}d" becomes "{p;w}}d}" and "" becomes "{}".
  if (aValue.find_first_of(";{}= ") == std::string::npos && !aValue.empty()) return aValue;
  std::string r = "{";
  for (char c : aValue) {
    r.push_back(c);
    if (c == '}') r.push_back('}');
  }
  r.push_back('}');
  return r;
}

std::string TOdbcConnection::SqlServerConnectionString(const std::string& aDriver, const std::string& aHost,
                                                       const std::string& aUser, const std::string& aPswd,
                                                       const std::string& aDbName) {
  // SQL Server writes the port after a comma ("127.0.0.1,1433"); FreeTDS takes it separately.
  std::string host = Trim(aHost), port;
  size_t comma = host.find(',');
  if (comma != std::string::npos) {
    port = Trim(host.substr(comma + 1));
    host = Trim(host.substr(0, comma));
  }
  std::string s = "Driver=" + ConnValue(aDriver) + ";Server=" + ConnValue(host) + ";";
  if (!port.empty()) s += "Port=" + ConnValue(port) + ";";
  s += "Database=" + ConnValue(aDbName) + ";UID=" + ConnValue(aUser) + ";PWD=" + ConnValue(aPswd) +
       ";ClientCharset=UTF-8;TDS_Version=7.3;";
  return s;
}

bool TOdbcConnection::Connect(std::string& aErro) {
  // Calling Connect on an open connection does nothing. On each failure the handles allocated so
  // far are freed, so FEnv and FDbc stay null.
  if (FConnected) return true;
  SQLHENV env = SQL_NULL_HENV;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
    aErro = "cannot allocate an ODBC environment";
    return false;
  }
  // ODBC 3 behaviour is set on the environment before the connection handle is allocated from it.
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLHDBC dbc = SQL_NULL_HDBC;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
    aErro = Diagnostics(SQL_HANDLE_ENV, env);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return false;
  }
  // The login timeout only applies if it is set before SQLDriverConnect.
  SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(FLoginTimeout)), 0);
  SQLCHAR out[1024];
  SQLSMALLINT outLen = 0;
  SQLRETURN rc =
      SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(FConnStr.c_str())),
                       static_cast<SQLSMALLINT>(FConnStr.size()), out, sizeof out, &outLen, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(rc)) {
    aErro = Diagnostics(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return false;
  }
  // With autocommit on, each statement commits on its own.
  SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
  FEnv = env;
  FDbc = dbc;
  FConnected = true;
  // A fresh connection clears any lost mark left from before.
  FLost = false;
  return true;
}

bool TOdbcConnection::Close(std::string& aErro) {
  // Handles are nulled after they are freed, so a second call only clears FConnected. A failed
  // disconnect still frees the handle but returns false with the diagnostics.
  bool ok = true;
  if (FDbc) {
    if (FConnected) {
      SQLRETURN rc = SQLDisconnect(static_cast<SQLHDBC>(FDbc));
      if (!SQL_SUCCEEDED(rc)) {
        aErro = Diagnostics(SQL_HANDLE_DBC, static_cast<SQLHDBC>(FDbc));
        ok = false;
      }
    }
    SQLFreeHandle(SQL_HANDLE_DBC, static_cast<SQLHDBC>(FDbc));
    FDbc = nullptr;
  }
  if (FEnv) {
    SQLFreeHandle(SQL_HANDLE_ENV, static_cast<SQLHENV>(FEnv));
    FEnv = nullptr;
  }
  FConnected = false;
  return ok;
}

bool TOdbcConnection::Lost() {
  // Close clears FConnected, so a closed connection reports false even if FLost is still set.
  return FConnected && FLost.load();
}

bool TOdbcConnection::Exec(const std::string& aSql, std::string& aErro) {
  return Run(aSql, nullptr, aErro);
}

bool TOdbcConnection::Open(const std::string& aSql, TDataSet& aData, std::string& aErro) {
  // On failure aData keeps the rows fetched before the error and is still positioned at its first
  // row.
  aData.Clear();
  bool ok = Run(aSql, &aData, aErro);
  aData.First();
  return ok;
}

bool TOdbcConnection::Run(const std::string& aSql, TDataSet* aData, std::string& aErro) {
  // Each call allocates its own statement handle and frees it before returning, whatever the
  // outcome.
  if (!FConnected) {
    aErro = "database is not connected";
    return false;
  }
  SQLHSTMT st = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHDBC>(FDbc), &st))) {
    aErro = Diagnostics(SQL_HANDLE_DBC, static_cast<SQLHDBC>(FDbc));
    return false;
  }
  bool ok = true;
  bool filled = false;
  // The text passes through the dialect's ServerText before it is executed.
  std::string sql = FDialect.ServerText(aSql);
  SQLRETURN rc = SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(sql.data()), static_cast<SQLINTEGER>(sql.size()));
  // Every result of the batch is walked, so an error in a later statement is not missed.
  while (true) {
    if (rc == SQL_NO_DATA) {
      // A statement without rows (an update that touched none): nothing to read.
    } else if (!SQL_SUCCEEDED(rc)) {
      std::string state;
      aErro = Diagnostics(SQL_HANDLE_STMT, st, &state);
      // SQLSTATE class 08: the link to the server is gone; the next check reconnects.
      if (state.rfind("08", 0) == 0) FLost = true;
      ok = false;
      break;
    } else {
      SQLSMALLINT cols = 0;
      SQLNumResultCols(st, &cols);
      // Only the first result that has columns is copied, and Exec passes no aData, so none are
      // copied for it. Later results are stepped over without reading their rows.
      if (cols > 0 && aData && !filled) {
        std::vector<std::string> names;
        std::vector<SQLSMALLINT> types;
        for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(cols); ++c) {
          SQLCHAR name[256];
          SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
          SQLULEN size = 0;
          SQLDescribeCol(st, c, name, sizeof name, &nameLen, &type, &size, &digits, &nullable);
          // Column names longer than the buffer are clipped to 255 bytes.
          if (nameLen >= static_cast<SQLSMALLINT>(sizeof name)) nameLen = sizeof name - 1;
          names.emplace_back(reinterpret_cast<char*>(name), static_cast<size_t>(nameLen));
          types.push_back(type);
        }
        aData->SetColumns(names);
        while (ok) {
          SQLRETURN fr = SQLFetch(st);
          if (fr == SQL_NO_DATA) break;
          if (!SQL_SUCCEEDED(fr)) {
            aErro = Diagnostics(SQL_HANDLE_STMT, st);
            ok = false;
            break;
          }
          std::vector<TField> row(static_cast<size_t>(cols));
          for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(cols) && ok; ++c) {
            // Each cell is read by the path its described type selects. A failed cell stops the
            // row, and that row is not appended.
            ok = ReadCell(st, c, types[c - 1], row[c - 1], aErro);
          }
          if (ok) aData->AppendRow(std::move(row));
        }
        filled = true;
        if (!ok) break;
      }
    }
    // Any code other than SQL_NO_DATA goes back to the top of the loop, where a failure from a
    // later statement is diagnosed.
    rc = SQLMoreResults(st);
    if (rc == SQL_NO_DATA) break;
  }
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  return ok;
}

}  // namespace nv
