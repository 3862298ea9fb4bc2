// The SQL Server engine: unixODBC with a DSN-less connection string (FreeTDS in production; the
// SQLite ODBC driver in the tests). Text travels as UTF-8 (the driver converts: FreeTDS with
// "ClientCharset=UTF-8"); numbers come back typed, NULL as a null value.
#pragma once

#include <atomic>
#include <string>

#include "store/connection.h"
#include "store/dialect.h"

namespace nv {

class TOdbcConnection final : public TConnection {
 public:
  explicit TOdbcConnection(const TDialect& aDialect = MssqlDialect());
  ~TOdbcConnection() override;
  TOdbcConnection(const TOdbcConnection&) = delete;
  TOdbcConnection& operator=(const TOdbcConnection&) = delete;

  // The DSN-less connection string; takes effect at the next Connect. It may hold a password:
  // it is never logged.
  void SetConnectionString(const std::string& aConnStr) { FConnStr = aConnStr; }
  void SetLoginTimeout(int aSeconds) { FLoginTimeout = aSeconds; }

  const TDialect& Dialect() const override { return FDialect; }
  std::string EngineName() const override { return "odbc"; }
  bool Connected() const override { return FConnected; }
  bool Connect(std::string& aErro) override;
  bool Close(std::string& aErro) override;
  // True after a statement failed because the link to the server broke (SQLSTATE 08xxx).
  bool Lost() override;
  bool Exec(const std::string& aSql, std::string& aErro) override;
  bool Open(const std::string& aSql, TDataSet& aData, std::string& aErro) override;

  // The connection string for SQL Server through FreeTDS. aHost may be "host,port" or "host".
  static std::string SqlServerConnectionString(const std::string& aDriver, const std::string& aHost,
                                               const std::string& aUser, const std::string& aPswd,
                                               const std::string& aDbName);
  // A value for a connection string, in braces when it holds characters the syntax reserves.
  static std::string ConnValue(const std::string& aValue);

 private:
  bool Run(const std::string& aSql, TDataSet* aData, std::string& aErro);

  const TDialect& FDialect;
  std::string FConnStr;
  int FLoginTimeout = 15;
  std::atomic<bool> FConnected{false};
  // Set by a statement that found the link broken; read by the connection check outside the
  // store's lock, hence atomic.
  std::atomic<bool> FLost{false};
  void* FEnv = nullptr;
  void* FDbc = nullptr;
};

}  // namespace nv
