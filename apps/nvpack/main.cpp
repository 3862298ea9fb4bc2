// nvpack: builds an installer from a package configuration, a folder of files and the NVSetup program.
#include <iostream>
#include <string>
#include <vector>

#include "setup/package_builder.h"

namespace {

void Usage() {
  std::cout << "nvpack --config PACKAGE.ini --root FOLDER --program NVSetup --out INSTALLER [--res NAME=FILE]...\n\n"
               "  --config   package configuration (UTF-8 or GBK INI)\n"
               "  --root     folder the package's source paths are read from\n"
               "  --program  the NVSetup program the payload is appended to\n"
               "  --out      the installer to write (mode 0755)\n"
               "  --res      an extra resource (logo APP_LOGO_DEF, res_logo, APP_SKIN, app_lang_config...)\n";
}

}  // namespace

int main(int argc, char** argv) {
  nv::setup::TPackageOptions o;
  std::vector<std::string> args(argv + 1, argv + argc);
  // Options with a value take the next argument. A missing value or an unknown option prints usage
  // and exits with 1. --res may repeat and splits at the first '=', so APP_SKIN=skin.zip gives the
  // name APP_SKIN and the file skin.zip.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto next = [&](std::string& aOut) {
      if (i + 1 >= args.size()) return false;
      aOut = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      Usage();
      return 0;
    } else if (a == "--config" && next(o.ConfigFile)) {
    } else if (a == "--root" && next(o.Root)) {
    } else if (a == "--program" && next(o.Program)) {
    } else if (a == "--out" && next(o.Out)) {
    } else if (a == "--res" && next(v) && v.find('=') != std::string::npos) {
      o.Resources.emplace_back(v.substr(0, v.find('=')), v.substr(v.find('=') + 1));
    } else {
      std::cerr << "nvpack: bad argument " << a << "\n";
      Usage();
      return 1;
    }
  }
  // All four paths are required; --res is optional.
  if (o.ConfigFile.empty() || o.Root.empty() || o.Program.empty() || o.Out.empty()) {
    Usage();
    return 1;
  }
  nv::setup::TPackageStats stats;
  std::string erro;
  // Build failures exit with 2, apart from argument errors. The stats are printed only when the
  // build succeeds.
  if (!nv::setup::BuildPackage(o, stats, erro)) {
    std::cerr << "nvpack: " << erro << "\n";
    return 2;
  }
  std::cout << "nvpack: " << o.Out << ": " << stats.Files << " files, " << stats.Bytes << " bytes packed, installer "
            << stats.InstallerSize << " bytes\n";
  return 0;
}
