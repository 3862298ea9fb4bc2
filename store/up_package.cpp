/*
 * Builds and reads upgrade package files: SQLite databases holding one table, T_UpList, with one
 * row per script. ReadPackageManifest turns a folder's manifest.txt and the scripts it lists into
 * TUpScript records. WritePackage writes them to a fresh file in one transaction, and ReadPackage
 * loads them back sorted by order number. The remaining functions work on script texts and version
 * strings: a numeric version key, the removal of GO separator lines and the first word of a
 * script.
 */
#include "store/up_package.h"

#include <sqlite3.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace nv {

namespace {

// Trims every byte up to and including space (tabs, CR, LF and other control bytes) from both
// ends.
std::string TrimBlanks(const std::string& aText) {
  size_t b = 0, e = aText.size();
  while (b < e && static_cast<unsigned char>(aText[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(aText[e - 1]) <= ' ') --e;
  return aText.substr(b, e - b);
}

std::string ToCrLf(const std::string& aText) {
  std::string r;
  r.reserve(aText.size() + aText.size() / 20);
  for (size_t i = 0; i < aText.size(); ++i) {
    // An LF gets a CR before it only when one is not already there, so text with CRLF endings
    // passes unchanged; the reserve allows about one added CR per 20 bytes.
    if (aText[i] == '\n' && (i == 0 || aText[i - 1] != '\r')) r.push_back('\r');
    r.push_back(aText[i]);
  }
  return r;
}

// The primary key on version and file name makes a second script with the same pair fail its
// insert, and with it the whole package.
const char* const kCreate =
    "create table T_UpList(s_Finally_UpTime varchar(20) not null, s_UpFileNM varchar(250) not null, "
    "s_UpObject varchar(50), m_UpTxt text, s_UpType varchar(10), s_LoadFunNM varchar(50), i_UpOrderNo int, "
    "s_DBVer varchar(16), primary key(s_Finally_UpTime, s_UpFileNM))";

std::string ColumnText(sqlite3_stmt* aStmt, int aCol) {
  const unsigned char* p = sqlite3_column_text(aStmt, aCol);
  // The length comes from sqlite3_column_bytes, so bytes after an embedded NUL are kept; a NULL
  // column gives an empty string.
  return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(aStmt, aCol)))
           : std::string();
}

}  // namespace

bool ReadPackageManifest(const std::string& aDir, const std::string& aPackageId, const std::string& aSourcePrefix,
                         std::vector<TUpScript>& aOut, std::string& aErro) {
  namespace fs = std::filesystem;
  std::ifstream in(fs::path(aDir) / "manifest.txt");
  if (!in) {
    aErro = "cannot read " + (fs::path(aDir) / "manifest.txt").string();
    return false;
  }
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    line = TrimBlanks(line);
    // Blank lines and lines starting with # are skipped.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    TUpScript s;
    std::string file;
    // Fields are split on whitespace, so a file name cannot contain spaces; the object name is
    // optional and stays empty when missing.
    if (!(fields >> s.i_UpOrderNo >> s.s_UpType >> s.s_Finally_UpTime >> file)) {
      aErro = "manifest line " + std::to_string(lineNo) + ": expected <order> <kind> <version> <file> [<object>]";
      return false;
    }
    fields >> s.s_UpObject;
    std::ifstream src(fs::path(aDir) / file, std::ios::binary);
    if (!src) {
      aErro = "manifest line " + std::to_string(lineNo) + ": cannot read " + file;
      return false;
    }
    std::ostringstream text;
    text << src.rdbuf();
    s.m_UpTxt = text.str();
    // The prefix is joined as plain text, so it needs its own trailing slash: prefix sql/ with
    // file ./a/../b.sql gives sql/b.sql, always with forward slashes.
    s.s_UpFileNM = fs::path(aSourcePrefix + file).lexically_normal().generic_string();
    s.s_DBVer = aPackageId;
    aOut.push_back(std::move(s));
  }
  return true;
}

bool WritePackage(const std::string& aFile, const std::vector<TUpScript>& aScripts, std::string& aErro) {
  std::error_code ec;
  // Any earlier file is deleted first so the package never mixes old rows with new ones.
  std::filesystem::remove(aFile, ec);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(aFile.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    // A failed open can still return a handle that carries the message; sqlite3_close also accepts
    // a null handle.
    aErro = db ? sqlite3_errmsg(db) : "cannot create " + aFile;
    sqlite3_close(db);
    return false;
  }
  // The create and all inserts run in one transaction; once ok turns false the loop stops at that
  // script.
  bool ok = sqlite3_exec(db, "begin", nullptr, nullptr, nullptr) == SQLITE_OK &&
            sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* st = nullptr;
  if (ok) {
    ok = sqlite3_prepare_v2(db,
                            "insert into T_UpList(s_Finally_UpTime,s_UpFileNM,s_UpObject,m_UpTxt,s_UpType,s_LoadFunNM,"
                            "i_UpOrderNo,s_DBVer) values(?,?,?,?,?,?,?,?)",
                            -1, &st, nullptr) == SQLITE_OK;
  }
  for (size_t i = 0; ok && i < aScripts.size(); ++i) {
    const TUpScript& s = aScripts[i];
    const std::string text = ToCrLf(s.m_UpTxt);
    sqlite3_reset(st);
    sqlite3_bind_text(st, 1, s.s_Finally_UpTime.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, s.s_UpFileNM.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, s.s_UpObject.c_str(), -1, SQLITE_TRANSIENT);
    // The script text is bound with its byte length, the other texts up to their first NUL;
    // SQLITE_TRANSIENT makes SQLite copy each value, as text is a local that ends with the loop
    // pass.
    sqlite3_bind_text(st, 4, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 5, s.s_UpType.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 6, s.s_LoadFunNM.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 7, s.i_UpOrderNo);
    sqlite3_bind_text(st, 8, s.s_DBVer.c_str(), -1, SQLITE_TRANSIENT);
    ok = sqlite3_step(st) == SQLITE_DONE;
  }
  // The message is read while the handle is still open.
  if (!ok) aErro = sqlite3_errmsg(db);
  sqlite3_finalize(st);
  if (ok && sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) != SQLITE_OK) {
    aErro = sqlite3_errmsg(db);
    ok = false;
  }
  sqlite3_close(db);
  // A failed write leaves no file behind; closing without a commit discards the open transaction
  // first.
  if (!ok) std::filesystem::remove(aFile, ec);
  return ok;
}

