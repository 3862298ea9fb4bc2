/*
 * Runs one background thread that creates simulated orders at a rate set in orders per minute, on
 * one shop ID or on a random takeaway shop. FLock guards the rate, target and stop flag, and FWake
 * wakes the thread whenever SetRate or Stop changes them. Run computes the time of the next order,
 * waits on FWake until then, and releases FLock while GenerateOne works, so SetRate and Stop are
 * not blocked by order creation. GenerateOne copies the target under FLock and only then takes the
 * state's mutex, so it never holds both locks at once.
 */
#include "sim/sim_generator.h"

#include <algorithm>
#include <chrono>

#include "sim/sim_data_maker.h"
#include "sim/sim_state.h"

namespace nv::sim {

TSimGenerator::TSimGenerator(TSimState& aState) : FState(aState) {
  // The thread starts in the constructor body, after every member has been initialized, because
  // Run reads FLock, FRate and FStop straight away.
  FThread = std::thread([this] { Run(); });
}

TSimGenerator::~TSimGenerator() {
  // The thread uses FLock and FWake, so it must be joined before these members are destroyed.
  Stop();
}

void TSimGenerator::Stop() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    // The flag is set under FLock so Run cannot test its wait predicate and then go to sleep just
    // after the flag changed.
    FStop = true;
  }
  FWake.notify_all();
  // A second Stop, such as the destructor after an explicit Stop, finds the thread no longer
  // joinable and returns.
  if (FThread.joinable()) FThread.join();
}

void TSimGenerator::SetRate(double aPerMinute, const std::string& aEPoiId) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    // Zero, negative and NaN rates all fail the comparison and store 0, which makes Run idle.
    FRate = aPerMinute > 0 ? aPerMinute : 0;
    FTarget = aEPoiId;
  }
  FWake.notify_all();
}

double TSimGenerator::Rate() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FRate;
}

std::string TSimGenerator::Target() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FTarget;
}

bool TSimGenerator::GenerateOne(std::string& aErro) {
  std::string target = Target();
  std::lock_guard<std::mutex> lock(FState.Mutex);
  json spec = json::object();
  if (!target.empty()) {
    auto shops = FState.ShopsByEPoiId(target);
    if (shops.empty()) {
      aErro = "门店不存在：" + target;
      return false;
    }
    spec["ePoiId"] = target;
    // With a fixed target, any shop that has this ID is picked at random, whatever its take_away
    // flag; with two shops the draw is 0 or 1.
    spec["takeaway_type"] =
        std::to_string(shops[std::uniform_int_distribution<size_t>(0, shops.size() - 1)(FState.Rng())]->platId);
  } else {
    std::vector<const TSimShop*> open;
    // Without a target, only shops whose take_away is "1" can receive an order.
    for (const auto& s : FState.Shops())
      if (s.take_away == "1") open.push_back(&s);
    if (open.empty()) {
      aErro = "没有可以接单的门店";
      return false;
    }
    const TSimShop* s = open[std::uniform_int_distribution<size_t>(0, open.size() - 1)(FState.Rng())];
    spec["ePoiId"] = s->ePoiId();
    spec["takeaway_type"] = std::to_string(s->platId);
  }
  json out;
  TSimResult r = FState.CreateOrder(spec, out);
  if (!r.ok) {
    aErro = r.msg;
    return false;
  }
  // Only successful orders are counted; the counter is atomic, so Generated() reads it without a
  // lock.
  ++FGenerated;
  return true;
}

namespace {
// The time between two orders at a rate per minute, bounded so that a rate near 0 cannot
// overflow the clock's arithmetic.
std::chrono::milliseconds IntervalOf(double aRatePerMinute) {
  // The floor of 1e-9 avoids a division by zero, and the cap keeps the result at one hour or less:
  // a rate of 2 gives 30000 ms, and a rate of 0.001 gives 60000000 ms, which is cut to 3600000.
  const double ms = 60000.0 / std::max(aRatePerMinute, 1e-9);
  return std::chrono::milliseconds(static_cast<int64_t>(std::min(ms, 3600000.0)));
}
}  // namespace

void TSimGenerator::Run() {
  using namespace std::chrono;
  auto next = steady_clock::now();
  std::unique_lock<std::mutex> lock(FLock);
  while (!FStop) {
    if (FRate <= 0) {
      FWake.wait(lock, [&] { return FStop || FRate > 0; });
      // Woken to stop while idle: the rate is still 0 and no interval can be computed from it.
      if (FStop) break;
      // After an idle period the first order comes one full interval after the rate was set, not
      // at once.
      next = steady_clock::now() + IntervalOf(FRate);
      continue;
    }
    auto interval = IntervalOf(FRate);
    if (steady_clock::now() < next) {
      double rate = FRate;
      // The predicate compares against the rate at the time of waiting, so a SetRate that changes
      // only the target wakes the thread but keeps the schedule.
      FWake.wait_until(lock, next, [&] { return FStop || FRate != rate; });
      if (FStop) break;
      if (FRate != rate) {
        // A new rate restarts the schedule from now rather than keeping the old deadline.
        next = steady_clock::now() + IntervalOf(FRate);
        continue;
      }
      if (steady_clock::now() < next) continue;
    }
    // An error from GenerateOne, such as no shop being open, is dropped and the schedule goes on.
    lock.unlock();
    std::string erro;
    GenerateOne(erro);
    lock.lock();
    // Steps are added to the deadline rather than to the current time, so a slow GenerateOne does
    // not shift the rate: with an interval of 30 s, a deadline at t=60 s becomes t=90 s.
    next += interval;
    // After a long stall do not burst: catch up at most one interval.
    if (next < steady_clock::now() - interval) next = steady_clock::now();
  }
}

}  // namespace nv::sim
