#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace nv::platform {
namespace {

using nv::test::ReadText;
using nv::test::TTempDir;
using nv::test::WriteText;

const char kSample[] =
    "orphan=before any section\n"
    "; leading comment\n"
    "[Main]\n"
    "  IsDebug =  1  \n"
    "SoftVer=db_pinepos_nvwaimai\n"
    "isdebug=2\n"
    "Quoted=\"a b\"\n"
    "just some text\n"
    ";Commented=7\n"
    "Empty=\n"
    "Url=http://h/x?a=b\n"
    "[NetConfig]\n"
    "HTTPReadTimeout=300000\n"
    "[main]\n"
    "Later=from the second [main]\n"
    "SoftVer=ignored, the first one wins\n";

TEST(IniFile, ReadsWithWindowsRules) {
  TTempDir dir;
  WriteText(dir / "a.ini", kSample);
  TIniFile ini(dir / "a.ini");
  struct Case {
    const char* section;
    const char* key;
    const char* want;
  } cases[] = {
      {"Main", "IsDebug", "1"},                     // trimmed, first of two spellings
      {"MAIN", "ISDEBUG", "1"},                     // letter case of section and key ignored
      {"Main", "SoftVer", "db_pinepos_nvwaimai"},   // first match wins over the later [main]
      {"Main", "Quoted", "\"a b\""},                // quotes kept
      {"Main", "Empty", ""},                        // present but empty
      {"Main", "Url", "http://h/x?a=b"},            // only the first '=' splits
      {"Main", "Later", "from the second [main]"},  // duplicate sections are searched in order
      {"Main", "Commented", "<def>"},               // comment lines are not keys
      {"Main", "just some text", "<def>"},          // lines without '=' are not keys
      {"", "orphan", "<def>"},                      // keys before the first section are ignored
      {"NetConfig", "HTTPReadTimeout", "300000"},
      {"NetConfig", "IsDebug", "<def>"},  // keys belong to their section only
      {"Missing", "x", "<def>"},
  };
  for (const auto& c : cases) EXPECT_EQ(ini.ReadString(c.section, c.key, "<def>"), c.want) << c.section << "/" << c.key;

  EXPECT_TRUE(ini.ValueExists("main", "empty"));
  EXPECT_FALSE(ini.ValueExists("Main", "Commented"));
  EXPECT_TRUE(ini.SectionExists("netconfig"));
  EXPECT_FALSE(ini.SectionExists("Other"));
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Main", "NetConfig"}));
  EXPECT_EQ(ini.ReadSection("Main"),
            (std::vector<std::string>{"IsDebug", "SoftVer", "Quoted", "Empty", "Url", "Later"}));
  EXPECT_EQ(TIniFile(dir / "missing.ini").ReadString("Main", "IsDebug", "d"), "d");
}

TEST(IniFile, ReadsIntegersAndFlags) {
  TTempDir dir;
  WriteText(dir / "n.ini", "[N]\na=12\nb=-3\nc=0x1F\nd=$10\ne=abc\nf=\ng=99999999999\nh=12a\ni=+7\nt=TRUE\nn=no\n");
  TIniFile ini(dir / "n.ini");
  struct Case {
    const char* key;
    int want;
  } cases[] = {{"a", 12}, {"b", -3}, {"c", 31}, {"d", 16}, {"e", -1},
               {"f", -1}, {"g", -1}, {"h", -1}, {"i", 7},  {"zz", -1}};
  for (const auto& c : cases) EXPECT_EQ(ini.ReadInteger("N", c.key, -1), c.want) << c.key;
  EXPECT_TRUE(ini.ReadBool("N", "t", false));
  EXPECT_FALSE(ini.ReadBool("N", "n", true));
  EXPECT_TRUE(ini.ReadBool("N", "e", true));  // not a flag: default
}

TEST(IniFile, WritesKeepTheRestOfTheFile) {
  TTempDir dir;
  const std::string file = dir / "w.ini";
  WriteText(file,
            "\xEF\xBB\xBF; settings\r\n"
            "[Main]\r\n"
            "IsDebug=1 ; trailing note\r\n"
            "unknown line\r\n"
            "\r\n"
            "[Option]\r\n"
            "SoftVer=x\r\n");
  TIniFile ini(file);
  ASSERT_TRUE(ini.WriteString("main", "ISDEBUG", "0"));     // replaced in place, stored spelling kept
  ASSERT_TRUE(ini.WriteString("Main", "IsSDKDebug", "1"));  // after the section's last line, before the blank
  ASSERT_TRUE(ini.WriteInteger("NetConfig", "HTTPReadTimeout", 300000));  // new section at the end
  EXPECT_EQ(ReadText(file),
            "\xEF\xBB\xBF; settings\r\n"
            "[Main]\r\n"
            "IsDebug=0\r\n"
            "unknown line\r\n"
            "IsSDKDebug=1\r\n"
            "\r\n"
            "[Option]\r\n"
            "SoftVer=x\r\n"
            "\r\n"
            "[NetConfig]\r\n"
            "HTTPReadTimeout=300000\r\n");
  EXPECT_EQ(ini.ReadString("Main", "IsDebug", ""), "0");
}

TEST(IniFile, NewFilesRefusedNamesAndOneLineValues) {
  TTempDir dir;
  TIniFile ini(dir / "new.ini");
  ASSERT_TRUE(ini.WriteString("Params", "BT001_2", "line1\r\nline2"));
  EXPECT_EQ(ReadText(dir / "new.ini"), "[Params]\nBT001_2=line1  line2\n");
  EXPECT_EQ(ini.ReadString("Params", "BT001_2", ""), "line1  line2");

  EXPECT_FALSE(ini.WriteString("Params", "a=b", "v"));
  EXPECT_FALSE(ini.WriteString("Params", "", "v"));
  EXPECT_FALSE(ini.WriteString("Bad]Name", "k", "v"));
  EXPECT_FALSE(ini.LastError().empty());
  EXPECT_EQ(ReadText(dir / "new.ini"), "[Params]\nBT001_2=line1  line2\n");  // refused writes change nothing

  TIniFile lost(dir / "no/such/folder/x.ini");
  EXPECT_FALSE(lost.WriteString("A", "b", "c"));
  EXPECT_FALSE(lost.LastError().empty());
}

TEST(IniFile, DeleteKeyAndEraseSection) {
  TTempDir dir;
  const std::string file = dir / "d.ini";
  WriteText(file, "[A]\nk=1\nK=2\nother=3\n[B]\nk=4\n[a]\nk=5\nx=6\n");
  TIniFile ini(file);
  ASSERT_TRUE(ini.DeleteKey("a", "k"));  // every occurrence in every [A]
  EXPECT_EQ(ReadText(file), "[A]\nother=3\n[B]\nk=4\n[a]\nx=6\n");
  ASSERT_TRUE(ini.EraseSection("A"));
  EXPECT_EQ(ReadText(file), "[B]\nk=4\n");
  EXPECT_TRUE(ini.DeleteKey("B", "absent"));
  EXPECT_TRUE(ini.EraseSection("Absent"));
  EXPECT_EQ(ReadText(file), "[B]\nk=4\n");
}

TEST(IniFile, ConcurrentWritersLoseNothing) {
  TTempDir dir;
  const std::string file = dir / "c.ini";
  constexpr int kThreads = 6, kKeys = 40;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      TIniFile ini(file);  // each thread its own object, as separate modules would have
      for (int k = 0; k < kKeys; ++k)
        ini.WriteString("S" + std::to_string(t % 2), "t" + std::to_string(t) + "k" + std::to_string(k),
                        std::to_string(k));
    });
  }
  for (auto& th : threads) th.join();
  TIniFile ini(file);
  int found = 0;
  for (int t = 0; t < kThreads; ++t)
    for (int k = 0; k < kKeys; ++k)
      found += ini.ReadString("S" + std::to_string(t % 2), "t" + std::to_string(t) + "k" + std::to_string(k), "") ==
               std::to_string(k);
  EXPECT_EQ(found, kThreads * kKeys);
  // No temporary files are left beside it.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

