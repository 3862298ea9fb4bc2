/*
 * Checks TNamedMutex, a lock named by a string that TryAcquire takes and Release gives back,
 * against a second acquire in the same process, in forked children, and after the holder has
 * ended. It also checks how a name maps to its lock file. The fixture points XDG_RUNTIME_DIR at a
 * fresh temporary folder, so each test starts with no lock files, and LockFile results are
 * expected inside that folder.
 */
#include "platform/named_mutex.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace nv::platform {
namespace {

using nv::test::TScopedEnv;
using nv::test::TTempDir;

class NamedMutexTest : public ::testing::Test {
 protected:
  TTempDir FDir;
  // Declared after FDir because members are built in declaration order: the folder exists before
  // the variable names it. In reverse order on teardown, the variable is restored before the
  // folder is removed.
  TScopedEnv FEnv{"XDG_RUNTIME_DIR", FDir.Path()};

  // Runs TryAcquire(aName) in a child process; true when the child got the mutex.
  static bool ChildAcquires(const std::string& aName) {
    pid_t pid = fork();
    // _exit ends the child without running the parent's exit handlers or test teardown twice; the
    // exit code 0 or 1 carries the result back to the parent.
    if (pid == 0) _exit(TNamedMutex::TryAcquire(aName) ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
};

TEST_F(NamedMutexTest, HeldAgainstASecondAcquireInTheSameProcess) {
  EXPECT_TRUE(TNamedMutex::TryAcquire("NVWMClient"));
  EXPECT_FALSE(TNamedMutex::TryAcquire("NVWMClient"));  // another descriptor sees it held
  EXPECT_TRUE(TNamedMutex::TryAcquire("NVUpdata"));     // names are independent
  TNamedMutex::Release("NVWMClient");
  TNamedMutex::Release("NVUpdata");
  EXPECT_TRUE(TNamedMutex::TryAcquire("NVWMClient"));
  TNamedMutex::Release("NVWMClient");
}

TEST_F(NamedMutexTest, HeldAgainstOtherProcesses) {
  ASSERT_TRUE(TNamedMutex::TryAcquire("Single"));
  EXPECT_FALSE(ChildAcquires("Single"));
  EXPECT_TRUE(ChildAcquires("Other"));
  TNamedMutex::Release("Single");
  EXPECT_TRUE(ChildAcquires("Single"));
}

TEST_F(NamedMutexTest, ReleasedWhenTheHolderEnds) {
  int ready[2], quit[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(quit), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // This hold ends only when the process ends, since the child never calls Release.
    char c = TNamedMutex::TryAcquire("Holder") ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    (void)!read(quit[0], &c, 1);  // hold until told to end; never released explicitly
    _exit(0);
  }
  char c = 0;
  // Blocks until the child has tried, so the check below cannot run before the child holds the
  // lock.
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  EXPECT_FALSE(TNamedMutex::TryAcquire("Holder"));
  ASSERT_EQ(write(quit[1], "q", 1), 1);
  int status = 0;
  waitpid(pid, &status, 0);
  // waitpid has returned, so the child has ended; taking the lock now shows that its ending freed
  // it.
  EXPECT_TRUE(TNamedMutex::TryAcquire("Holder"));
  TNamedMutex::Release("Holder");
  for (int fd : {ready[0], ready[1], quit[0], quit[1]}) close(fd);
}

TEST_F(NamedMutexTest, EveryNameHasItsOwnLockFile) {
  EXPECT_EQ(TNamedMutex::LockFile("NVWMClient"), FDir / "nv-mutex-NVWMClient.lock");
  // Backslash and slash are written as %5C and %2F, so a name cannot reach another folder through
  // the lock file path.
  EXPECT_EQ(TNamedMutex::LockFile("Global\\a/b"), FDir / "nv-mutex-Global%5Ca%2Fb.lock");
  // The escaping keeps distinct names apart: a blank is not folded into an underscore.
  EXPECT_NE(TNamedMutex::LockFile("a b"), TNamedMutex::LockFile("a_b"));
}

}  // namespace
}  // namespace nv::platform
