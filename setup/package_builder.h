// TPackageBuilder: makes an installer from a package configuration, a folder of files and the NVSetup
// program (the packaging tool nvpack). It fills in what the engine reads about each file (size, MD5,
// time), expands file groups that scan a folder, builds the uninstaller (the same program with
// "AppInstallType=uninstall"), the pack and app archives with their indexes, and appends everything
// to the program as its payload.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace nv::setup {

struct TPackageOptions {
  std::string ConfigFile;                                      // UTF-8 or GBK INI text
  std::string Root;                                            // folder the source paths are read from
  std::string Program;                                         // the NVSetup program
  std::string Out;                                             // the installer to write
  std::vector<std::pair<std::string, std::string>> Resources;  // extra resources: name, file
};

struct TPackageStats {
  int Files = 0;
  uint64_t Bytes = 0;
  uint64_t InstallerSize = 0;
};

bool BuildPackage(const TPackageOptions& aOptions, TPackageStats& aStats, std::string& aErro);

// The file a source path names below the root: drive removed, "\" read as "/"; ".." refused, and so
// is a path that leads out of the root through a link.
bool SourceFile(const std::string& aRoot, const std::string& aSource, std::string& aFile, std::string& aErro);

}  // namespace nv::setup
