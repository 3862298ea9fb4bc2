// The settings table: typed reads and writes of "NVWMConfig.ini", and the user documentation
// listing every key with the default the code uses.
#include "foundation/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <utility>

#include "foundation/text.h"
#include "tests/foundation/foundation_fixture.h"

namespace nv {
namespace {

using nv::test::FoundationTest;
using nv::test::ReadText;
using nv::test::WriteText;

// Three keys of different kinds, one of them in the docked product's section.
constexpr TSetting kText{"Option", "WMID", TSettingType::Text, "dflt", false};
constexpr TSetting kNumber{"NetConfig", "HTTPReadTimeout", TSettingType::Integer, "300000", false};
constexpr TSetting kProduct{kProductSection, "DBFile", TSettingType::Text, "data/o2o.db", false};

class SettingsTest : public FoundationTest {
 protected:
  void Ini(const std::string& aText) { WriteText(FDir / "NVWMConfig.ini", aText); }
};

TEST_F(SettingsTest, ReadsFallBackToTheTableDefault) {
  struct Case {
    const char* ini;
    std::string text, textOrDefault;
    int64_t number;
    std::string product;  // kProduct read in [db_pinepos_nvwaimai]
  } cases[] = {
      {"", "dflt", "dflt", 300000, "data/o2o.db"},
      {"[Option]\nWMID=42\n[NetConfig]\nHTTPReadTimeout=9000\n[db_pinepos_nvwaimai]\nDBFile=x.db\n", "42", "42", 9000,
       "x.db"},
      // Blank values: as they are for the plain read, the default for the other two.
      {"[Option]\nWMID=\n[NetConfig]\nHTTPReadTimeout=\n[db_pinepos_nvwaimai]\nDBFile=\n", "", "dflt", 300000, ""},
      // Not a number: the default; names compare without letter case.
      {"[option]\nwmid= 7 \n[NetConfig]\nHTTPReadTimeout=12abc\n", "7", "7", 300000, "data/o2o.db"},
      // Another product's section is not read.
      {"[db_waimai_nvwaimai]\nDBFile=other.db\n", "dflt", "dflt", 300000, "data/o2o.db"},
  };
  for (const Case& c : cases) {
    Ini(c.ini);
    SCOPED_TRACE(c.ini);
    EXPECT_EQ(ReadSetting(kText), c.text);
    EXPECT_EQ(ReadSettingOrDefault(kText), c.textOrDefault);
    EXPECT_EQ(ReadSettingInt(kNumber), c.number);
    EXPECT_EQ(ReadSetting(kProduct, "db_pinepos_nvwaimai"), c.product);
  }
}

TEST_F(SettingsTest, ProductKeysNeedTheProduct) {
  Ini("[db_pinepos_nvwaimai]\nDBFile=x.db\n");
  // No product named: the default, and nothing is written.
  EXPECT_EQ(ReadSetting(kProduct), "data/o2o.db");
  EXPECT_FALSE(SettingIsSet(kProduct));
  EXPECT_FALSE(WriteSetting(kProduct, "y.db"));
  EXPECT_TRUE(SettingIsSet(kProduct, "db_pinepos_nvwaimai"));
  EXPECT_TRUE(WriteSetting(kProduct, "y.db", "db_pinepos_nvwaimai"));
  EXPECT_EQ(ReadSetting(kProduct, "db_pinepos_nvwaimai"), "y.db");
}

TEST_F(SettingsTest, WritesKeepTheFileAndWriteDefaultsOnlyWhenMissing) {
  Ini("; shop settings\n[Option]\nWMID=1\n");
  EXPECT_TRUE(WriteSetting(kText, "2"));
  WriteSettingDefault(kNumber, "15000");
  WriteSettingDefault(kNumber, "99");  // already there: kept
  const std::string ini = ReadText(FDir / "NVWMConfig.ini");
  EXPECT_NE(ini.find("; shop settings"), std::string::npos) << ini;
  EXPECT_EQ(ReadSetting(kText), "2");
  EXPECT_EQ(ReadSettingInt(kNumber), 15000);
  // Blank is not set; a default does not count as set.
  Ini("[Option]\nWMID=  \n");
  EXPECT_FALSE(SettingIsSet(kText));
  EXPECT_FALSE(SettingIsSet(setting::DBHost, "db_t3dinner_nvdinner"));
}

TEST(SettingsTable, EveryKeyOnceWithADefaultOfItsType) {
  std::set<std::pair<std::string, std::string>> seen;
  for (const TSetting* s : AllSettings()) {
    SCOPED_TRACE(std::string(s->Section) + "/" + s->Name);
    EXPECT_TRUE(seen.insert({LowerCase(s->Section), LowerCase(s->Name)}).second) << "listed twice";
    int64_t n = 0;
    if (s->Type == TSettingType::Integer) {
      EXPECT_TRUE(TryStrToInt64(s->Default, n)) << s->Default;
    }
    if (s->Type == TSettingType::Flag) {
      EXPECT_TRUE(std::strcmp(s->Default, "0") == 0 || std::strcmp(s->Default, "1") == 0) << s->Default;
    }
  }
  // The keys a password, a key or a fixed secret lives in are marked.
  for (const TSetting* s : {&setting::WMKEY, &setting::DBPswd, &setting::TTSSecretKey, &setting::DeveloperSignKey})
    EXPECT_TRUE(s->Secret) << s->Name;
}

// The keys and defaults of docs/configuration.md: the tables under the headings "## [Section]"
// ("## [<docked product key>]" is the product's section). A row names one key or several
// ("`A`, `B`"); its default is "empty", one value for all, or one value per key.
std::map<std::pair<std::string, std::string>, std::string> DocumentedKeys(const std::string& aText,
                                                                          std::vector<std::string>& aErrors) {
  std::map<std::pair<std::string, std::string>, std::string> keys;
  const std::regex heading(R"(^## \[([^\]]+)\])");
  const std::regex code("`([^`]*)`");
  std::istringstream in(aText);
  std::string line, section;
  while (std::getline(in, line)) {
    std::smatch m;
    if (StartsWith(line, "#")) {
      section = std::regex_search(line, m, heading) ? m[1].str() : "";
      if (StartsWith(section, "<")) section = kProductSection;
      continue;
    }
    if (section.empty() || !StartsWith(line, "|")) continue;
    std::vector<std::string> cells = SplitString(line, "|");
    if (cells.size() < 4) continue;
    const std::string keyCell = Trim(cells[1]), defCell = Trim(cells[2]);
    if (keyCell == "Key" || StartsWith(keyCell, "---")) continue;
    std::vector<std::string> names, values;
    for (std::sregex_iterator it(keyCell.begin(), keyCell.end(), code), end; it != end; ++it) names.push_back((*it)[1]);
    for (std::sregex_iterator it(defCell.begin(), defCell.end(), code), end; it != end; ++it)
      values.push_back((*it)[1]);
    if (names.empty()) {
      aErrors.push_back("no key in: " + line);
      continue;
    }
    if (defCell == "empty") {
      values.assign(1, "");
    } else if (values.empty()) {
      values.assign(1, defCell);
    }
    if (values.size() != 1 && values.size() != names.size()) {
      aErrors.push_back("defaults do not match the keys: " + line);
      continue;
    }
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string& v = values.size() == 1 ? values[0] : values[i];
      if (!keys.emplace(std::make_pair(section, names[i]), v).second) aErrors.push_back("listed twice: " + names[i]);
    }
  }
  return keys;
}

TEST(SettingsTable, DocumentationListsEveryKeyWithItsDefault) {
  std::vector<std::string> errors;
  const auto documented = DocumentedKeys(ReadText(std::string(NV_SOURCE_DIR) + "/docs/configuration.md"), errors);
  for (const std::string& e : errors) ADD_FAILURE() << e;
  std::set<std::pair<std::string, std::string>> inTable;
  for (const TSetting* s : AllSettings()) {
    const auto key = std::make_pair(std::string(s->Section), std::string(s->Name));
    inTable.insert(key);
    const auto it = documented.find(key);
    if (it == documented.end()) {
      ADD_FAILURE() << "docs/configuration.md does not list [" << s->Section << "] " << s->Name;
    } else {
      EXPECT_EQ(it->second, s->Default) << "default of [" << s->Section << "] " << s->Name;
    }
  }
  // And lists nothing the program does not read.
  for (const auto& [key, value] : documented)
    EXPECT_TRUE(inTable.count(key)) << "documented but not in the table: [" << key.first << "] " << key.second;
}

// The parser itself: a documentation with a wrong default, a missing key and a stale key fails.
TEST(SettingsTable, DocumentParserReadsRowsOfSeveralKinds) {
  const std::string md =
      "## [Option]\n\n| Key | Default | Meaning |\n|---|---|---|\n"
      "| `A` | 1 | x |\n| `B`, `C` | empty | y |\n| `D`, `E` | `d`, `e` | z |\n| `F` | `http://h/` | w |\n"
      "## [<docked product key>] (e.g.)\n| Key | Default | Meaning |\n|---|---|---|\n| `G` | see | v |\n"
      "## Saved secrets\n| `H` | 2 | not a key table |\n";
  std::vector<std::string> errors;
  const auto keys = DocumentedKeys(md, errors);
  EXPECT_TRUE(errors.empty());
  const std::map<std::pair<std::string, std::string>, std::string> want = {
      {{"Option", "A"}, "1"}, {{"Option", "B"}, ""},          {{"Option", "C"}, ""},           {{"Option", "D"}, "d"},
      {{"Option", "E"}, "e"}, {{"Option", "F"}, "http://h/"}, {{kProductSection, "G"}, "see"},
  };
  EXPECT_EQ(keys, want);
  DocumentedKeys("## [Main]\n| `A`, `B` | `1`, `2`, `3` | x |\n", errors);
  EXPECT_EQ(errors.size(), 1u);
}

}  // namespace
}  // namespace nv
