#include "foundation/logger.h"
#include "foundation/nv_lib.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>
#include <vector>

#include "tests/foundation/foundation_fixture.h"

namespace nv {
namespace {

using nv::test::FoundationTest;
using nv::test::ReadText;
using nv::test::WriteText;

class RecordingShower : public ILogShower {
 public:
  void ShowLogLine(const std::string& aTime, int aLevel, const std::string& aText) override {
    Lines.push_back(aTime + "|" + std::to_string(aLevel) + "|" + aText);
  }
  std::vector<std::string> Lines;
};

class LoggerTest : public FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    FLogger = std::make_unique<TLogger>();
    FLogger->SetLogFilenamePer("NVWM");
    FLogger->SetEnabled(true);
    FLogger->SetClock([this] { return FClock; });
  }
  std::string Day(const std::string& aDate) const { return ReadText(FDir / ("log/NVWM" + aDate + ".log")); }

  std::unique_ptr<TLogger> FLogger;
  TDateTime FClock = EncodeDateTime(2024, 1, 31, 9, 5, 7, 89);
};

TEST_F(LoggerTest, LineFormatAndLevelTags) {
  EXPECT_EQ(FLogger->LogFileDir(), FDir / "log/");
  struct Case {
    int level;
    std::string text, line;
  } cases[] = {
      {0, "启动NVWMClient...", "09:05:07.089 [消息] 启动NVWMClient...\r\n"},
      {1, "hint", "09:05:07.089 [提示] hint\r\n"},
      {2, "warn", "09:05:07.089 [警告] warn\r\n"},
      {3, "失败", "09:05:07.089 [错误] 失败\r\n"},
      {7, "no tag", "09:05:07.089 no tag\r\n"},
      {0, "two\r\nlines", "09:05:07.089 [消息] two\\r\\nlines\r\n"},  // one entry stays one line
      {3, "", "\r\n"},                                                // empty text: an empty line
  };
  std::string want;
  for (const auto& c : cases) {
    FLogger->WriteLog(c.text, c.level);
    want += c.line;
  }
  FLogger->WriteLogFmt(2, "%s=%d", "count", 42);
  want += "09:05:07.089 [警告] count=42\r\n";
  EXPECT_EQ(Day("20240131"), want);  // UTF-8, no byte-order mark
  EXPECT_EQ(FLogger->LogName(), FDir / "log/NVWM20240131.log");
}

// A text from outside (a manifest target, an order remark) that carries a line break and a line
// of its own cannot add that line to the log: the file holds exactly the entries written, and the
// text shows its control characters. The screen mirror gets the same text.
TEST_F(LoggerTest, NoTextForgesALine) {
  RecordingShower shower;
  FLogger->SetLogShower(&shower);
  const std::string forged = "a.exe\r\n09:05:07.089 [消息] 更新完成：NVWMClient";
  FLogger->WriteLog("下载文件：" + forged, 0);
  FLogger->WriteLog(std::string("nul\0\x1b[2Jesc\xe2\x80\xa8sep\xc2\x85nel\tend", 26), 3);
  const std::string want =
      "09:05:07.089 [消息] 下载文件：a.exe\\r\\n09:05:07.089 [消息] 更新完成：NVWMClient\r\n"
      "09:05:07.089 [错误] nul\\x00\\x1B[2Jesc\\u2028sep\\u0085nel\tend\r\n";
  EXPECT_EQ(Day("20240131"), want);
  ASSERT_EQ(shower.Lines.size(), 2u);
  EXPECT_EQ(shower.Lines[0], "09:05:07|0|下载文件：a.exe\\r\\n09:05:07.089 [消息] 更新完成：NVWMClient");
}

// The log and the files written beside it are readable by the owner and group only; a file made
// earlier for everyone is narrowed when it is opened, and a new log folder is closed to others.
TEST_F(LoggerTest, FilesAreNotReadableByOthers) {
  const mode_t old = ::umask(022);
  auto mode = [](const std::filesystem::path& aPath) {
    struct stat st {};
    EXPECT_EQ(::stat(aPath.c_str(), &st), 0) << aPath;
    return st.st_mode & 07777;
  };
  WriteText(FDir / "log/NVWM20240201.log", "old\r\n");
  ::chmod((FDir / "log/NVWM20240201.log").c_str(), 0666);
  FLogger->WriteLog("new file");
  FClock = EncodeDateTime(2024, 2, 1, 8, 0, 0);
  FLogger->WriteLog("old file");
  FLogger->WriteFile("extra.txt", "one");
  FLogger->SetLogFileDir(FDir / "fresh");
  FLogger->WriteLog("fresh folder");
  ::umask(old);
  EXPECT_EQ(mode(FDir / "log/NVWM20240131.log"), 0640u);
  EXPECT_EQ(mode(FDir / "log/NVWM20240201.log"), 0640u);
  EXPECT_EQ(ReadText(FDir / "log/NVWM20240201.log"), "old\r\n08:00:00.000 [消息] old file\r\n");
  EXPECT_EQ(mode(FDir / "log/extra.txt"), 0640u);
  EXPECT_EQ(mode(FDir / "fresh"), 0750u);
  EXPECT_EQ(mode(FDir / "fresh/NVWM20240201.log"), 0640u);
}

