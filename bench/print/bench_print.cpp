// bench_print [TICKETS]: renders TICKETS (default 1000, or $NV_BENCH_TICKETS) kitchen tickets
// (80 mm, 5 lines) to ESC/POS and submits each to a raw queue of a private cupsd; prints tickets
// per second for rendering alone and for rendering plus submitting, and the ratio of our time per
// ticket to writing the same bytes straight to the printer's socket, measured side by side.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "foundation/text.h"
#include "platform/app_dir.h"
#include "printing/nvo2o_print.h"
#include "printing/print_module.h"

using namespace nv;
using Clock = std::chrono::steady_clock;

namespace {

// Collects the job bytes without sending them (render only).
class TKeepSink : public ITicketSink {
 public:
  bool FindPrinter(const std::string&, bool& aRaw, std::string&) override {
    aRaw = true;
    return true;
  }
  bool DefaultPrinter(std::string& aName, std::string&) override {
    aName = "x";
    return true;
  }
  bool Deliver(const TTicketJob& aJob, std::string&) override {
    Bytes = *aJob.Data;
    return true;
  }
  std::string Bytes;
};

double Seconds(Clock::time_point a) {
  return std::chrono::duration<double>(Clock::now() - a).count();
}

}  // namespace

int main(int argc, char** argv) {
  int n = argc > 1 ? std::atoi(argv[1])
                   : (std::getenv("NV_BENCH_TICKETS") ? std::atoi(std::getenv("NV_BENCH_TICKETS")) : 1000);
  if (n < 1) n = 1000;
  const std::string dir = "/tmp/nv_bench_print_" + std::to_string(getpid());
  const std::string fixture = std::string(NV_SOURCE_DIR) + "/tests/printing/cupsd_fixture.sh";
  if (std::system((fixture + " start " + dir + " " + NV_BIN_DIR + "/nv-print-sink >/dev/null").c_str()) != 0) {
    std::fprintf(stderr, "cannot start the private cupsd\n");
    return 1;
  }
  setenv("CUPS_SERVER", (dir + "/cups.sock").c_str(), 1);
  platform::SetAppDirOverride(std::string(NV_BIN_DIR) + "/");
  EnsurePrintApplication();

  TOrder order;
  {
    TNVO2OPrint prn;
    prn.GetTestData(order);
  }
  // Five lines.
  for (int i = 0; order.detaillist.size() < 5; ++i)
    order.detaillist.push_back(std::make_unique<TOrderDetail>(*order.detaillist[i]));

  // 1. Rendering alone.
  TKeepSink keep;
  TNVO2OPrint render(&keep);
  std::string r;
  auto t0 = Clock::now();
  for (int i = 0; i < n; ++i) render.Print(&order, "", 0, 1, 80, 2, "x", r);
  const double tRender = Seconds(t0);

  // 2. Rendering and submitting to the raw queue.
  TNVO2OPrint prn;
  int failed = 0;
  t0 = Clock::now();
  for (int i = 0; i < n; ++i)
    if (!prn.Print(&order, "", 0, 1, 80, 2, "nv-raw", r)) ++failed;
  const double tSubmit = Seconds(t0);

  // 3. The same bytes straight to the printer's socket (the sink), one connection per ticket.
  int port = 0;
  std::ifstream(dir + "/run/sink-raw.port") >> port;
  t0 = Clock::now();
  for (int i = 0; i < n; ++i) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      size_t done = 0;
      while (done < keep.Bytes.size()) {
        const ssize_t w = write(s, keep.Bytes.data() + done, keep.Bytes.size() - done);
        if (w <= 0) break;
        done += static_cast<size_t>(w);
      }
    }
    close(s);
  }
  const double tSocket = Seconds(t0);
  std::system((fixture + " stop " + dir + " >/dev/null; rm -rf " + dir).c_str());

  std::printf("kitchen tickets (80 mm, 5 lines, %zu bytes of ESC/POS each): %d\n", keep.Bytes.size(), n);
  std::printf("render only:          %8.1f tickets/s\n", n / tRender);
  std::printf("render + CUPS submit: %8.1f tickets/s (%d failed)\n", n / tSubmit, failed);
  std::printf("bytes to the socket:  %8.1f tickets/s\n", n / tSocket);
  std::printf("time per ticket, ours / socket write: render %.1f, render + submit %.1f\n", tRender / tSocket,
              tSubmit / tSocket);
  return failed ? 1 : 0;
}
