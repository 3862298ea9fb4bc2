// o2o-sim: the stand-in for the cloud takeaway service and the pages around it.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/sim_admin.h"
#include "sim/sim_server.h"
#include "sim/sim_speech.h"
#include "sim/sim_update.h"

namespace {

void PrintHelp() {
  std::printf(
      "Usage: o2o-sim [options]\n"
      "\n"
      "Stand-in for the cloud takeaway service (POST /NvService.ashx), the store binding pages\n"
      "(/ziruzhu, /MeiTuanStoremap.aspx, /MeiTuanReleasebinding.aspx), the pine POS kitchen-print\n"
      "service (POST /Printer/<length>&<md5>&<key>) and an admin API under /sim/.\n"
      "\n"
      "Options:\n"
      "  --port N                 port to listen on (default 8080; 0 = any free port)\n"
      "  --bind ADDR              address to listen on (default 127.0.0.1)\n"
      "  --allow-remote           allow a non-loopback --bind and connections from other hosts\n"
      "  --state FILE             load the state from FILE and keep saving it there (JSON)\n"
      "  --orders-per-minute N    generate N orders a minute on the takeaway shops (default 0)\n"
      "  --seed N                 seed of the generated data (default 20180101)\n"
      "  --demo                   when the state is empty: account 100000 / password 123456,\n"
      "                           branch 0001 on Meituan (1) and Eleme (2), four dishes\n"
      "  --pwd-prefix TEXT        fixed part before the password in the digest (default qh)\n"
      "  --pwd-suffix TEXT        fixed part after the password in the digest (default 2018)\n"
      "  --print-key TEXT         key shared with the kitchen-print clients (default PinePos8)\n"
      "  --speech-key TEXT        client id the speech token request must carry\n"
      "                           (default: the client's built-in key)\n"
      "  --speech-secret TEXT     client secret of the speech token request (default: built-in)\n"
      "  --update-dir DIR         the update folder served under /down/ (default: a temporary one)\n"
      "  --help                   this text\n"
      "\n"
      "Password digest checked on \"verification\": md5(prefix + password + suffix), lowercase hex.\n"
      "\n%s\n%s\n%s",
      nv::sim::AdminApiHelp().c_str(), nv::sim::SpeechApiHelp().c_str(), nv::sim::UpdateApiHelp().c_str());
}

// Tells whether the option at argv[i] has an argument after it, and names the option when it does
// not. Callers advance i themselves.
bool NeedValue(int i, int argc, const char* name) {
  if (i + 1 < argc) return true;
  std::fprintf(stderr, "o2o-sim: %s needs a value\n", name);
  return false;
}

// Accepts only text that strtod consumes whole: "80" passes, while "80x" and "" fail. The result
// is a double, so callers check the range and cast.
bool ParseNumber(const char* aText, double& aOut) {
  char* end = nullptr;
  aOut = std::strtod(aText, &end);
  return end && *end == '\0' && end != aText;
}

}  // namespace

int main(int argc, char** argv) {
  nv::sim::TSimOptions o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    double num = 0;
    if (a == "--help" || a == "-h") {
      PrintHelp();
      return 0;
    } else if (a == "--port") {
      // A fractional port passes the range check and is truncated, so 8080.7 becomes 8080. Port 0
      // is allowed, and the port actually used is read back from the server after Start.
      if (!NeedValue(i, argc, "--port") || !ParseNumber(argv[++i], num) || num < 0 || num > 65535) {
        std::fprintf(stderr, "o2o-sim: bad --port\n");
        return 2;
      }
      o.Port = static_cast<int>(num);
    } else if (a == "--bind") {
      if (!NeedValue(i, argc, "--bind")) return 2;
      o.Bind = argv[++i];
    } else if (a == "--allow-remote") {
      o.AllowRemote = true;
    } else if (a == "--state") {
      if (!NeedValue(i, argc, "--state")) return 2;
      o.StateFile = argv[++i];
    } else if (a == "--orders-per-minute") {
      if (!NeedValue(i, argc, "--orders-per-minute") || !ParseNumber(argv[++i], num) || num < 0) {
        std::fprintf(stderr, "o2o-sim: bad --orders-per-minute\n");
        return 2;
      }
      o.OrdersPerMinute = num;
    } else if (a == "--seed") {
      // The seed is truncated too, so 12.9 becomes 12; negative seeds are rejected.
      if (!NeedValue(i, argc, "--seed") || !ParseNumber(argv[++i], num) || num < 0) {
        std::fprintf(stderr, "o2o-sim: bad --seed\n");
        return 2;
      }
      o.Seed = static_cast<uint64_t>(num);
    } else if (a == "--demo") {
      o.Demo = true;
    } else if (a == "--pwd-prefix") {
      if (!NeedValue(i, argc, "--pwd-prefix")) return 2;
      // Options that take text store it as given, with no checks here.
      o.PwdDigestPrefix = argv[++i];
    } else if (a == "--print-key") {
      if (!NeedValue(i, argc, "--print-key")) return 2;
      o.PrintKey = argv[++i];
    } else if (a == "--speech-key") {
      if (!NeedValue(i, argc, "--speech-key")) return 2;
      o.SpeechApiKey = argv[++i];
    } else if (a == "--speech-secret") {
      if (!NeedValue(i, argc, "--speech-secret")) return 2;
      o.SpeechSecretKey = argv[++i];
    } else if (a == "--update-dir") {
      if (!NeedValue(i, argc, "--update-dir")) return 2;
      o.UpdateDir = argv[++i];
    } else if (a == "--pwd-suffix") {
      if (!NeedValue(i, argc, "--pwd-suffix")) return 2;
      o.PwdDigestSuffix = argv[++i];
    } else {
      std::fprintf(stderr, "o2o-sim: unknown option %s (see --help)\n", a.c_str());
      return 2;
    }
  }

  // Block the stop signals before any thread starts, then wait for them here.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Threads created after this inherit the mask, so SIGINT and SIGTERM stay pending for sigwait
  // instead of ending the process.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  nv::sim::TSimServer server(o);
  std::string erro;
  // Start failures exit with 1, argument errors with 2.
  if (!server.Start(erro)) {
    std::fprintf(stderr, "o2o-sim: %s\n", erro.c_str());
    return 1;
  }
  // With --port 0 this prints the real port; the flush makes the line visible at once to a reader
  // on a pipe.
  std::printf("o2o-sim listening on http://%s:%d\n", o.Bind.c_str(), server.Port());
  std::fflush(stdout);
  int sig = 0;
  // Returns on the first SIGINT or SIGTERM; the server is then stopped from this thread.
  sigwait(&stopSignals, &sig);
  server.Stop();
  std::printf("o2o-sim stopped\n");
  return 0;
}
