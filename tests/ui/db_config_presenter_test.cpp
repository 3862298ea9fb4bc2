/*
 * Drives TDBConfigPresenter through a recording FakeDBView and a scripted TFakeCore, checking what
 * each handler shows and what it writes to the fake's Ini map. A test opens the dialog with OnOpen
 * and may switch storage with OnEngineChanged. It plays the user's typing by assigning View.F
 * directly, then calls OnOK or OnEnter and inspects the view's recorded calls, the core's Ini
 * entries and its Calls log. Ini keys are "Section/Key", and product settings live under the
 * lowercased product name as the section. Message boxes are recorded as "title:text", so
 * expectations compare whole strings or prefixes.
 */
#include <gtest/gtest.h>

#include "tests/ui/fake_core.h"
#include "ui/db_config_presenter.h"

namespace nv {
namespace {

using test::TFakeCore;

// Records every presenter call in plain fields. Fields() hands back F, so a test sets View.F to
// stand for what the user typed before calling OnOK.
class FakeDBView : public IDBConfigView {
 public:
  std::vector<std::string> Titles, Boxes;
  // -2 is neither a list index nor the -1 the presenter sends for no selection, so a test can tell
  // whether SetProducts ran at all.
  int Selected = -2;
  bool Locked = false, Visible = false, Choice = false, Embedded = false, Server = false, SoftPath = false,
       PrintUrl = false, Accepted = false, Busy = false;
  TDBFields F;
  std::string Hint;
  // Starts on PrintUrl so that a Focus call to any other field shows up.
  TDBField Focused = TDBField::PrintUrl;
  // Every SetBusy call appends its text, so the first entry is the text shown when the busy state
  // was switched on.
  std::vector<std::string> BusyTexts;

