// TSimGenerator: creates orders at a steady rate (orders per minute) on the shops of the sim, for
// the demo and the benchmarks.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace nv::sim {

class TSimState;

class TSimGenerator {
 public:
  explicit TSimGenerator(TSimState& aState);
  ~TSimGenerator();
  TSimGenerator(const TSimGenerator&) = delete;
  TSimGenerator& operator=(const TSimGenerator&) = delete;

  // aPerMinute 0 stops generating. aEPoiId empty: a random takeaway shop each time.
  void SetRate(double aPerMinute, const std::string& aEPoiId = "");
  double Rate() const;
  std::string Target() const;
  int64_t Generated() const { return FGenerated.load(); }
  void Stop();

  // Creates one order now (under the state's lock); false when no shop can take it.
  bool GenerateOne(std::string& aErro);

 private:
  void Run();

  TSimState& FState;
  mutable std::mutex FLock;
  std::condition_variable FWake;
  double FRate = 0;
  std::string FTarget;
  bool FStop = false;
  std::atomic<int64_t> FGenerated{0};
  std::thread FThread;
};

}  // namespace nv::sim
