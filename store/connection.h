// One database connection, whichever engine is behind it. Every statement arrives as SQL text
// (one batch); results come back whole in a TDataSet. Errors are returned as the driver's message,
// never raised. A connection is used by one thread at a time (the store's lock sees to that).
#pragma once

#include <mutex>
#include <string>

#include "foundation/data_set.h"

namespace nv {

class TDialect;

class TConnection {
 public:
  virtual ~TConnection() = default;

  // The SQL dialect the connection speaks (the store builds its statements with it).
  virtual const TDialect& Dialect() const = 0;
  // A short name for log lines, such as "sqlite" or "odbc".
  virtual std::string EngineName() const = 0;

  virtual bool Connected() const = 0;
  // Connects with the parameters set before; true when open afterwards.
  virtual bool Connect(std::string& aErro) = 0;
  // Closes; false with a message when closing reported an error (the connection is closed anyway).
  virtual bool Close(std::string& aErro) = 0;
  // True when a connection that was open has been lost (a broken server link); closed is not lost.
  virtual bool Lost() { return false; }

  // Runs one batch.
  virtual bool Exec(const std::string& aSql, std::string& aErro) = 0;
  // Runs one batch and fetches every row of its (last) result set into aData.
  virtual bool Open(const std::string& aSql, TDataSet& aData, std::string& aErro) = 0;

  // Held by the thread whose transaction is open on the connection (see TDMTransaction) and taken
  // for every statement, so that no other thread's statement runs inside that transaction.
  std::recursive_mutex& Owner() { return FOwner; }

 private:
  std::recursive_mutex FOwner;
};

}  // namespace nv
