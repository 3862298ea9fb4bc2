// A transaction of one thread on the store's shared connection: the statements of other threads
// wait for it instead of running inside it (and being undone by its rollback, or committed by it).
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "store_fixture.h"

namespace nv {
namespace {

using test::StoreTest;

class StoreTransaction : public StoreTest {};

TEST_F(StoreTransaction, OtherThreadsStatementsWaitForItAndOutliveItsRollback) {
  Exec("create table t_owner(a int, who varchar(10))");
  std::promise<void> started;
  std::future<bool> other;
  {
    TDMTransaction t(FDM);
    ASSERT_TRUE(t.IsOpen());
    Exec("insert into t_owner values(1,'mine')");
    other = std::async(std::launch::async, [&] {
      started.set_value();
      std::string err;
      return FDM.SqlExec(err, "insert into t_owner values(2,'other')");
    });
    started.get_future().wait();
    // Give the other thread's statement the chance to run inside this transaction, were it let.
    EXPECT_EQ(other.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "the other thread's statement ran while the transaction was open";
    t.Rollback();
  }
  EXPECT_TRUE(other.get());
  EXPECT_EQ(Value("select count(*) from t_owner where who='mine'"), "0");
  EXPECT_EQ(Value("select count(*) from t_owner where who='other'"), "1");
}

TEST_F(StoreTransaction, TheOwnerRunsItsOwnStatementsAndCommits) {
  Exec("create table t_owner(a int)");
  TDMTransaction t(FDM);
  ASSERT_TRUE(t.IsOpen());
  Exec("insert into t_owner values(1)");
  EXPECT_EQ(Value("select count(*) from t_owner"), "1");  // its own reads see its rows
  std::string err;
  EXPECT_TRUE(t.Commit(err)) << err;
  EXPECT_FALSE(t.IsOpen());
  // committed: another thread sees the row at once
  auto seen = std::async(std::launch::async, [&] { return Value("select count(*) from t_owner"); });
  EXPECT_EQ(seen.get(), "1");
}

}  // namespace
}  // namespace nv
