// Running programs as a given user, and what a running process was started with. The updater may
// run elevated (as root); the programs it starts again must run as the desktop user who owns them,
// never as root.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/process.h"

namespace nv::platform {

// A user to run a program as.
struct TRunUser {
  uid_t Uid = 0;
  gid_t Gid = 0;
};

// What a running process was started with, read from /proc before it is ended so that it can be
// started again the same way.
struct TProcSnapshot {
  int Pid = 0;
  std::string Exe;                // executable path
  std::vector<std::string> Argv;  // the command line, argv[0] included
  std::string Cwd;                // working folder
  uid_t Uid = 0;                  // real user and group of the process
  gid_t Gid = 0;
};

// Snapshots of every running process of aProcFile except the calling one (matched as ProcFindAll).
std::vector<TProcSnapshot> ProcSnapshots(const std::string& aProcFile);

// The logged-on user to start programs as. Not root: this process's own user. Root: the user who
// elevated it (SUDO_UID/SUDO_GID, PKEXEC_UID), else the owner of aOwnedPath when that is not root.
// False when no user other than root is found.
bool SessionUser(const std::string& aOwnedPath, TRunUser& aUser);

// StartProcess, but the program runs as aUser: when that differs from this process's user, the
// child takes the user's groups, group and id (and HOME, USER, LOGNAME) before it runs the program.
// Starting as root from root is refused with a message, as is switching user without the right to.
bool StartProcessAs(const std::vector<std::string>& aArgv, const TSpawnOptions& aOptions, const TRunUser& aUser,
                    int& aPid, std::string& aErro);

}  // namespace nv::platform