// Reads are served from memory while the file stays as it was; a change made by another program,
// even in place, with the same length and the old modification time put back, is read anew.
TEST(IniFile, ChangesByOthersAreSeen) {
  TTempDir dir;
  const std::string file = dir.Path() + "/o.ini";
  const auto writeInPlace = [&](const char* aText) {
    FILE* f = std::fopen(file.c_str(), "r+");
    ASSERT_NE(f, nullptr);
    std::fputs(aText, f);
    std::fclose(f);
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};  // an hour and more ago
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), old, 0), 0);
  };
  WriteText(file, "[A]\nk=1\n");
  writeInPlace("[A]\nk=1\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));  // a file just changed is not kept
  TIniFile ini(file);
  EXPECT_EQ(ini.ReadString("A", "k", ""), "1");
  EXPECT_EQ(ini.ReadString("A", "k", ""), "1");  // from memory now
  writeInPlace("[A]\nk=2\n");
  EXPECT_EQ(ini.ReadString("A", "k", ""), "2");
  EXPECT_EQ(TIniFile(file).ReadString("A", "k", ""), "2");
  ASSERT_TRUE(ini.WriteString("A", "k", "3"));
  EXPECT_EQ(ini.ReadString("A", "k", ""), "3");
}

TEST(IniFile, GbkFiles) {
  TTempDir dir;
  const std::string file = dir / "setup.ini";
  // "中文" in GBK is D6 D0 CE C4; "松岭" is CB C9 C1 EB (Python: "松岭".encode("gbk")).
  WriteText(file, "[SOFT_CONFIG]\nTitle=\xD6\xD0\xCE\xC4\n");
  TIniFile ini(file, TIniEncoding::Gbk);
  EXPECT_EQ(ini.ReadString("soft_config", "Title", ""), "中文");
  ASSERT_TRUE(ini.WriteString("SOFT_CONFIG", "Name", "松岭"));
  EXPECT_EQ(ReadText(file), "[SOFT_CONFIG]\nTitle=\xD6\xD0\xCE\xC4\nName=\xCB\xC9\xC1\xEB\n");
  // The same bytes read as UTF-8 are not the text.
  EXPECT_NE(TIniFile(file).ReadString("SOFT_CONFIG", "Title", ""), "中文");
}

}  // namespace
}  // namespace nv::platform