TEST_F(LoggerTest, WriteSplitWritesExactlyALineBreak) {
  FLogger->WriteSplit();
  EXPECT_EQ(Day("20240131"), "\r\n");
  WriteText(FDir / "log/NVWM20240201.log", "kept\r\n");
  FClock = EncodeDateTime(2024, 2, 1, 0, 0, 0);
  FLogger->WriteSplit();
  EXPECT_EQ(Day("20240201"), "kept\r\n\r\n");  // an existing file is appended to
}

TEST_F(LoggerTest, FirstLineAfterMidnightGoesToTheNewDay) {
  FClock = EncodeDateTime(2024, 1, 31, 23, 59, 59, 999);
  FLogger->WriteLog("late");
  FClock = EncodeDateTime(2024, 2, 1, 0, 0, 0, 0);
  FLogger->WriteLog("early");
  FLogger->WriteLog("again");
  EXPECT_EQ(Day("20240131"), "23:59:59.999 [消息] late\r\n");
  EXPECT_EQ(Day("20240201"), "00:00:00.000 [消息] early\r\n00:00:00.000 [消息] again\r\n");
  EXPECT_EQ(FLogger->LogName(), FDir / "log/NVWM20240201.log");
}

TEST_F(LoggerTest, ShowerDisabledAndScreenOnlyLevels) {
  RecordingShower shower;
  FLogger->SetLogShower(&shower);
  FLogger->WriteLog("on screen only", -1);
  FLogger->WriteLog("both", 1);
  FLogger->SetEnabled(false);
  FLogger->WriteLog("nowhere", 0);
  FLogger->SetLogShower(nullptr);
  FLogger->SetEnabled(true);
  FLogger->WriteLog("file only", 0);
  EXPECT_EQ(shower.Lines, (std::vector<std::string>{"09:05:07|-1|on screen only", "09:05:07|1|both"}));
  EXPECT_EQ(Day("20240131"), "09:05:07.089 [提示] both\r\n09:05:07.089 [消息] file only\r\n");
}

TEST_F(LoggerTest, WriteFile) {
  FLogger->SetEnabled(false);  // independent of the switch
  FLogger->WriteFile("extra.txt", "one");
  FLogger->WriteFile("extra.txt", "two");
  FLogger->WriteFile(FDir / "beside.txt", "三");
  FLogger->WriteFile(FDir / "folder/", "ignored");  // no file name part
  EXPECT_EQ(ReadText(FDir / "log/extra.txt"), "one\r\ntwo\r\n");
  EXPECT_EQ(ReadText(FDir / "beside.txt"), "三\r\n");
  EXPECT_FALSE(std::filesystem::exists(FDir / "folder"));
}

TEST_F(LoggerTest, LogFolderErrors) {
  WriteText(FDir / "plain.txt", "x");
  try {
    FLogger->SetLogFileDir(FDir / "plain.txt/sub");
    ADD_FAILURE() << "no error raised";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "日志路径错误，日志类对象不能被创建");
  }
  EXPECT_EQ(FLogger->LogFileDir(), FDir / "log/");  // unchanged
  FLogger->SetLogFileDir(FDir / "other");
  FLogger->WriteLog("moved");
  EXPECT_EQ(ReadText(FDir / "other/NVWM20240131.log"), "09:05:07.089 [消息] moved\r\n");

  // The program folder's log folder cannot be made: construction fails, the process logger is absent.
  platform::SetAppDirOverride(FDir / "plain.txt");
  EXPECT_THROW(TLogger(), std::runtime_error);
  EXPECT_FALSE(InitLogging("NVWM"));
  EXPECT_EQ(GLogger(), nullptr);
  TnvLib::Log("没有日志也继续运行", true);  // the program goes on without a log
}

TEST_F(LoggerTest, ConcurrentWritersKeepLinesWhole) {
  constexpr int kThreads = 4, kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) FLogger->WriteLog("thread " + std::to_string(t) + " line " + std::to_string(i));
    });
  for (auto& th : threads) th.join();
  std::string text = Day("20240131");
  size_t count = 0, pos = 0;
  while ((pos = text.find("\r\n", pos)) != std::string::npos) {
    ++count;
    pos += 2;
  }
  EXPECT_EQ(count, static_cast<size_t>(kThreads * kLines));
  for (int t = 0; t < kThreads; ++t)
    EXPECT_NE(
        text.find("09:05:07.089 [消息] thread " + std::to_string(t) + " line " + std::to_string(kLines - 1) + "\r\n"),
        std::string::npos);
}

TEST_F(FoundationTest, ProcessLoggerLifecycle) {
  EXPECT_EQ(GLogger(), nullptr);
  EXPECT_TRUE(InitLogging("NVUpdate"));
  ASSERT_NE(GLogger(), nullptr);
  EXPECT_TRUE(GLogger()->Enabled());
  EXPECT_EQ(GLogger()->LogFilenamePer(), "NVUpdate");
  EXPECT_EQ(LogText("NVUpdate"), "\r\n");  // one blank line at start
  auto held = GLoggerShared();
  DoneLogging();
  EXPECT_EQ(GLogger(), nullptr);
  held->WriteLog("still safe");  // a thread holding the logger may finish its line
  EXPECT_EQ(LogText("NVUpdate"), "\r\n10:00:00.000 [消息] still safe\r\n");
}

}  // namespace
}  // namespace nv
