// pinepos-gen: writes a pine POS data folder (PosData/Down.pos and PosData/Up.pos) for tests,
// the demo and integrators without a pine POS installation.
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/text.h"
#include "pos/pinepos_generator.h"

namespace {

// Prints the help text to stderr; main calls it for --help, which exits 0, and for bad or
// incomplete arguments, which exit 2.
void Usage() {
  std::fputs(
      "usage: pinepos-gen --out DIR [--no-shift] [--seed N] [--softid N] [--force]\n"
      "  --out DIR    pine POS folder; the files are written to DIR/PosData/\n"
      "  --no-shift   leave the POS without an open shift\n"
      "  --seed N     vary prices and in-store barcodes reproducibly (0 = list prices, the default)\n"
      "  --softid N   POS product id of every row (default 1)\n"
      "  --force      replace existing files\n",
      stderr);
}

}  // namespace

int main(int argc, char** argv) {
  nv::TPinePosGenOptions opt;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Options that take a value only match when another argument follows, so a trailing "--out"
    // falls through to the usage error below.
    const bool hasValue = i + 1 < argc;
    if (a == "--out" && hasValue) {
      opt.Folder = argv[++i];
    } else if (a == "--no-shift") {
      opt.OpenShift = false;
    } else if (a == "--seed" && hasValue) {
      int64_t v = 0;
      // The seed must fit in uint32_t: "--seed 4294967295" is accepted, while "--seed 4294967296"
      // or "--seed -1" exits with 2.
      if (!nv::TryStrToInt64(argv[++i], v) || v < 0 || v > 0xFFFFFFFFll) {
        std::fprintf(stderr, "pinepos-gen: bad seed\n");
        return 2;
      }
      opt.Seed = static_cast<uint32_t>(v);
    } else if (a == "--softid" && hasValue) {
      // Only positive ids are accepted, so "--softid 0" exits with 2.
      if (!nv::TryStrToInt(argv[++i], opt.SoftId) || opt.SoftId <= 0) {
        std::fprintf(stderr, "pinepos-gen: bad softid\n");
        return 2;
      }
    } else if (a == "--force") {
      opt.Replace = true;
    } else if (a == "--help" || a == "-h") {
      Usage();
      return 0;
    } else {
      Usage();
      return 2;
    }
  }
  // --out is required.
  if (opt.Folder.empty()) {
    Usage();
    return 2;
  }
  std::string erro;
  // A generation failure exits with 1, apart from the argument errors that exit with 2.
  if (!nv::TPinePosGenerator::Generate(opt, erro)) {
    std::fprintf(stderr, "pinepos-gen: %s\n", erro.c_str());
    return 1;
  }
  std::printf("pinepos-gen: wrote %s/PosData/Down.pos and Up.pos\n", opt.Folder.c_str());
  return 0;
}
