// TNamedMutex: a system-wide named mutex for the single-instance guard. It is an exclusive flock on
// a lock file in $XDG_RUNTIME_DIR (or /tmp). The lock belongs to an open file description, so it is
// seen as held by any other process and also by a second acquire through another descriptor in the
// same process; the kernel drops it when the process ends, however it ends.
#pragma once

#include <string>

namespace nv::platform {

class TNamedMutex {
 public:
  // True when the mutex was free and is now held by this process (the descriptor stays open for the
  // life of the process, and is not inherited by started programs). False when it is held already,
  // by another process or by an earlier acquire of this process, or when the lock file cannot be
  // opened.
  static bool TryAcquire(const std::string& aName);
  // Gives up every hold this process has on the name (tests and orderly hand-over).
  static void Release(const std::string& aName);
  // The lock file of a name (the name is percent-encoded, so every name maps to its own file).
  static std::string LockFile(const std::string& aName);
};

}  // namespace nv::platform
