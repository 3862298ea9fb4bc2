// Writes one upgrade package from its sources:
//   nv_pkgtool <source folder> <package id> <output .dat> [<source path prefix>]
// The source folder holds manifest.txt and the scripts it names (see store/up_package.h).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "store/up_package.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: nv_pkgtool <source folder> <package id> <output .dat> [<source path prefix>]\n");
    return 2;
  }
  const std::string dir = argv[1], id = argv[2], out = argv[3];
  const std::string prefix = argc > 4 ? argv[4] : "";
  std::vector<nv::TUpScript> scripts;
  std::string err;
  if (!nv::ReadPackageManifest(dir, id, prefix, scripts, err)) {
    std::fprintf(stderr, "nv_pkgtool: %s\n", err.c_str());
    return 1;
  }
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(out).parent_path(), ec);
  if (!nv::WritePackage(out, scripts, err)) {
    std::fprintf(stderr, "nv_pkgtool: %s: %s\n", out.c_str(), err.c_str());
    return 1;
  }
  std::printf("nv_pkgtool: %s (%zu scripts)\n", out.c_str(), scripts.size());
  return 0;
}
