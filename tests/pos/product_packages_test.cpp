// Reads the T-SQL product packages as text (they cannot run here) and checks what the client and the
// upgrade runner rely on: the manifest lists every script, each package defines the objects its
// back office needs, function and procedure scripts start with the object name the runner derives,
// the data-fix scripts guard themselves, and the batches are structurally whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/text.h"

namespace nv {
namespace {

namespace fs = std::filesystem;

// Root of the product packages: one folder per package id, each holding a manifest.txt and its
// scripts.
const fs::path kProducts = fs::path(NV_SOURCE_DIR) / "store/sql/mssql/products";

// One manifest line plus the text of the file it names; order is -1 when the first field is not a
// number.
struct TScript {
  int order = 0;
  std::string kind, object, version, file, text;
};

// Reads the file as raw bytes. A file that cannot be opened gives empty text, which the manifest
// test reports.
std::string ReadFile(const fs::path& aPath) {
  std::ifstream in(aPath, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Returns the scripts in manifest order. Lines that are blank or start with '#' after trimming are
// skipped.
std::vector<TScript> ReadPackage(const std::string& aId) {
  std::vector<TScript> out;
  std::istringstream in(ReadFile(kProducts / aId / "manifest.txt"));
  std::string line;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    // "<order> <kind> <version> <file> [<object>]", the format of the store's package tool
    std::istringstream fields(line);
    TScript s;
    std::string order;
    // A line with fewer than four fields is reported and dropped, so the remaining scripts are
    // still checked.
    if (!(fields >> order >> s.kind >> s.version >> s.file)) {
      ADD_FAILURE() << aId << ": bad manifest line " << line;
      continue;
    }
    // The object field is optional and stays empty when absent.
    fields >> s.object;
    // A non-numeric order becomes -1 and then fails the sequence check.
    s.order = StrToIntDef(order, -1);
    s.text = ReadFile(kProducts / aId / s.file);
    out.push_back(std::move(s));
  }
  return out;
}

// The object name the upgrade runner derives from an FN/PR script: first 100 characters, line feeds
// deleted, carriage returns as blanks, up to the first blank, then up to the first "(".
std::string DerivedName(const std::string& aText) {
  // Trimming first keeps leading blank lines out of the 100 characters. "pr_x @a int" gives
  // "pr_x"; "fn_y(@a int)" is cut at the blank to "fn_y(@a" and then at "(" to "fn_y"; "name\r\n("
  // gives "name" because the CR becomes a blank.
  std::string head = Utf16Copy(Trim(aText), 0, 100);
  head = ReplaceAll(head, "\n", "");
  head = ReplaceAll(head, "\r", " ");
  head = head.substr(0, head.find(' '));
  return head.substr(0, head.find('('));
}

// The script without comments and string literals (both replaced by a blank), lower-cased.
std::string CodeOnly(const std::string& aText) {
  std::string out;
  for (size_t i = 0; i < aText.size();) {
    // A line comment is skipped up to its line feed, which the next pass copies, and the comment
    // itself becomes one blank.
    if (aText.compare(i, 2, "--") == 0) {
      while (i < aText.size() && aText[i] != '\n') ++i;
      out += ' ';
    } else if (aText.compare(i, 2, "/*") == 0) {
      // A block comment with no closing mark swallows the rest of the text.
      size_t e = aText.find("*/", i + 2);
      i = e == std::string::npos ? aText.size() : e + 2;
      out += ' ';
    } else if (aText[i] == '\'') {
      ++i;
      while (i < aText.size()) {
        // A doubled quote is an escaped quote inside the literal, so 'it''s' is skipped whole.
        if (aText[i] == '\'' && i + 1 < aText.size() && aText[i + 1] == '\'') {
          i += 2;
        } else if (aText[i] == '\'') {
          ++i;
          break;
        } else {
          ++i;
        }
      }
      // The blanks around the replacement keep the words on both sides of a literal apart.
      out += " '' ";
    } else {
      // The cast through unsigned char keeps bytes of multibyte UTF-8 text valid input for
      // tolower.
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(aText[i])));
      ++i;
    }
  }
  return out;
}

// Splits on every character other than a letter, digit, '_', '@' or '#', so variables such as
// @orderid and names such as #t stay whole words.
std::vector<std::string> Words(const std::string& aCode) {
  std::vector<std::string> words;
  std::string w;
  for (char c : aCode) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '@' || c == '#') {
      w += c;
    } else {
      if (!w.empty()) words.push_back(w);
      w.clear();
    }
  }
  if (!w.empty()) words.push_back(w);
  return words;
}

