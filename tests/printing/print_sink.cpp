// nv-print-sink: the printer at the end of the test queues. It listens on 127.0.0.1 (a free port,
// written to --port-file), and writes what each connection sends to a file of its own in --dir:
// job-000001.bin, job-000002.bin, ... A file appears under its name only once its connection has
// closed, so a reader never counts a job that is still arriving.
//   nv-print-sink --dir DIR --port-file FILE [--ext .pdf]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  std::string dir, portFile, ext = ".bin";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--dir") dir = argv[i + 1];
    if (a == "--port-file") portFile = argv[i + 1];
    if (a == "--ext") ext = argv[i + 1];
  }
  if (dir.empty() || portFile.empty()) {
    std::fprintf(stderr, "usage: nv-print-sink --dir DIR --port-file FILE [--ext .pdf]\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(s, 16) != 0) {
    std::perror("nv-print-sink");
    return 1;
  }
  socklen_t len = sizeof addr;
  getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  {
    const std::string tmp = portFile + ".tmp";
    std::ofstream(tmp) << ntohs(addr.sin_port) << "\n";
    std::rename(tmp.c_str(), portFile.c_str());
  }
  for (int n = 1;; ++n) {
    const int c = accept(s, nullptr, nullptr);
    if (c < 0) {
      --n;
      continue;
    }
    char name[32];
    std::snprintf(name, sizeof name, "job-%06d", n);
    const std::string part = dir + "/." + name + ".part", done = dir + "/" + name + ext;
    FILE* f = std::fopen(part.c_str(), "wb");
    char buf[65536];
    for (;;) {
      const ssize_t r = read(c, buf, sizeof buf);
      if (r <= 0) break;
      if (f) std::fwrite(buf, 1, static_cast<size_t>(r), f);
    }
    close(c);
    if (f) {
      std::fclose(f);
      std::rename(part.c_str(), done.c_str());
    }
  }
}
