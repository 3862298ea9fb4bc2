/*
 * Runs posted jobs one at a time in posting order on one worker thread, which the first Post
 * starts. FLock guards the job list and the FRunning and FStopped flags; FWake wakes the worker,
 * and FIdle wakes Drain and Stop once the list is empty and no job is running.
 */
#include "foundation/work_queue.h"

#include <algorithm>
#include <chrono>

namespace nv {

TWorkQueue::~TWorkQueue() {
  Stop(0);
}

bool TWorkQueue::Post(const std::string& aLabel, std::function<void()> aJob) {
  std::lock_guard<std::mutex> lock(FLock);
  if (FStopped) return false;
  FJobs.emplace_back(aLabel, std::move(aJob));
  // After Stop, FStopped refuses every post, so no second thread is started.
  if (!FThread.joinable()) FThread = std::thread([this] { Run(); });
  FWake.notify_one();
  return true;
}

void TWorkQueue::Drain() {
  std::unique_lock<std::mutex> lock(FLock);
  FIdle.wait(lock, [this] { return FJobs.empty() && !FRunning; });
}

std::vector<std::string> TWorkQueue::Stop(int aWaitMs) {
  std::vector<std::string> dropped;
  std::thread worker;
  {
    std::unique_lock<std::mutex> lock(FLock);
    FStopped = true;
    // Waits up to aWaitMs for the queue to run empty; jobs still queued then are dropped and their
    // labels returned, while a job already running finishes before the join.
    FIdle.wait_for(lock, std::chrono::milliseconds(std::max(aWaitMs, 0)),
                   [this] { return FJobs.empty() && !FRunning; });
    for (auto& job : FJobs) dropped.push_back(job.first);
    FJobs.clear();
    worker = std::move(FThread);
    FWake.notify_all();
  }
  if (worker.joinable()) worker.join();
  return dropped;
}

size_t TWorkQueue::Pending() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FJobs.size() + (FRunning ? 1 : 0);
}

void TWorkQueue::Run() {
  std::unique_lock<std::mutex> lock(FLock);
  for (;;) {
    FWake.wait(lock, [this] { return FStopped || !FJobs.empty(); });
    // Only a stop with no jobs ends the loop; Stop clears the list, so the worker leaves after its
    // current job.
    if (FJobs.empty()) return;  // stopped and nothing left
    auto job = std::move(FJobs.front().second);
    FJobs.pop_front();
    FRunning = true;
    lock.unlock();
    try {
      job();
    } catch (...) {
      // A job reports its own failures; one that throws must not end the queue.
    }
    job = nullptr;  // what the job holds goes before the queue reports itself idle
    lock.lock();
    FRunning = false;
    FIdle.notify_all();
  }
}

}  // namespace nv
