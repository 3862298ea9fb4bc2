/*
 * Checks the process helpers: StartProcess and WaitProcess for launching programs, ProcFind,
 * ProcFindAll, ProcFile and ProcClose for finding and ending programs by their file, plus
 * ShellOpen, IsProgramFile, HostName and LocalIPv4. The helper scripts write to a ".part" file and
 * then rename it. A reader that waits for the final name therefore never sees a half-written file.
 * This matters for detached starts, which are not waited on.
 */
#include "platform/process.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/temp_dir.h"

namespace nv::platform {
namespace {

using nv::test::ReadText;
using nv::test::TScopedEnv;
using nv::test::TTempDir;
using nv::test::WaitForFile;
using nv::test::WriteText;

// A script that writes its arguments, one per line, to the file named by its first argument.
const char kArgsScript[] =
    "#!/bin/sh\nout=\"$1\"; shift\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.part\"\n"
    "mv \"$out.part\" \"$out\"\n";

// A private copy of sleep under its own name means that a search by executable path matches only
// processes this test started. owner_all gives the copy its run bit.
std::string CopySleep(const TTempDir& aDir, const std::string& aName) {
  const std::string path = aDir / aName;
  std::filesystem::copy_file("/bin/sleep", path);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

TEST(Process, ArgumentsArePassedLiterallyWithoutAShell) {
  TTempDir dir;
  WriteText(dir / "args.sh", kArgsScript, true);
  const std::string out = dir / "out.txt";
  int pid = 0;
  std::string erro;
  // The arguments hold shell syntax: a leading dash, a command substitution, ";", "|", quotes and
  // non-ASCII text. Each must arrive unchanged as one argument. The missing "pwned" file shows no
  // shell ran the substitution.
  ASSERT_TRUE(StartProcess({dir / "args.sh", out, "-http://h:8080/down/ x", "$(touch " + (dir / "pwned") + ")", "a;b|c",
                            "'q'", "青禾外卖平台助手"},
                           {}, pid, erro))
      << erro;
  EXPECT_GT(pid, 0);
  EXPECT_EQ(WaitProcess(pid), 0);
  EXPECT_EQ(ReadText(out), "-http://h:8080/down/ x\n$(touch " + (dir / "pwned") + ")\na;b|c\n'q'\n青禾外卖平台助手\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

TEST(Process, StartFailuresAreReported) {
  TTempDir dir;
  WriteText(dir / "noexec.sh", "#!/bin/sh\n", false);
  struct Case {
    std::vector<std::string> argv;
  } cases[] = {{{dir / "missing"}}, {{dir / "noexec.sh"}}, {{"nv-no-such-program-anywhere"}}, {{}}};
  for (const auto& c : cases) {
    int pid = 0;
    std::string erro;
    EXPECT_FALSE(StartProcess(c.argv, {}, pid, erro)) << (c.argv.empty() ? "" : c.argv[0]);
    EXPECT_FALSE(erro.empty());
    EXPECT_EQ(pid, 0);
  }
}

TEST(Process, HiddenDetachedAndWorkingFolder) {
  TTempDir dir;
  // Writes where its standard output goes, whether it leads its own session, and its folder.
  WriteText(dir / "probe.sh",
            "#!/bin/sh\n{ readlink /proc/$$/fd/2; sid=$(ps -o sid= -p $$ | tr -d ' ');"
            " [ \"$sid\" = \"$$\" ] && echo leader || echo member; pwd; } > \"$1.part\"; mv \"$1.part\" \"$1\"\n",
            true);
  TSpawnOptions opts;
  opts.Hidden = true;
  opts.Detached = true;
  opts.WorkDir = dir.Path();
  int pid = 0;
  std::string erro;
  ASSERT_TRUE(StartProcess({dir / "probe.sh", dir / "p1.txt"}, opts, pid, erro)) << erro;
  ASSERT_TRUE(WaitForFile(dir / "p1.txt"));
  std::string canonical = std::filesystem::canonical(dir.Path()).string();
  // A hidden, detached start sends standard error to /dev/null, leads a session of its own, and
  // runs in WorkDir.
  EXPECT_EQ(ReadText(dir / "p1.txt"), "/dev/null\nleader\n" + canonical + "\n");

  // Default options: standard error is inherited, and the child stays in the caller's session.
  ASSERT_TRUE(StartProcess({dir / "probe.sh", dir / "p2.txt"}, {}, pid, erro)) << erro;
  EXPECT_EQ(WaitProcess(pid), 0);
  std::string plain = ReadText(dir / "p2.txt");
  EXPECT_NE(plain.substr(0, plain.find('\n')), "/dev/null");
  EXPECT_NE(plain.find("member\n"), std::string::npos);
}

TEST(Process, FindAndCloseByExecutablePath) {
  TTempDir dir;
  const std::string exe = CopySleep(dir, "nvsleeper");
  int a = 0, b = 0;
  std::string erro;
  ASSERT_TRUE(StartProcess({exe, "30"}, {}, a, erro)) << erro;
  ASSERT_TRUE(StartProcess({exe, "30"}, {}, b, erro)) << erro;
  // The process may take a moment to exec the copied file.
  for (int i = 0; i < 500 && ProcFindAll(exe).size() < 2; ++i) usleep(10000);

  EXPECT_EQ(ProcFile(a), exe);
  // Both processes are found, listed in ascending pid order; ProcFind returns the lowest of them.
  EXPECT_EQ(ProcFindAll(exe), (std::vector<int>{std::min(a, b), std::max(a, b)}));
  EXPECT_EQ(ProcFind(exe), std::min(a, b));
  std::string upper = dir.Path() + "NVSLEEPER";  // letter case is ignored as on Windows
  EXPECT_EQ(ProcFind(upper), std::min(a, b));
  EXPECT_EQ(ProcFind(dir / "other"), 0);
  // 0 stands for no process both ways: ProcFind finds none, and ProcFile gives an empty path for
  // it.
  EXPECT_EQ(ProcFile(0), "");

  // Both copies are ended. True is returned again below when nothing matches.
  EXPECT_TRUE(ProcClose(exe));
  EXPECT_EQ(ProcFind(exe), 0);
  EXPECT_TRUE(ProcClose(exe));  // nothing running is fine too
}

TEST(Process, CloseKillsAProgramThatIgnoresTerm) {
  TTempDir dir;
  const std::string exe = CopySleep(dir, "stubborn");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGTERM, SIG_IGN);  // survives exec
    execl(exe.c_str(), exe.c_str(), "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Polls up to 500 times, 10 ms apart, until the child has exec'd the copy.
  for (int i = 0; i < 500 && ProcFind(exe) == 0; ++i) usleep(10000);
  ASSERT_EQ(ProcFind(exe), pid);
  // The child ignores SIGTERM, so its absence afterwards shows ProcClose went on to kill it.
  EXPECT_TRUE(ProcClose(exe, 100));
  EXPECT_EQ(ProcFind(exe), 0);
}

TEST(Process, ShellOpenUsesXdgOpenWithTheTargetAsOneArgument) {
  TTempDir dir;
  WriteText(dir / "xdg-open",
            "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" + (dir / "open.part") + "\"; mv \"" + (dir / "open.part") +
                "\" \"" + (dir / "open.txt") + "\"\n",
            true);
  // The fake xdg-open comes first on PATH, so ShellOpen runs it instead of any installed one.
  TScopedEnv path("PATH", dir.Path() + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin"));
  std::string erro;
  const std::string url = "http://127.0.0.1:8080/bind?a=1&b=$(id) c";
  ASSERT_TRUE(ShellOpen(url, erro)) << erro;
  ASSERT_TRUE(WaitForFile(dir / "open.txt"));
  // The first line is the argument count: the URL, with its "&", "$(id)" and blank, arrives as one
  // argument.
  EXPECT_EQ(ReadText(dir / "open.txt"), "1\n" + url + "\n");
}

TEST(Process, ProgramFileRule) {
  TTempDir dir;
  WriteText(dir / "run.sh", "#!/bin/sh\nexit 0\n", true);
  WriteText(dir / "norun.sh", "#!/bin/sh\nexit 0\n", false);
  WriteText(dir / "text.txt", "hello", true);
  const std::string elf = CopySleep(dir, "tool");
  std::filesystem::permissions(elf, std::filesystem::perms::owner_read);  // ELF even without its run bit
  struct Case {
    std::string path;
    bool want;
  } cases[] = {{dir / "Setup.EXE", true},
               {dir / "run.sh", true},
               {dir / "norun.sh", false},
               {dir / "text.txt", false},
               {elf, true},
               {dir.Path(), false},
               {dir / "missing", false}};
  for (const auto& c : cases) EXPECT_EQ(IsProgramFile(c.path), c.want) << c.path;
}

TEST(Process, HostNameAndAddress) {
  std::string kernel = ReadText("/proc/sys/kernel/hostname");
  while (!kernel.empty() && kernel.back() == '\n') kernel.pop_back();
  // HostName is expected to give the kernel's host name cut to its first 15 characters.
  EXPECT_EQ(HostName(), kernel.substr(0, 15));

  // Compared with the resolver's own first IPv4 answer for the full host name.
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* res = nullptr;
  std::string want;
  if (getaddrinfo(kernel.c_str(), nullptr, &hints, &res) == 0 && res) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr, text, sizeof text);
    want = text;
    freeaddrinfo(res);
  }
  // When the resolver gives no IPv4 answer, LocalIPv4 is expected to be empty.
  EXPECT_EQ(LocalIPv4(), want);
}

}  // namespace
}  // namespace nv::platform