// Counts quotes outside line comments: 'it''s' toggles four times and ends closed, while a literal
// left open leaves inString true.
bool LiteralsClosed(const std::string& aText) {
  bool inString = false;
  for (size_t i = 0; i < aText.size(); ++i) {
    if (!inString && aText.compare(i, 2, "--") == 0) {
      while (i < aText.size() && aText[i] != '\n') ++i;
    } else if (aText[i] == '\'') {
      inString = !inString;  // a doubled quote toggles twice
    }
  }
  return !inString;
}

// Package ids under test; several tests below single out some of them by id.
const std::vector<std::string> kShipped = {"00006", "00010", "00011", "00012", "00016", "00029", "00038"};

// Objects that every shipped package must define.
const std::vector<std::string> kCommonObjects = {
    "fn_o2o_get_soft_branch_list", "fn_o2o_get_soft_oper_list", "fn_o2o_get_soft_pos_list", "fn_o2o_get_soft_pos_no",
    "pr_o2o_branch_copyinfo",      "pr_o2o_getnewflowno",       "pr_o2o_item_copyinfo",     "pr_o2o_item_pic_copyinfo",
    "pr_o2o_orderagreerefund",     "pr_o2o_ordercompleted",     "pr_o2o_soft_getitem",      "pr_o2o_soft_getitemcls"};

TEST(ProductPackages, EachPackageDefinesTheObjectsOfItsBackOffice) {
  for (const auto& id : kShipped) {
    SCOPED_TRACE(id);
    std::set<std::string> objects;
    int fixes = 0;
    for (const auto& s : ReadPackage(id)) {
      if (s.kind == "OT") ++fixes;
      if (!s.object.empty()) {
        EXPECT_TRUE(objects.insert(s.object).second) << "twice: " << s.object;
      }
    }
    for (const auto& o : kCommonObjects) {
      EXPECT_TRUE(objects.count(o)) << "missing " << o;
    }
    // The first three packages lack pr_o2o_item_cls_copyinfo, and every later one defines it once.
    const bool legacy = id == "00006" || id == "00010" || id == "00011";
    EXPECT_EQ(objects.count("pr_o2o_item_cls_copyinfo"), legacy ? 0u : 1u);
    // Only the catering back office with bills posts at acceptance and cancellation.
    EXPECT_EQ(objects.count("pr_o2o_orderconfirm"), id == "00016" ? 1u : 0u);
    EXPECT_EQ(objects.count("pr_o2o_ordercancel"), id == "00016" ? 1u : 0u);
    EXPECT_EQ(objects.count("pr_o2o_orderdelivering"), 0u);
    // Each package has exactly one OT script, except 00012, which has none.
    EXPECT_EQ(fixes, id == "00012" ? 0 : 1);
  }
}

