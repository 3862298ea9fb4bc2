// The shipped packages, read back from the build output: the SQL Server package holds every
// object of the o2o schema and every object the store's code calls, its scripts are guarded, and
// its tables end up with the same columns as the embedded store's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "foundation/text.h"
#include "store/sqlite/builtins.h"
#include "store/sqlite/procedures.h"
#include "store/up_package.h"

namespace nv {
namespace {

std::vector<TUpScript> LoadPackage(const std::string& aRelative) {
  std::vector<TUpScript> rows;
  std::string err;
  EXPECT_TRUE(ReadPackage(std::string(NV_TEST_BIN_DIR) + "/" + aRelative, rows, err)) << err;
  return rows;
}

// The functions and procedures of the o2o schema, in the order the package creates them.
const std::vector<std::pair<std::string, std::string>> kSchemaObjects = {
    {"FN", "fn_o2o_getfileext"},
    {"FN", "fn_o2o_getfilename"},
    {"FN", "fn_o2o_getfilename2"},
    {"FN", "fn_o2o_getfilepath"},
    {"FN", "fn_o2o_get_trans_item_cls"},
    {"FN", "fn_o2o_get_trans_item_info"},
    {"FN", "fn_o2o_get_trans_item_pic"},
    {"FN", "fn_o2o_get_trans_maxchange1"},
    {"FN", "fn_o2o_json_parse"},
    {"PR", "pr_o2o_add_msg_info"},
    {"PR", "pr_o2o_add_msg_info_json"},
    {"PR", "pr_o2o_nvprinter_adpter_json"},
    {"PR", "pr_o2o_nvprint_model_adpter_json"},
    {"PR", "pr_o2o_del_nvprint_model"},
    {"PR", "pr_o2o_del_item_info"},
    {"PR", "pr_o2o_item_adpter_json"},
    {"PR", "pr_o2o_param_adpter_json"},
    {"PR", "pr_o2o_plat_item_adpter_json"},
    {"PR", "pr_o2o_set_pull_order_detail_json"},
    {"PR", "pr_o2o_set_pull_order_json"},
    {"PR", "pr_o2o_set_pull_refund_order_detail_json"},
    {"PR", "pr_o2o_set_pull_refund_order_json"},
};

// Objects of the product packages (the POS side), which the public package does not hold.
const std::set<std::string> kProductObjects = {
    "fn_o2o_get_soft_branch_list",
    "fn_o2o_get_soft_oper_list",
    "fn_o2o_get_soft_pos_list",
    "fn_o2o_get_soft_pos_no",
    "pr_o2o_branch_copyinfo",
    "pr_o2o_getnewflowno",
    "pr_o2o_item_cls_copyinfo",
    "pr_o2o_item_copyinfo",
    "pr_o2o_item_pic_copyinfo",
    "pr_o2o_orderagreerefund",
    "pr_o2o_ordercompleted",
    "pr_o2o_soft_getitem",
    "pr_o2o_soft_getitemcls",
    "pr_o2o_ordercancel",
    "pr_o2o_orderconfirm",
    // State changes the store forwards to the POS side by name; a product's own package may ship
    // them (none of ours does, so the call finds nothing to run).
    "pr_o2o_orderdelivering",
    "pr_o2o_orderserved",
    "pr_o2o_orderrejectrefund",
};

TEST(Package, SqlServerPackageHoldsTheSchemaInOrder) {
  const auto rows = LoadPackage("data/99999.dat");
  ASSERT_GE(rows.size(), 30u);
  // Procedures changed since the first release carry a newer version, so stores that recorded the
  // first release's version run them again; scripts added later come after the first thirty.
  const std::set<std::string> changed = {"pr_o2o_add_msg_info_json", "pr_o2o_set_pull_order_detail_json",
                                         "pr_o2o_set_pull_order_json", "pr_o2o_set_pull_refund_order_detail_json",
                                         "pr_o2o_set_pull_refund_order_json"};
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].i_UpOrderNo, static_cast<int>(i + 1));
    EXPECT_EQ(rows[i].s_DBVer, "99999");
    const int64_t v = UpVersionNumber(rows[i].s_Finally_UpTime);
    if (i >= 30 || changed.count(rows[i].s_UpObject)) {
      EXPECT_GT(v, 1807271000) << rows[i].s_UpFileNM;
    } else {
      EXPECT_EQ(rows[i].s_Finally_UpTime, "Ver.180727.1000") << rows[i].s_UpFileNM;
    }
  }
  EXPECT_EQ(rows[0].s_UpType, "TB");
  EXPECT_EQ(rows[1].s_UpType, "TB");
  for (size_t i = 2; i < 8; ++i) EXPECT_EQ(rows[i].s_UpType, "OT") << i;
  for (size_t i = 0; i < kSchemaObjects.size(); ++i) {
    const TUpScript& s = rows[8 + i];
    EXPECT_EQ(s.s_UpType, kSchemaObjects[i].first);
    EXPECT_EQ(s.s_UpObject, kSchemaObjects[i].second);
    // The runner derives the name from the text and puts "create"/"alter" before it.
    EXPECT_EQ(ScriptObjectName(Trim(s.m_UpTxt)), s.s_UpObject);
    EXPECT_FALSE(StartsText("create", Trim(s.m_UpTxt))) << s.s_UpObject;
    EXPECT_EQ(s.m_UpTxt.find("\n\n"), std::string::npos) << "Windows line ends: " << s.s_UpObject;
  }
}

TEST(Package, EveryObjectHasItsBuiltInTwinOnSqlite) {
  std::set<std::string> native;
  for (const auto& n : SqliteProcNames()) native.insert(n);
  for (const auto& n : SqliteScalarFunctionNames()) native.insert(n);
  for (const auto& n : SqliteTableFunctionNames()) native.insert(n);
  for (const auto& [kind, name] : kSchemaObjects) EXPECT_TRUE(native.count(name)) << name;
}

