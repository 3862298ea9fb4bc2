// bench_print [TICKETS]: renders TICKETS (default 1000, or $NV_BENCH_TICKETS) kitchen tickets
// (80 mm, 5 lines) to ESC/POS and submits each to a raw queue of a private cupsd; prints tickets
// per second for rendering alone, for rendering plus submitting (until CUPS took the job, and
// until the printer had it), and the ratio of our time per ticket to writing the same bytes
// straight to the printer's socket, measured side by side. Figures one per line, "name: value".
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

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

// The jobs the raw queue's printer has received.
size_t SinkCount(const std::string& aDir) {
  size_t n = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(aDir + "/sink-raw", ec))
    if (e.path().filename().string()[0] != '.') ++n;
  return n;
}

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

  // 2. Rendering and submitting to the raw queue: until CUPS took the last job, and until the
  // last one reached the printer.
  const size_t atSink = SinkCount(dir);
  TNVO2OPrint prn;
  int failed = 0;
  t0 = Clock::now();
  for (int i = 0; i < n; ++i)
    if (!prn.Print(&order, "", 0, 1, 80, 2, "nv-raw", r)) ++failed;
  const double tSubmit = Seconds(t0);
  const auto until = Clock::now() + std::chrono::seconds(120);
  while (SinkCount(dir) < atSink + static_cast<size_t>(n - failed) && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const double tPrinted = Seconds(t0);
  const bool allPrinted = SinkCount(dir) >= atSink + static_cast<size_t>(n - failed);

  // 3. The same bytes straight to the printer's socket, one connection per ticket, each handed
  // over as CUPS's socket backend does: shut the sending side, wait for the printer to close.
  // (Closing at once instead lets the next connection meet the last one's closing and wait a
  // second for its SYN to be sent again.)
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
      shutdown(s, SHUT_WR);
      char c;
      while (read(s, &c, 1) > 0) {
      }
    }
    close(s);
  }
  const double tSocket = Seconds(t0);
  std::system((fixture + " stop " + dir + " >/dev/null; rm -rf " + dir).c_str());

  std::printf("ticket: kitchen ticket, 80 mm, 5 lines\n");
  std::printf("ticket_bytes: %zu\n", keep.Bytes.size());
  std::printf("tickets: %d\n", n);
  std::printf("render_tickets_per_second: %.1f\n", n / tRender);
  std::printf("submit_tickets_per_second: %.1f\n", n / tSubmit);
  std::printf("printed_tickets_per_second: %.1f%s\n", n / tPrinted, allPrinted ? "" : " (not all arrived)");
  std::printf("socket_tickets_per_second: %.1f\n", n / tSocket);
  std::printf("render_vs_socket_ratio: %.1f\n", tRender / tSocket);
  std::printf("submit_vs_socket_ratio: %.1f\n", tSubmit / tSocket);
  std::printf("printed_vs_socket_ratio: %.1f\n", tPrinted / tSocket);
  std::printf("failed: %d\n", failed);
  return failed || !allPrinted ? 1 : 0;
}
