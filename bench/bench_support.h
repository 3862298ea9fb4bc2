// Helpers the benchmarks share: a plain SQLite read to compare the store against, and starting a
// program of the build in a program folder of its own.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/data_set.h"

extern char** environ;

namespace nv::bench {

// Steps through the rows of aSql and reads every column into a value, as the store does; the
// number of rows read.
inline size_t ReadRows(sqlite3* aDb, const std::string& aSql) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(aDb, aSql.c_str(), static_cast<int>(aSql.size()), &st, nullptr);
  size_t rows = 0;
  std::vector<nv::TField> values;
  while (sqlite3_step(st) == SQLITE_ROW) {
    const int cols = sqlite3_column_count(st);
    for (int c = 0; c < cols; ++c) {
      switch (sqlite3_column_type(st, c)) {
        case SQLITE_INTEGER:
          values.emplace_back(static_cast<int64_t>(sqlite3_column_int64(st, c)));
          break;
        case SQLITE_FLOAT:
          values.emplace_back(sqlite3_column_double(st, c));
          break;
        case SQLITE_NULL:
          values.emplace_back();
          break;
        default:
          values.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                          static_cast<size_t>(sqlite3_column_bytes(st, c))));
      }
    }
    ++rows;
  }
  sqlite3_finalize(st);
  return rows;
}

// Starts aArgs (the first looked up in PATH) with the program folder aAppDir (NV_APPDIR, and a
// runtime folder in it), standard output and error to aOutFile, no input; the pid or -1.
inline pid_t SpawnInAppDir(std::vector<std::string> aArgs, const std::string& aAppDir, const std::string& aOutFile) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("NV_APPDIR=", 0) == 0 || v.rfind("XDG_RUNTIME_DIR=", 0) == 0) continue;
    env.push_back(v);
  }
  env.push_back("NV_APPDIR=" + aAppDir);
  env.push_back("XDG_RUNTIME_DIR=" + aAppDir + "run");
  std::vector<char*> envp;
  for (auto& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (auto& a : aArgs) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, aOutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

}  // namespace nv::bench