TEST(ProductPackages, ManifestMatchesTheFolder) {
  for (const auto& id : kShipped) {
    SCOPED_TRACE(id);
    std::set<std::string> listed;
    int expectOrder = 1;
    for (const auto& s : ReadPackage(id)) {
      // Orders must run 1, 2, 3 and so on, without gap or repeat, in manifest line order.
      EXPECT_EQ(s.order, expectOrder++);
      EXPECT_TRUE(listed.insert(s.file).second);
      EXPECT_FALSE(s.text.empty()) << s.file;
      // "Ver." + YYMMDD + "." + hhmm
      ASSERT_EQ(s.version.size(), 15u);
      EXPECT_TRUE(StartsWith(s.version, "Ver.") && s.version[10] == '.') << s.version;
      EXPECT_TRUE(s.kind == "OT" || s.kind == "FN" || s.kind == "PR") << s.kind;
    }
    // Only .sql files directly in the package folder must be listed; scripts under shared are
    // checked by the last test.
    for (const auto& e : fs::directory_iterator(kProducts / id)) {
      if (e.path().extension() == ".sql") {
        EXPECT_TRUE(listed.count(e.path().filename().string())) << e.path();
      }
    }
  }
}

TEST(ProductPackages, FunctionAndProcedureScriptsStartWithTheirName) {
  for (const auto& id : kShipped) {
    for (const auto& s : ReadPackage(id)) {
      if (s.kind == "OT") continue;
      SCOPED_TRACE(id + "/" + s.file);
      // A name starting with fn_ must be an FN script, and any other name a PR script.
      EXPECT_EQ(s.kind, StartsWith(s.object, "fn_") ? "FN" : "PR");
      EXPECT_EQ(DerivedName(s.text), s.object);
      const auto words = Words(CodeOnly(s.text));
      ASSERT_FALSE(words.empty());
      // The first code word must be the object name itself, not a create or alter keyword.
      EXPECT_NE(words[0], "create");
      EXPECT_NE(words[0], "alter");
      // Only functions declare returns.
      const bool returns = std::find(words.begin(), words.end(), "returns") != words.end();
      EXPECT_EQ(returns, s.kind == "FN");
    }
  }
}

TEST(ProductPackages, DataFixesGuardThemselves) {
  for (const auto& id : kShipped) {
    for (const auto& s : ReadPackage(id)) {
      if (s.kind != "OT") continue;
      SCOPED_TRACE(id + "/" + s.file);
      // OT scripts are searched as lower-cased raw text, with comments included.
      const std::string code = LowerCase(s.text);
      EXPECT_NE(code.find("from sysobjects where"), std::string::npos);
      EXPECT_NE(code.find("from syscolumns where"), std::string::npos);
      // every update touches only empty barcodes, so a second run changes nothing
      size_t updates = 0, pos = 0;
      while ((pos = code.find("update a set item_barcode", pos)) != std::string::npos) {
        ++updates;
        // Each update is taken to end at the next line that starts with end, and the empty-barcode
        // condition must lie inside that span.
        const size_t end = code.find("\nend", pos);
        ASSERT_NE(end, std::string::npos);
        EXPECT_NE(code.substr(pos, end - pos).find("isnull(a.item_barcode,''''"), std::string::npos);
        // The search resumes at that end, so each update is counted once.
        pos = end;
      }
      EXPECT_EQ(updates, 2u) << "items and order lines";
    }
  }
}

TEST(ProductPackages, BatchesAreStructurallyWhole) {
  for (const auto& id : kShipped) {
    for (const auto& s : ReadPackage(id)) {
      SCOPED_TRACE(id + "/" + s.file);
      // Quote balance is checked on the raw text, since CodeOnly would swallow the rest of a
      // literal that never closes.
      EXPECT_TRUE(LiteralsClosed(s.text));
      const std::string code = CodeOnly(s.text);
      int depth = 0;
      for (char c : code) {
        // Depth must never drop below 0 and must end at 0, so ")(" fails at its first character
        // even though the counts match.
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        ASSERT_GE(depth, 0);
      }
      EXPECT_EQ(depth, 0) << "parentheses";
      // begin (not "begin tran") and case each close with one end
      const auto w = Words(code);
      int opens = 0, ends = 0, trans = 0, commits = 0;
      for (size_t i = 0; i < w.size(); ++i) {
        // "begin tran" and "begin transaction" are counted against commit instead of end.
        const bool tran = i + 1 < w.size() && (w[i + 1] == "tran" || w[i + 1] == "transaction");
        if (w[i] == "begin" && !tran) ++opens;
        if (w[i] == "begin" && tran) ++trans;
        if (w[i] == "commit") ++commits;
        // case also closes with end, so it counts as an opening.
        if (w[i] == "case") ++opens;
        if (w[i] == "end") ++ends;
      }
      EXPECT_EQ(opens, ends) << "begin/case against end";
      EXPECT_EQ(trans, commits) << "transactions";
    }
  }
}

