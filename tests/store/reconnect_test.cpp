// A connection whose link drops while several threads use it: the check that closes and reopens
// it must never run beside another thread's statement or close on the same connection.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "store/connection.h"
#include "store/dialect.h"
#include "store/dm.h"

namespace nv {
namespace {

// Stands for a driver connection: Close frees the "handle" that statements use, and every fifth
// statement finds the link broken. It counts the threads inside it at any moment.
class TDroppingConnection final : public TConnection {
 public:
  const TDialect& Dialect() const override { return MssqlDialect(); }
  std::string EngineName() const override { return "dropping"; }
  bool Connected() const override { return FHandle != nullptr; }
  bool Connect(std::string&) override {
    TInside in(*this);
    if (!FHandle) FHandle = new int(7);
    FLost = false;
    return true;
  }
  bool Close(std::string&) override {
    TInside in(*this);
    delete FHandle;
    FHandle = nullptr;
    return true;
  }
  bool Lost() override { return FHandle && FLost; }
  bool Exec(const std::string&, std::string& aErro) override {
    TInside in(*this);
    if (!FHandle || *FHandle != 7) {
      aErro = "statement on a closed connection";
      ++FBadStatements;
      return false;
    }
    std::this_thread::yield();
    if (++FStatements % 5 == 0) {
      FLost = true;
      aErro = "[08S01] communication link failure";
      return false;
    }
    return true;
  }
  bool Open(const std::string& aSql, TDataSet&, std::string& aErro) override { return Exec(aSql, aErro); }

  std::atomic<int> FMaxInside{0};
  std::atomic<int> FBadStatements{0};

 private:
  struct TInside {
    explicit TInside(TDroppingConnection& aConn) : FConn(aConn) {
      const int now = ++FConn.FInside;
      int seen = FConn.FMaxInside.load();
      while (now > seen && !FConn.FMaxInside.compare_exchange_weak(seen, now)) {
      }
    }
    ~TInside() { --FConn.FInside; }
    TDroppingConnection& FConn;
  };
  std::atomic<int> FInside{0};
  std::atomic<int> FStatements{0};
  std::atomic<bool> FLost{false};
  int* FHandle = nullptr;
};

class TDroppingDM : public TDM {
 public:
  TDroppingConnection* Install() {
    auto conn = std::make_unique<TDroppingConnection>();
    TDroppingConnection* raw = conn.get();
    FConnection = std::move(conn);
    return raw;
  }
};

TEST(Reconnect, ThreadsOnADroppingConnectionNeverMeetInsideIt) {
  TDroppingDM dm;
  TDroppingConnection* conn = dm.Install();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&dm, t] {
      for (int i = 0; i < 400; ++i) {
        std::string err;
        if ((i + t) % 3 == 0) {
          dm.SqlCheckConn(err);
        } else {
          dm.SqlExec(err, "update t set a=1");
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(conn->FMaxInside.load(), 1);
  EXPECT_EQ(conn->FBadStatements.load(), 0);
}

}  // namespace
}  // namespace nv
