// TWorkQueue: jobs that must not hold up their caller run one after another, in the order they
// were posted, on one thread of the queue's own (started with the first job).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nv {

class TWorkQueue {
 public:
  TWorkQueue() = default;
  ~TWorkQueue();  // Stop(0): the job running finishes, waiting ones are dropped
  TWorkQueue(const TWorkQueue&) = delete;
  TWorkQueue& operator=(const TWorkQueue&) = delete;

  // Queues a job; aLabel names it when it is dropped. False once the queue is stopped.
  bool Post(const std::string& aLabel, std::function<void()> aJob);
  // Waits until every job posted before the call has run.
  void Drain();
  // Takes no more jobs, lets the waiting ones run for up to aWaitMs milliseconds, then drops the
  // rest and waits for the one running. Gives the labels of the dropped jobs.
  std::vector<std::string> Stop(int aWaitMs);
  // Jobs waiting or running.
  size_t Pending() const;

 private:
  void Run();

  mutable std::mutex FLock;
  std::condition_variable FWake;  // a job came or the queue stops
  std::condition_variable FIdle;  // a job finished
  std::deque<std::pair<std::string, std::function<void()>>> FJobs;
  bool FRunning = false;  // a job is running
  bool FStopped = false;
  std::thread FThread;
};

}  // namespace nv