  void SetProducts(const std::vector<std::string>& aTitles, int aSelected, bool aLocked) override {
    Titles = aTitles, Selected = aSelected, Locked = aLocked;
  }
  void ShowPanel(bool aVisible, bool aChoice, bool aEmbedded, bool aServer, bool aSoftPath, bool aPrintUrl) override {
    Visible = aVisible, Choice = aChoice, Embedded = aEmbedded, Server = aServer, SoftPath = aSoftPath,
    PrintUrl = aPrintUrl;
  }
  void SetFields(const TDBFields& aFields, const std::string& aHint) override {
    F = aFields;
    Hint = aHint;
  }
  TDBFields Fields() const override { return F; }
  void Focus(TDBField aField) override { Focused = aField; }
  void SetBusy(bool aBusy, const std::string& aText) override {
    Busy = aBusy;
    BusyTexts.push_back(aText);
  }
  void MsgBox(const std::string& aText, const std::string& aTitle) override { Boxes.push_back(aTitle + ":" + aText); }
  void Accept() override { Accepted = true; }
};

// P is declared after the members it takes by reference, so they are constructed before it.
struct DBFixture : ::testing::Test {
  TFakeCore Core;
  FakeDBView View;
  TInlineRunner Runner;
  TDBConfigPresenter P{View, Core, Runner};
};

TEST_F(DBFixture, OpeningSelectsTheCurrentProductAndShowsItsPanel) {
  Core.Soft = "DB_T3DINNER_NVDINNER";
  // The key is lowercased although Soft is upper case, so the product is expected to be matched
  // without regard to case. The fake unseals by dropping the "sealed:" prefix, giving " pw ",
  // which the test expects trimmed to "pw".
  Core.Ini["db_t3dinner_nvdinner/DBPswd"] = "sealed: pw ";
  P.OnOpen(true);
  ASSERT_EQ(View.Titles.size(), 6u);
  EXPECT_EQ(View.Titles[0], "青禾连锁专卖管理系统");
  // Index 2 among the six titles is the one expected for this product.
  EXPECT_EQ(View.Selected, 2);
  EXPECT_TRUE(View.Locked);
  EXPECT_TRUE(View.Visible);
  EXPECT_FALSE(View.Choice);  // a SQL Server product has no embedded store
  EXPECT_TRUE(View.Server);
  EXPECT_FALSE(View.SoftPath);
  EXPECT_EQ(View.F.Host, "127.0.0.1,1433");
  EXPECT_EQ(View.F.User, "sa");
  EXPECT_EQ(View.F.Pswd, "pw");
  EXPECT_EQ(View.F.Name, "nvdinner");
  EXPECT_EQ(View.Focused, TDBField::Host);
}

TEST_F(DBFixture, UnknownProductShowsNoPanelAndOkAsksForOne) {
  Core.Soft = "db_other";
  P.OnOpen(true);
  EXPECT_EQ(View.Selected, -1);
  EXPECT_FALSE(View.Locked);
  EXPECT_FALSE(View.Visible);
  P.OnOK();
  EXPECT_EQ(View.Boxes, std::vector<std::string>{"消息:请选择对接的软件版本！"});
  EXPECT_EQ(Core.Ini.count("Option/SoftVer"), 0u);
}

// Product db_pinepos_nvwaimai: a stored name containing "nvwaimai" is kept as is, while "pos2024"
// and an empty value both give "nvwaimai", the last part of the section name.
TEST_F(DBFixture, StoredDatabaseNameKeptOnlyWhenItHoldsTheProductName) {
  for (auto [stored, shown] : {std::pair<const char*, const char*>{"shop_nvwaimai_2", "shop_nvwaimai_2"},
                               {"pos2024", "nvwaimai"},
                               {"", "nvwaimai"}}) {
    TFakeCore core;
    core.Ini["db_pinepos_nvwaimai/DBName"] = stored;
    // With mssql this product uses server storage, so the database fields are filled.
    core.Ini["db_pinepos_nvwaimai/DBEngine"] = "mssql";
    FakeDBView view;
    TInlineRunner runner;
    TDBConfigPresenter p(view, core, runner);
    p.OnOpen(false);
    EXPECT_EQ(view.F.Name, shown) << stored;
  }
}

// Uses the fixture's default product db_pinepos_nvwaimai. After switching to server storage, Enter
// moves Host to User to Pswd to Name, then on to SoftPath.
TEST_F(DBFixture, EnterWalksTheServerFields) {
  P.OnOpen(false);
  P.OnEngineChanged(false);
  const std::pair<TDBField, TDBField> steps[] = {{TDBField::Host, TDBField::User},
                                                 {TDBField::User, TDBField::Pswd},
                                                 {TDBField::Pswd, TDBField::Name},
                                                 {TDBField::Name, TDBField::SoftPath}};
  for (auto [from, to] : steps) {
    P.OnEnter(from);
    EXPECT_EQ(View.Focused, to);
  }
}

// One OnOK scenario. Fields is a TDBFields in the order Host, User, Pswd, Name, SoftPath,
// PrintUrl. Box is a prefix of the expected message box, and Tested says whether TestConnection
// should have run.
struct OkCase {
  const char* Name;
  const char* Product;
  bool Embedded;
  TDBFields Fields;
  bool TestOk;
  const char* TestErro;
  const char* Box;  // "" when saved
  bool Tested;
};

// Blank or whitespace-only server fields are rejected before any connection test, and a failed
// test adds the core's error after the colon when there is one. The pinepos cases fail on the
// folder check without testing, so that check is expected to come first.
TEST_F(DBFixture, OkChecksTestsAndSaves) {
  const OkCase cases[] = {
      {"server empty",
       "db_t3dinner_nvdinner",
       false,
       {" ", "sa", "", "d", "", ""},
       true,
       "",
       "消息:数据库服务器不能为空！",
       false},
      {"user empty",
       "db_t3dinner_nvdinner",
       false,
       {"h", "", "", "d", "", ""},
       true,
       "",
       "消息:数据库账号不能为空！",
       false},
      {"name empty",
       "db_t3dinner_nvdinner",
       false,
       {"h", "sa", "", "", "", ""},
       true,
       "",
       "消息:数据库名不能为空！",
       false},
      {"test fails bare",
       "db_t3dinner_nvdinner",
       false,
       {"h", "sa", "p", "d", "", ""},
       false,
       "",
       "消息:测试连接数据库失败",
       true},
      {"test fails with message",
       "db_t3dinner_nvdinner",
       false,
       {"h", "sa", "p", "d", "", ""},
       false,
       "[FreeTDS][SQL Server]Login failed for user 'sa'.",
       "消息:测试连接数据库失败：",
       true},
      {"pine folder missing",
       "db_pinepos_nvwaimai",
       false,
       {"h", "sa", "p", "d", "/nowhere", ""},
       true,
       "",
       "消息:设置的目录“/nowhere”不存在！",
       false},
      {"pine folder empty",
       "db_pinepos_nvwaimai",
       true,
       {"", "", "", "", "", ""},
       true,
       "",
       "消息:请设置“松岭POS商业版”的安装目录！",
       false},
      {"fast food print url",
       "db_pineposfood_nvwaimai",
       true,
       {"", "", "", "", "/pos", " "},
       true,
       "",
       "消息:请设置“松岭POS快餐版”的厨打服务地址！",
       false},
      {"server ok", "db_t3dinner_nvdinner", false, {" h,1433 ", "sa", "p w", "d", "", ""}, true, "", "", true},
      {"embedded ok", "db_pinepos_nvwaimai", true, {"", "", "", "", "/pos", ""}, true, "", "", false},
  };
  for (const auto& c : cases) {
    TFakeCore core;
    core.Soft = c.Product;
    core.TestOk = c.TestOk;
    core.TestErro = c.TestErro;
    // DirectoryExists matches exactly, so only "/pos" is found and "/nowhere" is not.
    core.Dirs = {"/pos"};
    FakeDBView view;
    TInlineRunner runner;
    TDBConfigPresenter p(view, core, runner);
    p.OnOpen(false);
    p.OnEngineChanged(c.Embedded);
    view.F = c.Fields;
    p.OnOK();
    EXPECT_EQ(core.Ini["Option/SoftVer"], c.Product) << c.Name;  // written before the checks
    bool tested = false;
    // rfind with position 0 only looks for a match at the start, so this is a starts-with test.
    for (const auto& call : core.Calls) tested |= call.rfind("TestConnection", 0) == 0;
    EXPECT_EQ(tested, c.Tested) << c.Name;
    if (*c.Box) {
      ASSERT_EQ(view.Boxes.size(), 1u) << c.Name;
      EXPECT_EQ(view.Boxes[0].rfind(c.Box, 0), 0u) << c.Name << ": " << view.Boxes[0];
      EXPECT_FALSE(view.Accepted) << c.Name;
      // On any rejection nothing is saved beyond SoftVer: no host under the product's section and
      // no SoftId.
      EXPECT_EQ(core.Ini.count(std::string(c.Product) + "/DBHost"), 0u) << c.Name;
      EXPECT_EQ(core.Ini.count("Option/SoftId"), 0u) << c.Name;
    } else {
      // gtest evaluates the streamed message only when the expectation fails, that is when Boxes
      // is non-empty, so front() is never reached on an empty vector.
      EXPECT_TRUE(view.Boxes.empty()) << c.Name << ": " << view.Boxes.front();
      EXPECT_TRUE(view.Accepted) << c.Name;
      EXPECT_EQ(core.Ini["Option/SoftId"], "0") << c.Name;
    }
  }
}

TEST_F(DBFixture, SavedServerSettingsAreTrimmedAndThePasswordSealed) {
  Core.Soft = "db_t3dinner_nvdinner";
  P.OnOpen(false);
  // Every server field is padded. The test expects them trimmed before the connection test and
  // before saving, while the space inside "p w" stays.
  View.F = {" 10.0.0.5,1433 ", " sa ", " p w ", " nvdinner ", "", ""};
  P.OnOK();
  ASSERT_TRUE(View.Accepted);
  EXPECT_TRUE(Core.Called("TestConnection 10.0.0.5,1433 sa p w nvdinner"));
  EXPECT_EQ(Core.Ini["db_t3dinner_nvdinner/DBHost"], "10.0.0.5,1433");
  // The fake seals by prefixing "sealed:", so this shows the trimmed password was sealed before it
  // was written.
  EXPECT_EQ(Core.Ini["db_t3dinner_nvdinner/DBPswd"], "sealed:p w");
  EXPECT_EQ(Core.Ini["db_t3dinner_nvdinner/DBSoftPath"], "");
  // A product with no embedded store gets no engine entry.
  EXPECT_EQ(Core.Ini.count("db_t3dinner_nvdinner/DBEngine"), 0u);
  EXPECT_EQ(View.BusyTexts.front(), "正在测试连接数据库...");
  EXPECT_FALSE(View.Busy);
}

TEST_F(DBFixture, EmbeddedPineStoreWritesTheEngineAndFolderOnly) {
  // The fast-food product offers both the engine choice and the kitchen print address.
  Core.Soft = "db_pineposfood_nvwaimai";
  Core.Dirs = {"/pos"};
  P.OnOpen(false);
  EXPECT_TRUE(View.Choice);
  EXPECT_TRUE(View.PrintUrl);
  // Core.PrintUrl is empty here, so this address is expected to come from the presenter as a
  // default.
  EXPECT_EQ(View.F.PrintUrl, "http://127.0.0.1:7788/PrintSrv");
  P.OnEngineChanged(true);
  EXPECT_FALSE(View.Server);
  View.F.SoftPath = "/pos";
  P.OnOK();
  ASSERT_TRUE(View.Accepted);
  EXPECT_EQ(Core.Ini["db_pineposfood_nvwaimai/DBEngine"], "sqlite");
  // The folder is saved with a trailing slash added.
  EXPECT_EQ(Core.Ini["db_pineposfood_nvwaimai/DBSoftPath"], "/pos/");
  EXPECT_EQ(Core.Ini["db_pineposfood_nvwaimai/DBPineposPrintSvrUrl"], "http://127.0.0.1:7788/PrintSrv");
  // No password is stored when the embedded store is chosen.
  EXPECT_EQ(Core.Ini.count("db_pineposfood_nvwaimai/DBPswd"), 0u);
}

}  // namespace
}  // namespace nv
