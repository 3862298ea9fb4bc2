// Reminder lag at a busy hour: how long after its reminder row is written (the pull's AddOrderMsg)
// an order is first announced, at 6 and at 60 new orders a minute, with the reminders played
// strictly one after the other (TipsCountSentence=0, the old way) and with the counting sentence
// (the default), side by side in one run.
//
// The reminder thread runs for real on a SQLite store; its waits (5 s after speech, 6 s after each
// repetition, 1 s between passes) and the arrival of the orders are scaled down by the same factor,
// so the figures are given in real seconds. Every order asks for 3 repetitions, all channels.
//
//   bench_speech [--orders N] [--scale K]      (defaults: 20 orders per run, K = 100)
//
// Figures, one per line: <mode>_<rate>_first_lag_s (the first order, found by an idle thread),
// <mode>_<rate>_mean_lag_s and <mode>_<rate>_max_lag_s for mode serial and counted and rate 6 and
// 60 per minute, and counted_vs_serial_max_lag_<rate> (the ratio). A larger K runs faster but adds
// the statements' own time K times over.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "core/core_objects.h"
#include "core/nvo2o_lib.h"
#include "core/tips_thread.h"
#include "foundation/logger.h"
#include "foundation/nv_lib.h"
#include "platform/app_dir.h"
#include "records/syn_data.h"
#include "store/nvo2o_dm.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// When each order was first announced: the reminder thread's "[提醒消息][0] ...[id：X" line.
class TFirstAnnounced : public nv::ILogShower {
 public:
  void ShowLogLine(const std::string&, int, const std::string& aText) override {
    if (aText.rfind("[提醒消息][0] ", 0) != 0) return;
    const size_t at = aText.find("[id：");
    if (at == std::string::npos) return;
    const size_t from = at + std::strlen("[id：");
    const std::string id = aText.substr(from, aText.find("，", from) - from);
    std::lock_guard<std::mutex> lock(FLock);
    FTimes.emplace(id, Clock::now());
  }
  bool Get(const std::string& aId, Clock::time_point& aAt) {
    std::lock_guard<std::mutex> lock(FLock);
    auto it = FTimes.find(aId);
    if (it == FTimes.end()) return false;
    aAt = it->second;
    return true;
  }

 private:
  std::mutex FLock;
  std::map<std::string, Clock::time_point> FTimes;
};

struct TLag {
  double First = 0;  // the first order, on an idle thread
  double Mean = 0, Max = 0;
  int Missed = 0;
};

TLag Run(bool aCounted, int aPerMinute, int aOrders, double aScale, TFirstAnnounced& aSeen, int& aRun) {
  const std::string prefix = "R" + std::to_string(++aRun) + "-";
  auto ms = [aScale](double aRealMs) { return static_cast<int>(aRealMs / aScale); };
  nv::TTipsThread t({0, ms(1000), ms(5000), ms(6000), ms(1000)});
  t.SetCountSentence(aCounted);
  t.Resume();
  std::vector<Clock::time_point> written;
  const auto gap = std::chrono::microseconds(static_cast<int64_t>(60e6 / aPerMinute / aScale));
  auto next = Clock::now();
  for (int i = 0; i < aOrders; ++i) {
    std::this_thread::sleep_until(next);
    nv::TMsgInfo m;
    m.wmid = "100000";
    m.platId = "1";
    m.softId = "1";
    m.branch_no = "0001";
    m.msg_type = 1;
    m.msg_id = prefix + std::to_string(i);
    m.msg_title = "新订单";
    m.msg_info = "您有新的美团订单，请及时处理";
    m.tips_times = 3;
    m.tips_time = nv::Now();
    std::string err;
    if (!nv::GO2OLib->DM()->AddMsgInfo(&m, err)) std::fprintf(stderr, "bench_speech: %s\n", err.c_str());
    written.push_back(Clock::now());
    next += gap;
  }
  // Until the last one was announced (a serial backlog takes a while).
  TLag lag;
  const auto until = Clock::now() + std::chrono::milliseconds(ms(3600 * 1000.0));
  for (int i = 0; i < aOrders; ++i) {
    Clock::time_point at;
    while (!aSeen.Get(prefix + std::to_string(i), at) && Clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!aSeen.Get(prefix + std::to_string(i), at)) {
      ++lag.Missed;
      continue;
    }
    const double s = std::chrono::duration<double>(at - written[static_cast<size_t>(i)]).count() * aScale;
    if (i == 0) lag.First = s;
    lag.Mean += s / aOrders;
    lag.Max = std::max(lag.Max, s);
  }
  t.Terminate();
  // The next run starts on a quiet store.
  std::string err;
  nv::GO2OLib->DM()->SqlExec(err, "update o2o_t_msg_info set msg_state=2");
  return lag;
}

}  // namespace

int main(int argc, char** argv) {
  int orders = 20;
  double scale = 100;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--orders" && i + 1 < argc) {
      orders = std::max(2, std::atoi(argv[++i]));
    } else if (a == "--scale" && i + 1 < argc) {
      scale = std::max(1.0, std::atof(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: bench_speech [--orders N] [--scale K]\n");
      return 2;
    }
  }
  std::string tmpl = (fs::temp_directory_path() / "nv_bench_speech_XXXXXX").string();
  const std::string dir = std::string(mkdtemp(tmpl.data())) + "/";
  nv::platform::SetAppDirOverride(dir);
  const fs::path bin = fs::path(nv::platform::ExePath()).parent_path();
  fs::copy(bin / "data", fs::path(dir) / "data", fs::copy_options::recursive);
  std::ofstream(dir + "NVWMConfig.ini") << "[Main]\nIsDebug=1\n[Option]\nSoftVer=db_waimai\n"
                                        << "[db_waimai]\nDBEngine=sqlite\nDBFile=data/o2o.db\n";
  nv::InitLogging("NVWM");
  TFirstAnnounced seen;
  if (nv::GLogger()) nv::GLogger()->SetLogShower(&seen);

  nv::TCoreObjects core(nullptr);
  std::string err;
  if (!nv::GO2OLib->DMInit(err) || !nv::GO2OLib->DM()->DBUpgrader(err)) {
    std::fprintf(stderr, "bench_speech: %s\n", err.c_str());
    return 1;
  }
  nv::GSyn->SetWmId("100000");
  nv::GSyn->SetSoftId("1");
  nv::GSyn->SetBranchNo("0001");

  int run = 0;
  std::map<int, double> serialMax;
  for (int rate : {6, 60}) {
    for (bool counted : {false, true}) {
      const TLag lag = Run(counted, rate, orders, scale, seen, run);
      const std::string name = std::string(counted ? "counted" : "serial") + "_" + std::to_string(rate);
      std::printf("%s_first_lag_s: %.1f\n%s_mean_lag_s: %.1f\n%s_max_lag_s: %.1f\n", name.c_str(), lag.First,
                  name.c_str(), lag.Mean, name.c_str(), lag.Max);
      if (lag.Missed) std::printf("%s_missed: %d\n", name.c_str(), lag.Missed);
      if (!counted) serialMax[rate] = lag.Max;
      if (counted && lag.Max > 0)
        std::printf("counted_vs_serial_max_lag_%d: %.3f\n", rate, lag.Max / std::max(serialMax[rate], 1e-9));
      std::fflush(stdout);
    }
  }
  if (nv::GLogger()) nv::GLogger()->SetLogShower(nullptr);
  nv::GSyn->SetAppTag(9);
  nv::DoneLogging();
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
