// The updater build of TnvLib (NV_UPDATER_BUILD).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/nv_lib.h"
#include "foundation/text.h"
#include "tests/foundation/foundation_fixture.h"

namespace nv {
namespace {

using nv::test::FoundationTest;
using nv::test::ReadText;
using nv::test::WriteText;

// Checks the fixed names the updater build uses: the ini file it reads and writes, and the section
// that holds its options.
TEST(NvLibUpdater, ConfigurationNames) {
  EXPECT_EQ(TnvLib::ConfigFileName(), "NVUpdata.ini");
  EXPECT_EQ(TnvLib::OptionSection(), "Options");
}

// The path is always joined under curr, even when it starts with "/". Each ".." drops one folder
// from curr, and any ".." past the root stops at "/".
TEST(NvLibUpdater, AbsolutePaths) {
  struct Case {
    std::string path, curr, want;
  } cases[] = {
      {"a/b.txt", "/opt/nv/", "/opt/nv/a/b.txt"},
      {"a/b.txt", "/opt/nv", "/opt/nv/a/b.txt"},  // one separator between them
      {"/a.txt", "/opt/nv/", "/opt/nv/a.txt"},
      {"../a.txt", "/opt/nv/app/", "/opt/nv/a.txt"},
      {"../../lib/x.so", "/opt/nv/app/", "/opt/lib/x.so"},
      {"..\\Data\\1.dat", "/opt/nv/app/", "/opt/nv/Data/1.dat"},  // "\" separators accepted
      {"../../../../x", "/opt/nv/", "/x"},                        // never above the root
  };
  for (const auto& c : cases) EXPECT_EQ(TnvLib::GetABSPath(c.path, c.curr), c.want) << c.path;
}

// GetUrlFileName keeps the text after the last "/". It returns an empty string when the url ends
// in "/", and the whole string when there is no "/".
TEST(NvLibUpdater, UrlFileNameSizesAndTimes) {
  struct Url {
    std::string url, name;
  } urls[] = {{"http://h/down/nvwm_service/NVWMClient", "NVWMClient"},
              {"http://h/down/", ""},
              {"Updata.xml", "Updata.xml"},
              {"", ""}};
  for (const auto& u : urls) EXPECT_EQ(TnvLib::GetUrlFileName(u.url), u.name) << u.url;

  struct Size {
    int64_t bytes;
    std::string text;
  } sizes[] = {
      {0, "0 Bytes"},    {1024, "1024 Bytes"},      {1025, "1 KB"},           {1536, "1.5 KB"}, {1048576, "1024 KB"},
      {1048577, "1 MB"}, {5000000000LL, "4.66 GB"}, {1099511627777LL, "1 TB"}};
  // A unit is used only when the size is strictly above 1024 of the unit below it, so 1024 stays
  // in Bytes and 1025 becomes 1 KB. Up to two decimals are shown with trailing zeros dropped:
  // 5000000000 / 1073741824 = 4.6566, which shows as 4.66 GB.
  for (const auto& s : sizes) EXPECT_EQ(TnvLib::ConvertBytes(s.bytes), s.text) << s.bytes;

  // Milliseconds count from 0001-01-01. For example, 1899-12-30 at noon is 693593 whole days plus
  // 43200000 ms.
  EXPECT_EQ(TnvLib::DateTimeToMilliseconds(EncodeDate(1, 1, 1)), 0);
  EXPECT_EQ(TnvLib::DateTimeToMilliseconds(EncodeDateTime(1899, 12, 30, 12, 0, 0)), 693593LL * 86400000 + 43200000);
  EXPECT_EQ(TnvLib::DateTimeToMilliseconds(EncodeDateTime(1, 1, 2, 0, 0, 1, 5)), 86400000LL + 1005);
  EXPECT_EQ(TnvLib::FMT("yyyy-mm-dd hh:nn:ss.zzz", EncodeDateTime(2024, 2, 29, 23, 5, 9, 7)),
            "2024-02-29 23:05:09.007");
}

// Logging before the ini exists writes nothing. Asking for IsDebug then creates the file with
// IsDebug=0. Only the forced Log(..., true) gets through until the file is rewritten, and IsDebug
// rereads the file, so the change applies at once.
TEST_F(FoundationTest, UpdaterDebugSwitchAndIniDefaults) {
  StartLog("NVUpdate");
  TnvLib::Log("hidden while IsDebug is missing");
  EXPECT_EQ(ReadText(FDir / "NVUpdata.ini"), "[Options]\nIsDebug=0\n");  // written when missing
  EXPECT_FALSE(TnvLib::IsDebug());
  TnvLib::Log("always", true);
  WriteText(FDir / "NVUpdata.ini", "[Options]\nIsDebug=1\n");
  EXPECT_TRUE(TnvLib::IsDebug());
  TnvLib::Log("debug on");
  EXPECT_EQ(LogText("NVUpdate"), "\r\n10:00:00.000 [消息] always\r\n10:00:00.000 [消息] debug on\r\n");

  // With the third argument true, a missing value is also written to the file. Without it, "Other"
  // is only returned, as the file contents checked below show.
  EXPECT_EQ(TnvLib::IniOptRead("UpdateUrl", "http://u/", true), "http://u/");
  EXPECT_EQ(TnvLib::IniOptRead("Other", "x"), "x");
  EXPECT_EQ(ReadText(FDir / "NVUpdata.ini"), "[Options]\nIsDebug=1\nUpdateUrl=http://u/\n");
  EXPECT_EQ(TnvLib::IniOptRead("UpdateUrl", "changed", true), "http://u/");  // existing values win

  EXPECT_TRUE(TnvLib::IniOptWrite("Last", "1"));
  // IniWrite returns false when the target folder does not exist; it does not create it.
  EXPECT_FALSE(TnvLib::IniWrite("A", "b", FDir / "no/such/dir/x.ini", "c"));  // the updater reports failures
}

// Each getter creates its folder as it returns it, which the loop below checks after the three
// calls.
TEST_F(FoundationTest, UpdaterFolders) {
  EXPECT_EQ(TnvLib::GetTempPath(), FDir / "temp/");
  EXPECT_EQ(TnvLib::GetBackupPath(), FDir / "Backup/");
  EXPECT_EQ(TnvLib::GetSliderPath(), FDir / "temp/Slider/");
  for (const char* d : {"temp", "Backup", "temp/Slider"}) EXPECT_TRUE(std::filesystem::is_directory(FDir / d)) << d;

  EXPECT_TRUE(TnvLib::DirExists(FDir / "a/b/c"));
  EXPECT_TRUE(std::filesystem::is_directory(FDir / "a/b/c"));
  // Only the parent folders are made; the file itself is not created. A bare file name has no
  // folder to make and still succeeds.
  EXPECT_TRUE(TnvLib::CheckFileDir(FDir / "x/y/file.bin"));
  EXPECT_TRUE(std::filesystem::is_directory(FDir / "x/y"));
  EXPECT_FALSE(std::filesystem::exists(FDir / "x/y/file.bin"));
  EXPECT_TRUE(TnvLib::CheckFileDir("file-without-folder.bin"));
  // A plain file named "blocker" makes any folder beneath it impossible, so DirExists reports
  // false.
  WriteText(FDir / "blocker", "x");
  EXPECT_FALSE(TnvLib::DirExists(FDir / "blocker/sub"));
}

TEST_F(FoundationTest, UpdaterFileHelpers) {
  // MD5 of these 12 bytes computed with Python: hashlib.md5(b'\x00\x01\xfe\xffNV file\n').
  WriteText(FDir / "f.bin", std::string("\x00\x01\xFE\xFFNV file\n", 12));
  EXPECT_EQ(TnvLib::GetFileMD5(FDir / "f.bin"), "3c509ecd702c03714a1953b30f533f0c");
  // A missing file gives an empty hash and a size of 0 rather than an error.
  EXPECT_EQ(TnvLib::GetFileMD5(FDir / "missing"), "");
  EXPECT_EQ(TnvLib::GetFileSize(FDir / "f.bin"), 12);
  EXPECT_EQ(TnvLib::GetFileSize(FDir / "missing"), 0);

  // An odd second shows with two-second precision; ".\" stands for the program folder.
  const int64_t odd = ToTimeT(EncodeDateTime(2023, 6, 1, 12, 30, 45));
  struct timespec times[2] = {{static_cast<time_t>(odd), 0}, {static_cast<time_t>(odd), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (FDir / "f.bin").c_str(), times, 0), 0);
  // 45 seconds is read back as 44, a round down to an even second. Modes 1 and 2 give the same
  // text here, while mode 5 gives an empty string.
  EXPECT_EQ(TnvLib::GetFileTime(FDir / "f.bin", 2), "2023-06-01 12:30:44");
  EXPECT_EQ(TnvLib::GetFileTime(".\\f.bin", 1), "2023-06-01 12:30:44");
  EXPECT_EQ(TnvLib::GetFileTime(FDir / "missing", 2), "");
  EXPECT_EQ(TnvLib::GetFileTime(FDir / "f.bin", 5), "");

  WriteText(FDir / "NVUpdata.ini", "[Options]\nIsDebug=1\n");
  StartLog("NVUpdate");
  // The stored mtime also drops to an even second (07 becomes 06). The access time ends up equal
  // to mtime rather than to the second argument.
  ASSERT_TRUE(TnvLib::SetFileDateTime(FDir / "f.bin", EncodeDateTime(2022, 3, 4, 5, 6, 7),
                                      EncodeDateTime(2021, 1, 1, 0, 0, 0)));
  struct stat st {};
  ASSERT_EQ(stat((FDir / "f.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, ToTimeT(EncodeDateTime(2022, 3, 4, 5, 6, 6)));
  EXPECT_EQ(st.st_atime, st.st_mtime);
  EXPECT_TRUE(LogHas("[设置文件时间]SetFileTime成功：" + (FDir / "f.bin"), "NVUpdate"));
  // Zero times fail at conversion and log that; a missing file fails later and logs its path.
  EXPECT_FALSE(TnvLib::SetFileDateTime(FDir / "f.bin", 0, 0));
  EXPECT_TRUE(LogHas("[设置文件时间]时间转换失败", "NVUpdate"));
  EXPECT_FALSE(TnvLib::SetFileDateTime(FDir / "missing", EncodeDate(2022, 1, 1), EncodeDate(2022, 1, 1)));
  EXPECT_TRUE(LogHas("[设置文件时间]SetFileTime失败：" + (FDir / "missing"), "NVUpdate"));
}

TEST_F(FoundationTest, UpdaterProcessHelpers) {
  WriteText(FDir / "NVUpdata.ini", "[Options]\nIsDebug=1\n");
  StartLog("NVUpdate");
  const std::string exe = FDir / "NVWMClient";
  // The script execs this copy, so the running process's executable is exe, and ProcFind searches
  // by that path.
  std::filesystem::copy_file("/bin/sleep", exe);
  std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
  // ProcCreate starts it without arguments; a program that needs none is a script around sleep.
  WriteText(FDir / "client.sh", "#!/bin/sh\nexec \"" + exe + "\" 30\n", true);

  // With nothing running, ProcFind gives 0 and ProcClose still reports success.
  EXPECT_EQ(TnvLib::ProcFind(exe), 0);
  EXPECT_TRUE(TnvLib::ProcClose(exe));  // nothing running
  // Programs are started as the logged-on user, never as root: a root updater finds no such user
  // in a folder owned by root, and takes the folder's owner otherwise.
  test::TScopedEnv noSudo("SUDO_UID", ""), noPkexec("PKEXEC_UID", "");
  const uid_t user = getuid() == 0 ? 65534 : getuid();
  if (getuid() == 0) {
    EXPECT_FALSE(TnvLib::ProcCreate(FDir / "client.sh"));
    EXPECT_TRUE(LogHas("打开程序失败，未找到登录用户", "NVUpdate"));
    ASSERT_EQ(chown(FDir.Path().c_str(), user, user), 0);
    ASSERT_EQ(chown(exe.c_str(), user, user), 0);
  }
  ASSERT_TRUE(TnvLib::ProcCreate(FDir / "client.sh"));
  int pid = 0;
  // Polls up to 500 times at 10 ms, about five seconds, for the script to exec into exe.
  for (int i = 0; i < 500 && (pid = TnvLib::ProcFind(exe)) == 0; ++i) usleep(10000);
  ASSERT_NE(pid, 0);
  EXPECT_EQ(TnvLib::ProcFile(pid), exe);
  struct stat proc {};
  // The owner of /proc/<pid> is the process's user, which shows whom ProcCreate ran the program
  // as.
  ASSERT_EQ(stat(("/proc/" + std::to_string(pid)).c_str(), &proc), 0);
  EXPECT_EQ(proc.st_uid, user);
  EXPECT_TRUE(TnvLib::ProcClose(exe));
  EXPECT_EQ(TnvLib::ProcFind(exe), 0);

  // A file that does not exist fails to start and logs an error.
  EXPECT_FALSE(TnvLib::ProcCreate(FDir / "missing"));
  EXPECT_TRUE(LogHas("打开文件时出错：", "NVUpdate"));
}

}  // namespace
}  // namespace nv