TEST(ProductPackages, PostingProceduresTakeTheClientsFiveArguments) {
  // The parameters each posting procedure must declare, named and ordered as the client passes
  // them.
  const std::vector<std::string> params = {"@plat_id", "@branch_no", "@jh_no", "@oper_id", "@orderid"};
  for (const auto& id : kShipped) {
    for (const auto& s : ReadPackage(id)) {
      if (!StartsWith(s.object, "pr_o2o_order")) continue;
      SCOPED_TRACE(id + "/" + s.object);
      // Only the script's first line is read, so all five parameters must be declared on it, in
      // this order.
      const auto w = Words(CodeOnly(s.text.substr(0, s.text.find('\n'))));
      std::vector<std::string> got;
      for (const auto& x : w)
        if (x[0] == '@') got.push_back(x);
      EXPECT_EQ(got, params);
    }
  }
}

TEST(ProductPackages, ProceduresCalledInsideAPackageExistInIt) {
  for (const auto& id : kShipped) {
    SCOPED_TRACE(id);
    const auto scripts = ReadPackage(id);
    std::set<std::string> objects;
    for (const auto& s : scripts) objects.insert(s.object);
    for (const auto& s : scripts) {
      const auto w = Words(CodeOnly(s.text));
      for (size_t i = 0; i + 1 < w.size(); ++i) {
        if (w[i] != "exec") continue;
        std::string callee = w[i + 1];
        // In "exec @rc = proc" the callee is the word after the variable.
        if (callee[0] == '@' && i + 2 < w.size()) callee = w[i + 2];  // exec @rc=proc
        if (callee == "''" || callee.empty()) continue;               // exec('...') dynamic SQL
        // Only callees with the pr_o2o_ prefix are checked; calls to any other procedure are
        // skipped.
        if (!StartsWith(callee, "pr_o2o_")) continue;
        EXPECT_TRUE(objects.count(callee)) << s.file << " calls " << callee;
      }
    }
  }
}

}  // namespace
TEST(ProductPackages, EverySharedScriptIsShippedByThePackagesItIsNamedFor) {
  // shared/<id>+<id>.../<file>: a script several packages carry, listed by exactly those packages.
  std::map<std::string, std::set<std::string>> users;
  for (const auto& id : kShipped) {
    for (const auto& s : ReadPackage(id)) {
      if (StartsWith(s.file, "../shared/")) users[s.file].insert(id);
    }
  }
  int shared = 0;
  for (const auto& e : fs::recursive_directory_iterator(kProducts / "shared")) {
    if (e.path().extension() != ".sql") continue;
    ++shared;
    // The folder name lists package ids joined by '+', so "00016+00029" names those two packages.
    const std::string folder = e.path().parent_path().filename().string();
    const std::string file = "../shared/" + folder + "/" + e.path().filename().string();
    std::set<std::string> named;
    for (const auto& id : SplitString(folder, "+")) named.insert(id);
    // users[file] creates an empty set for a script no manifest lists, so an unlisted shared
    // script fails just like a wrongly listed one.
    EXPECT_EQ(users[file], named) << file;
  }
  // Ensures the shared folder was scanned and holds at least one script.
  EXPECT_GT(shared, 0);
}

}  // namespace nv
