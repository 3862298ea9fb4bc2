/*
 * Checks the upgrade package helpers: turning version text into a number, removing GO batch
 * separator lines, reading the object name at the head of a function or procedure script, and
 * writing a package file then reading it back in run order.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "store/up_package.h"

namespace nv {
namespace {

// The six digits and the four digits run together as one number, and the prefix matches in either
// case. Any text that does not fit this shape gives 0.
TEST(UpPackage, VersionNumbers) {
  struct Case {
    const char* text;
    int64_t number;
  } cases[] = {
      {"Ver.180727.1000", 1807271000},
      {"ver.180727.1001", 1807271001},
      {"Ver.190101.0000", 1901010000},
      {"", 0},
      {"Ver.18x727.1000", 0},
      {"garbage", 0},
      {"Ver.", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(UpVersionNumber(c.text), c.number) << c.text;
}

TEST(UpPackage, BatchSeparatorLines) {
  const std::string script =
      "create table category(a int)\r\ngo\r\n  GO  \r\nGo\r\ngO\r\nselect 'go' as gone -- go on\r\ngo;\r\ngoto";
  // With the flag true, a line holding only go in any case, blanks around it allowed, becomes
  // empty. go inside text, go with a semicolon and goto stay.
  EXPECT_EQ(RemoveBatchSeparators(script, true),
            "create table category(a int)\r\n\r\n\r\n\r\n\r\nselect 'go' as gone -- go on\r\ngo;\r\ngoto");
  // Other scripts: only "go" and "GO" separate batches; mixed forms reach the server.
  EXPECT_EQ(RemoveBatchSeparators(script, false),
            "create table category(a int)\r\n\r\n\r\nGo\r\ngO\r\nselect 'go' as gone -- go on\r\ngo;\r\ngoto");
  EXPECT_EQ(RemoveBatchSeparators("a\ngo\nb", true), "a\n\nb");
  // The third argument is written in place of the separator line instead of leaving it empty.
  EXPECT_EQ(RemoveBatchSeparators("a\r\nGO\r\nb", false, ";"), "a\r\n;\r\nb");
}

TEST(UpPackage, ObjectNameOfFunctionAndProcedureScripts) {
  struct Case {
    const char* text;
    const char* name;
  } cases[] = {
      {"fn_o2o_getfileext(@Path nvarchar(1024))\r\nreturns nvarchar(1024)", "fn_o2o_getfileext"},
      {"pr_o2o_add_msg_info\r\n@wmid varchar(20)", "pr_o2o_add_msg_info"},
      {"pr_o2o_x @a int as select 1", "pr_o2o_x"},
      {"fn_y (@p int)", "fn_y"},
      {"pr_z", "pr_z"},
  };
  // The name ends at the first blank, line break or parenthesis. With none of these, it ends at
  // the whole text.
  for (const auto& c : cases) EXPECT_EQ(ScriptObjectName(c.text), c.name) << c.text;
  // Only the first 100 characters count.
  EXPECT_EQ(ScriptObjectName(std::string(120, 'a') + " x"), std::string(100, 'a'));
}

TEST(UpPackage, WriteAndReadBack) {
  namespace fs = std::filesystem;
  const std::string file = (fs::temp_directory_path() / "nv_up_package_test.dat").string();
  std::vector<TUpScript> scripts(2);
  scripts[0] = {"Ver.180727.1000", "a.sql", "", "create table t(a int)\ngo\n", "TB", "", 2, "99999"};
  scripts[1] = {"Ver.180727.1000", "b.sql", "fn_x", "fn_x()\r\nreturns int", "FN", "", 1, "99999"};
  std::string err;
  ASSERT_TRUE(WritePackage(file, scripts, err)) << err;
  std::vector<TUpScript> back;
  // Rows come back sorted by their order field (1 for b.sql, 2 for a.sql), not in the order
  // written, and LF line ends come back as CR LF.
  ASSERT_TRUE(ReadPackage(file, back, err)) << err;
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].s_UpObject, "fn_x");  // execution order
  EXPECT_EQ(back[0].m_UpTxt, "fn_x()\r\nreturns int");
  EXPECT_EQ(back[1].m_UpTxt, "create table t(a int)\r\ngo\r\n");  // Windows line ends
  EXPECT_EQ(back[1].s_DBVer, "99999");
  // Two rows with the same version and file break the package key.
  scripts[1].s_UpFileNM = "a.sql";
  // The failed write leaves no file behind.
  EXPECT_FALSE(WritePackage(file, scripts, err));
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace nv
