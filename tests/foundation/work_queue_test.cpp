// The background job queue: order, waiting for it, stopping with jobs still waiting.
#include "foundation/work_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

namespace nv {
namespace {

// Jobs write ran and threads without a lock, and the test reads them only after Drain. The test
// therefore relies on jobs running one after another and on Drain waiting for all 50.
TEST(WorkQueue, RunsJobsInPostedOrderOffTheCallersThread) {
  TWorkQueue q;
  std::vector<int> ran;
  std::vector<std::thread::id> threads;
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(q.Post(std::to_string(i), [&, i] {
      ran.push_back(i);
      threads.push_back(std::this_thread::get_id());
    }));
  }
  q.Drain();
  ASSERT_EQ(ran.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(ran[i], i);
  for (const auto& t : threads) EXPECT_NE(t, std::this_thread::get_id());
  EXPECT_EQ(q.Pending(), 0u);
}

TEST(WorkQueue, AThrowingJobDoesNotEndTheQueue) {
  TWorkQueue q;
  std::atomic<int> after{0};
  // The exception must not leave the queue; the second job still running shows the worker went on.
  q.Post("bad", [] { throw std::runtime_error("boom"); });
  q.Post("good", [&] { ++after; });
  q.Drain();
  EXPECT_EQ(after.load(), 1);
}

TEST(WorkQueue, StopDropsWhatIsStillWaitingAndNamesIt) {
  TWorkQueue q;
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  std::promise<void> started;
  std::atomic<int> ran{0};
  q.Post("first", [&, gate] {
    started.set_value();
    gate.wait();
    ++ran;
  });
  q.Post("second", [&] { ++ran; });
  q.Post("third", [&] { ++ran; });
  // After this wait "first" is running and blocked on gate, so the 3 counts the running job plus
  // the two waiting behind it.
  started.get_future().wait();
  EXPECT_EQ(q.Pending(), 3u);

  // The two behind the running job are dropped at once; Stop then waits for the running one.
  auto stopping = std::async(std::launch::async, [&] { return q.Stop(0); });
  while (q.Pending() != 1) std::this_thread::yield();
  // Only now can "first" finish; Stop(0) was waiting for it, and gets returns the names of the
  // jobs it dropped.
  release.set_value();
  const std::vector<std::string> dropped = stopping.get();
  EXPECT_EQ(dropped, (std::vector<std::string>{"second", "third"}));
  EXPECT_EQ(ran.load(), 1);
  // Once stopped, the queue refuses new jobs: Post returns false and the job never runs.
  EXPECT_FALSE(q.Post("late", [&] { ++ran; }));
  q.Drain();  // nothing left: returns
  EXPECT_EQ(ran.load(), 1);
}

// With this much time Stop lets all 20 jobs run first, so nothing is dropped.
TEST(WorkQueue, StopWithTimeLeftRunsEverything) {
  TWorkQueue q;
  std::atomic<int> ran{0};
  for (int i = 0; i < 20; ++i) q.Post("j", [&] { ++ran; });
  EXPECT_TRUE(q.Stop(60000).empty());
  EXPECT_EQ(ran.load(), 20);
}

}  // namespace
}  // namespace nv