bool ReadPackage(const std::string& aFile, std::vector<TUpScript>& aOut, std::string& aErro) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(aFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    aErro = db ? sqlite3_errmsg(db) : "cannot open " + aFile;
    sqlite3_close(db);
    return false;
  }
  sqlite3_stmt* st = nullptr;
  bool ok = sqlite3_prepare_v2(db,
                               "select s_Finally_UpTime,s_UpFileNM,s_UpObject,m_UpTxt,s_UpType,s_LoadFunNM,"
                               "i_UpOrderNo,s_DBVer from T_UpList order by i_UpOrderNo",
                               -1, &st, nullptr) == SQLITE_OK;
  // rc starts as DONE so a failed prepare is reported through ok alone, while a step that ends in
  // anything but DONE is reported as an error.
  int rc = SQLITE_DONE;
  while (ok && (rc = sqlite3_step(st)) == SQLITE_ROW) {
    TUpScript s;
    s.s_Finally_UpTime = ColumnText(st, 0);
    s.s_UpFileNM = ColumnText(st, 1);
    s.s_UpObject = ColumnText(st, 2);
    s.m_UpTxt = ColumnText(st, 3);
    s.s_UpType = ColumnText(st, 4);
    s.s_LoadFunNM = ColumnText(st, 5);
    s.i_UpOrderNo = sqlite3_column_int(st, 6);
    s.s_DBVer = ColumnText(st, 7);
    aOut.push_back(std::move(s));
  }
  if (!ok || rc != SQLITE_DONE) {
    aErro = sqlite3_errmsg(db);
    ok = false;
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return ok;
}

int64_t UpVersionNumber(const std::string& aVersion) {
  // Characters 5 to 10 and 12 to 15, counted from 1, as far as the text reaches.
  auto copy = [&](size_t aFrom, size_t aCount) {
    return aFrom - 1 < aVersion.size() ? aVersion.substr(aFrom - 1, aCount) : std::string();
  };
  // Example: ABCD123456X7890 gives 123456 and 7890, so 1234567890; the shorter ABCD1234 gives
  // 1234. A non-digit among the taken characters, or nothing taken, gives 0.
  const std::string digits = copy(5, 6) + copy(12, 4);
  if (digits.empty() || digits.size() > 18) return 0;
  int64_t v = 0;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
    v = v * 10 + (c - '0');
  }
  return v;
}

std::string RemoveBatchSeparators(const std::string& aText, bool aAnyCase, const std::string& aReplacement) {
  std::string out;
  out.reserve(aText.size());
  size_t start = 0;
  // start <= size also handles the empty piece after a final newline, so a trailing LF is kept.
  while (start <= aText.size()) {
    size_t nl = aText.find('\n', start);
    const size_t end = nl == std::string::npos ? aText.size() : nl;
    std::string line = aText.substr(start, end - start);
    const bool cr = !line.empty() && line.back() == '\r';
    const std::string body = TrimBlanks(line);
    // Without aAnyCase only go and GO match, not Go or gO.
    bool sep = body.size() == 2 && (aAnyCase ? (std::tolower(static_cast<unsigned char>(body[0])) == 'g' &&
                                                std::tolower(static_cast<unsigned char>(body[1])) == 'o')
                                             : (body == "go" || body == "GO"));
    // The line's own CR is kept after the replacement so CRLF ends survive: "select 1\r\nGO\r\n"
    // with an empty replacement becomes "select 1\r\n\r\n".
    out += sep ? aReplacement + (cr ? "\r" : "") : line;
    if (nl == std::string::npos) break;
    out.push_back('\n');
    start = nl + 1;
  }
  return out;
}

std::string ScriptObjectName(const std::string& aText) {
  std::string head;
  // The first 100 characters (UTF-8 continuation bytes do not start a character).
  size_t chars = 0, i = 0;
  for (; i < aText.size(); ++i) {
    // A byte of the form 10xxxxxx continues a character; i stops at the lead byte of the 101st
    // character, so no character is cut in half.
    if ((static_cast<unsigned char>(aText[i]) & 0xC0) != 0x80) {
      if (chars == 100) break;
      ++chars;
    }
  }
  for (char c : aText.substr(0, i)) {
    // LF is dropped and CR becomes a space, so words on CRLF lines stay apart but words on LF-only
    // lines run together.
    if (c == '\n') continue;
    head.push_back(c == '\r' ? ' ' : c);
  }
  // The name is the first word up to a space, cut at the first "(": "pr_abc(@x int)" gives pr_abc.
  // Tabs are not separators.
  std::string name = head.substr(0, head.find(' '));
  size_t paren = name.find('(');
  if (paren != std::string::npos) name = name.substr(0, paren);
  return name;
}

}  // namespace nv