TEST(Package, EveryObjectTheStoreCallsIsShipped) {
  std::set<std::string> shipped;
  for (const auto& s : LoadPackage("data/99999.dat")) {
    if (!s.s_UpObject.empty()) shipped.insert(LowerCase(s.s_UpObject));
  }
  const std::regex call(R"(\b(pr_o2o_\w+|fn_o2o_\w+))");
  std::set<std::string> called;
  // The store and its engines (store/sqlite/); the package sources are .sql files.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(NV_SOURCE_DIR) + "/store")) {
    const auto ext = entry.path().extension();
    if (ext != ".cpp" && ext != ".h") continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string src = text.str();
    for (std::sregex_iterator it(src.begin(), src.end(), call), end; it != end; ++it)
      called.insert(LowerCase((*it)[1].str()));
  }
  EXPECT_GE(called.size(), kSchemaObjects.size());
  for (const std::string& name : called) {
    if (kProductObjects.count(name)) continue;
    EXPECT_TRUE(shipped.count(name)) << name << " is called by the store but not in data/99999.dat";
  }
}

TEST(Package, TableScriptsAreGuarded) {
  const std::regex createTable(R"(create\s+table\s+(\w+))", std::regex::icase);
  const std::regex addColumn(R"(alter\s+table\s+(\w+)\s+add\s+(\w+))", std::regex::icase);
  int creations = 0, additions = 0;
  for (const auto& s : LoadPackage("data/99999.dat")) {
    if (s.s_UpType != "TB" && s.s_UpType != "OT") continue;
    const std::string text = LowerCase(s.m_UpTxt);
    for (std::sregex_iterator it(text.begin(), text.end(), createTable), end; it != end; ++it) {
      const std::string before = text.substr(0, it->position());
      const std::string guard = "name = '" + (*it)[1].str() + "'";
      ++creations;
      EXPECT_NE(before.rfind("sysobjects"), std::string::npos) << s.s_UpFileNM;
      EXPECT_NE(before.rfind(guard), std::string::npos) << s.s_UpFileNM << ": " << (*it)[1];
    }
    for (std::sregex_iterator it(text.begin(), text.end(), addColumn), end; it != end; ++it) {
      if ((*it)[2] == "constraint") continue;  // a key, rebuilt inside the column's guard
      ++additions;
      const std::string before = text.substr(0, it->position());
      EXPECT_NE(before.rfind("syscolumns where id = object_id(n'" + (*it)[1].str() + "') and name = '" +
                             (*it)[2].str() + "'"),
                std::string::npos)
          << s.s_UpFileNM << ": " << (*it)[1] << "." << (*it)[2];
    }
  }
  EXPECT_GE(creations, 15);
  EXPECT_EQ(additions, 7);
}

// Column names per table after every script of a package has run (creations and additions).
std::map<std::string, std::set<std::string>> FinalColumns(const std::vector<TUpScript>& aRows) {
  std::map<std::string, std::set<std::string>> tables;
  const std::regex createTable(R"(create\s+table\s+(?:if\s+not\s+exists\s+)?(\w+)\s*\(([\s\S]*?)\n\))",
                               std::regex::icase);
  const std::regex addColumn(R"(alter\s+table\s+(\w+)\s+add\s+(\w+))", std::regex::icase);
  for (const auto& s : aRows) {
    const std::string text = LowerCase(ReplaceAll(s.m_UpTxt, "\r", ""));
    for (std::sregex_iterator it(text.begin(), text.end(), createTable), end; it != end; ++it) {
      auto& cols = tables[(*it)[1]];
      for (const std::string& line : SplitString((*it)[2].str(), "\n")) {
        const std::string l = Trim(line);
        if (l.empty() || StartsText("constraint", l) || StartsText("primary", l)) continue;
        cols.insert(l.substr(0, l.find(' ')));
      }
    }
    for (std::sregex_iterator it(text.begin(), text.end(), addColumn), end; it != end; ++it) {
      if ((*it)[2] != "constraint") tables[(*it)[1]].insert((*it)[2]);
    }
  }
  return tables;
}

TEST(Package, BothEnginesEndWithTheSameTables) {
  const auto mssql = FinalColumns(LoadPackage("data/99999.dat"));
  const auto sqlite = FinalColumns(LoadPackage("data/sqlite/99999.dat"));
  EXPECT_GE(mssql.size(), 15u);
  ASSERT_EQ(mssql.size(), sqlite.size());
  for (const auto& [table, cols] : mssql) {
    ASSERT_TRUE(sqlite.count(table)) << table;
    EXPECT_EQ(cols, sqlite.at(table)) << table;
  }
}

TEST(Package, JsonProceduresWriteOnlyExistingColumns) {
  const auto rows = LoadPackage("data/99999.dat");
  const auto tables = FinalColumns(rows);
  const std::regex insert(R"(insert\s+into\s+(\w+)\s*\(([^)]*)\))", std::regex::icase);
  int checked = 0;
  for (const auto& s : rows) {
    if (s.s_UpType != "PR") continue;
    const std::string text = LowerCase(s.m_UpTxt);
    for (std::sregex_iterator it(text.begin(), text.end(), insert), end; it != end; ++it) {
      const std::string table = (*it)[1];
      if (!tables.count(table)) continue;  // table variables
      for (const std::string& col : SplitString((*it)[2].str(), ",")) {
        EXPECT_TRUE(tables.at(table).count(Trim(col))) << s.s_UpObject << ": " << table << "." << Trim(col);
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 200);
}

}  // namespace
}  // namespace nv
