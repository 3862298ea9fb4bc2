// Update download: a large file (default 200 MiB) from the o2o-sim's update folder, fetched by the
// updater's downloader (a child process running TNetHTTP) and by plain curl, side by side in the same
// run, rounds alternating which goes first; then the whole program "NVUpdata -auto" (download, MD5
// check, installation) on the same file. Peak memory of each child comes from wait4.
//
//   bench_update [size_mib] [rounds]        defaults 200 and 3
//
// Figures, one per line: file_mib, curl_mib_per_second, download_mib_per_second,
// download_vs_curl_throughput (goal >= 0.9), download_peak_rss_kib, curl_peak_rss_kib,
// nvupdata_seconds, nvupdata_peak_rss_kib (goal for both peaks: flat, under 65536).
#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "foundation/nv_lib.h"
#include "updater/net_http.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using json = nlohmann::ordered_json;

struct TChild {
  int Code = -1;
  double Seconds = 0;
  long PeakKib = 0;
};

// Runs a program to its end; its exit code, wall time and peak resident memory.
TChild RunChild(const std::vector<std::string>& aArgv, const std::string& aOut = "/dev/null") {
  std::vector<char*> argv;
  for (const auto& a : aArgv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, aOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  TChild r;
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return r;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  struct rusage ru {};
  wait4(pid, &status, 0, &ru);
  r.Seconds = std::chrono::duration<double>(Clock::now() - start).count();
  r.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.PeakKib = ru.ru_maxrss;
  return r;
}

double Median(std::vector<double> aValues) {
  std::sort(aValues.begin(), aValues.end());
  return aValues[aValues.size() / 2];
}

int Download(const std::string& aUrl, const std::string& aFile) {
  nv::TNetHTTP http;
  std::string erro;
  if (http.DownFile(aUrl, aFile, erro)) return 0;
  std::cerr << erro << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--download") return Download(argv[2], argv[3]);
  const int sizeMib = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::string bin = NV_BIN_DIR;
  const std::string self = fs::canonical("/proc/self/exe").string();

  std::string tmpl = (fs::temp_directory_path() / "bench_update-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return 1;
  const std::string dir = tmpl + "/";
  // NVUpdata's single-instance lock lives here too, and goes with the folder.
  setenv("XDG_RUNTIME_DIR", tmpl.c_str(), 1);
  struct TCleanup {
    std::string Dir;
    pid_t Sim = 0;
    ~TCleanup() {
      if (Sim > 0) {
        kill(Sim, SIGTERM);
        waitpid(Sim, nullptr, 0);
      }
      std::error_code ec;
      fs::remove_all(Dir, ec);
    }
  } cleanup{dir};

  // The file: pseudo-random bytes, written a MiB at a time.
  const std::string source = dir + "payload.bin";
  {
    std::ofstream out(source, std::ios::binary);
    std::vector<uint64_t> block(1 << 17);
    uint64_t x = 88172645463325252ull;
    for (int m = 0; m < sizeMib; ++m) {
      for (auto& v : block) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        v = x;
      }
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
  }

  // o2o-sim as a program of its own, with the update folder in the bench folder.
  {
    std::vector<std::string> args = {bin + "/o2o-sim", "--port", "0", "--update-dir", dir + "updates"};
    std::vector<char*> a;
    for (auto& s : args) a.push_back(s.data());
    a.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = dir + "sim.out";
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&cleanup.Sim, a[0], &actions, nullptr, a.data(), environ) != 0) return 1;
    posix_spawn_file_actions_destroy(&actions);
  }
  std::string url;
  for (int i = 0; i < 500 && url.empty(); ++i) {
    std::ifstream in(dir + "sim.out");
    std::string line;
    if (std::getline(in, line) && line.find("listening on ") != std::string::npos)
      url = "http://127.0.0.1" + line.substr(line.rfind(':'));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (url.empty()) {
    std::cerr << "o2o-sim did not start\n";
    return 1;
  }
  httplib::Client cli(url);
  const json publish{
      {"files", json::array({json{{"path", source}, {"target", ".\\payload.bin"}, {"time", "2031-01-01 00:00:00"}}})}};
  auto res = cli.Post("/sim/update/publish", publish.dump(), "application/json");
  if (!res || res->status != 200) {
    std::cerr << "publish failed\n";
    return 1;
  }
  const std::string md5 = json::parse(res->body)["files"][0]["md5"];
  const std::string fileUrl = url + "/down/nvwm_service/payload.bin";

  std::vector<double> ratios, curlRates, ownRates;
  long ownPeak = 0, curlPeak = 0;
  const double mib = sizeMib;
  for (int r = 0; r < rounds; ++r) {
    TChild curl, own;
    auto runCurl = [&] {
      fs::remove(dir + "curl.bin");
      curl = RunChild({"curl", "-s", "-f", "-o", dir + "curl.bin", fileUrl});
    };
    auto runOwn = [&] {
      fs::remove(dir + "own.bin");
      own = RunChild({self, "--download", fileUrl, dir + "own.bin"});
    };
    if (r % 2 == 0) {
      runCurl();
      runOwn();
    } else {
      runOwn();
      runCurl();
    }
    if (curl.Code != 0 || own.Code != 0 || nv::TnvLib::GetFileMD5(dir + "own.bin") != md5 ||
        nv::TnvLib::GetFileMD5(dir + "curl.bin") != md5) {
      std::cerr << "download failed (curl " << curl.Code << ", updater " << own.Code << ")\n";
      return 1;
    }
    curlRates.push_back(mib / curl.Seconds);
    ownRates.push_back(mib / own.Seconds);
    ratios.push_back(curl.Seconds / own.Seconds);
    ownPeak = std::max(ownPeak, own.PeakKib);
    curlPeak = std::max(curlPeak, curl.PeakKib);
  }
  fs::remove(dir + "curl.bin");
  fs::remove(dir + "own.bin");

  // The whole program: check, download, MD5, installation.
  const std::string app = dir + "app/";
  fs::create_directories(app);
  fs::copy_file(bin + "/NVUpdata", app + "NVUpdata");
  std::ofstream(app + "NVUpdata.ini") << "[Options]\nIsDebug=0\n";
  const TChild program = RunChild({app + "NVUpdata", "-" + url + "/down/nvwm_service/", "-auto"});
  if (program.Code != 0 || nv::TnvLib::GetFileMD5(app + "payload.bin") != md5) {
    std::cerr << "NVUpdata failed (" << program.Code << ")\n";
    return 1;
  }

  std::printf("file_mib: %d\n", sizeMib);
  std::printf("rounds: %d\n", rounds);
  std::printf("curl_mib_per_second: %.1f\n", Median(curlRates));
  std::printf("download_mib_per_second: %.1f\n", Median(ownRates));
  std::printf("download_vs_curl_throughput: %.2f\n", Median(ratios));
  std::printf("download_peak_rss_kib: %ld\n", ownPeak);
  std::printf("curl_peak_rss_kib: %ld\n", curlPeak);
  std::printf("nvupdata_seconds: %.2f\n", program.Seconds);
  std::printf("nvupdata_peak_rss_kib: %ld\n", program.PeakKib);
  return 0;
}
