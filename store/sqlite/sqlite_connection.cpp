/*
 * Runs SQL against one SQLite file for TSqliteConnection: it opens the file (making the store's
 * files owner-only in o2o mode), prepares, binds and steps statements, and reads rows into a
 * TDataSet. Run takes one of three paths. Native calls are kept prepared under their exact text in
 * FKept. Other value-free texts have their literals lifted into "?" places so texts differing only
 * in values share one statement in FShapes. Anything else is prepared and run statement by
 * statement. In o2o mode Exec and Open parse a batch whose plain statements go through Run, whose
 * exec statements call built-in procedures inside a savepoint, and whose if statements branch on
 * whether a condition query returned rows.
 */
#include "store/sqlite/sqlite_connection.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "foundation/text.h"
#include "store/sqlite/builtins.h"
#include "store/sqlite/procedures.h"

namespace nv {

namespace {

// The length a column's declared type gives its texts ("varchar(20)" -> 20), or 0.
int DeclaredLength(const char* aDeclType) {
  // A null declared type, as for an expression column, means no trimming.
  if (!aDeclType) return 0;
  std::string t = LowerCase(aDeclType);
  // Only character types count, so "decimal(10,2)" gives 0. For "nvarchar(50)" the brackets sit at
  // 8 and 11, and the text between them, "50", gives 50.
  if (t.find("char") == std::string::npos) return 0;
  size_t open = t.find('(');
  size_t close = t.find(')', open == std::string::npos ? 0 : open);
  if (open == std::string::npos || close == std::string::npos) return 0;
  return StrToIntDef(t.substr(open + 1, close - open - 1), 0);
}

// Texts and blobs both come back as strings of their exact bytes. aTrimLength counts UTF-16 units:
// with 3, "abcdef" becomes "abc".
TField ReadColumn(sqlite3_stmt* aStmt, int aCol, int aTrimLength) {
  switch (sqlite3_column_type(aStmt, aCol)) {
    case SQLITE_NULL:
      return TField();
    case SQLITE_INTEGER:
      return TField(static_cast<int64_t>(sqlite3_column_int64(aStmt, aCol)));
    case SQLITE_FLOAT:
      return TField(sqlite3_column_double(aStmt, aCol));
    default: {
      // A zero-length value can give a null pointer here, which becomes an empty string.
      const char* p = static_cast<const char*>(sqlite3_column_blob(aStmt, aCol));
      int n = sqlite3_column_bytes(aStmt, aCol);
      std::string s = p ? std::string(p, static_cast<size_t>(n)) : std::string();
      if (aTrimLength > 0 && Utf16Length(s) > static_cast<size_t>(aTrimLength)) s = Utf16Copy(s, 0, aTrimLength);
      return TField(std::move(s));
    }
  }
}

// Values go to places 1..n in order, each bound by its TField kind; SQLITE_TRANSIENT makes SQLite
// copy the text. The first failing bind stops the loop, and the caller reads the message from the
// handle.
bool Bind(sqlite3_stmt* aStmt, const std::vector<TField>& aParams) {
  for (size_t i = 0; i < aParams.size(); ++i) {
    const int idx = static_cast<int>(i) + 1;
    const TField& f = aParams[i];
    int rc;
    if (f.IsNull()) {
      rc = sqlite3_bind_null(aStmt, idx);
    } else if (f.IsInteger()) {
      rc = sqlite3_bind_int64(aStmt, idx, f.AsLargeInt());
    } else if (f.IsReal()) {
      rc = sqlite3_bind_double(aStmt, idx, f.AsFloat());
    } else {
      // Any value that is not null, integer or real must hold a std::string, or std::get throws.
      const std::string& s = std::get<std::string>(f.GetValue());
      rc = sqlite3_bind_text(aStmt, idx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) return false;
  }
  return true;
}

// A statement text with its text and number literals taken out as "?" places, so statements that
// differ only in their values share one prepared statement. False for texts it does not handle
// (more than one statement, parameters of their own, prefixed literals, other statement kinds):
// those run as they stand. Numbers stay in the text where they are not values: in ORDER BY and
// GROUP BY lists (column positions) and in the brackets of a type name (varchar(20)).
bool LiftLiterals(const std::string& aSql, std::string& aShape, std::vector<TField>& aValues) {
  // Type names whose bracketed numbers are lengths or precisions, not values.
  static constexpr std::string_view kTypes[] = {"char",      "varchar",   "nchar", "nvarchar",
                                                "decimal",   "numeric",   "float", "binary",
                                                "varbinary", "datetime2", "time",  "datetimeoffset"};
  // Character classes by table: the scan looks at every character of every statement.
  static const auto kWord = [] {
    std::array<bool, 256> t{};
    // Bytes from 0x80 up count as word characters, so UTF-8 identifiers stay whole.
    for (int c = 0; c < 256; ++c) t[c] = std::isalnum(c) || c == '_' || c == '$' || c >= 0x80;
    return t;
  }();
  const auto isWord = [](char c) { return kWord[static_cast<unsigned char>(c)]; };
  aShape.clear();
  aValues.clear();
  aShape.reserve(aSql.size());
  const size_t n = aSql.size();
  size_t i = 0;
  // depth counts open brackets. typeDepth is the depth of an open type-name bracket and byDepth
  // the depth where an ORDER BY or GROUP BY list began; -1 means none.
  int depth = 0, typeDepth = -1, byDepth = -1;
  bool first = true, typePending = false;
  std::string prevWord, word;
  while (i < n) {
    const char c = aSql[i];
    // Blanks are copied unchanged and leave typePending alone, so "varchar (20)" still keeps its
    // 20.
    if (std::isspace(static_cast<unsigned char>(c))) {
      aShape += c;
      ++i;
      continue;
    }
    if (c == '-' && i + 1 < n && aSql[i + 1] == '-') {
      size_t e = aSql.find('\n', i);
      e = e == std::string::npos ? n : e;
      aShape.append(aSql, i, e - i);
      i = e;
      continue;
    }
    // An unclosed block comment makes the text run as it stands.
    if (c == '/' && i + 1 < n && aSql[i + 1] == '*') {
      size_t e = aSql.find("*/", i + 2);
      if (e == std::string::npos) return false;
      aShape.append(aSql, i, e + 2 - i);
      i = e + 2;
      continue;
    }
    // A type name stays pending for exactly one more token, so only a "(" directly after it opens
    // a type bracket.
    const bool wasTypePending = typePending;
    typePending = false;
    if (c == '\'') {
      if (!aShape.empty() && isWord(aShape.back())) return false;  // X'..', N'..'
      std::string text;
      size_t j = i + 1;
      // A doubled quote becomes one quote in the value: 'it''s' gives the value it's and the shape
      // "?".
      for (;;) {  // whole runs up to the next quote: literals carry long JSON texts
        const size_t q = aSql.find('\'', j);
        if (q == std::string::npos) return false;
        text.append(aSql, j, q - j);
        if (q + 1 < n && aSql[q + 1] == '\'') {
          text += '\'';
          j = q + 2;
          continue;
        }
        j = q;
        break;
      }
      aShape += '?';
      aValues.emplace_back(std::move(text));
      i = j + 1;
      continue;
    }
    // Quoted identifiers are copied whole, so nothing inside them is taken as a literal; an
    // unclosed one gives false.
    if (c == '"' || c == '`' || c == '[') {
      const char close = c == '[' ? ']' : c;
      size_t e = aSql.find(close, i + 1);
      if (e == std::string::npos) return false;
      aShape.append(aSql, i, e + 1 - i);
      i = e + 1;
      continue;
    }
    // A number starts with a digit or with a dot before a digit, as in ".5".
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(aSql[i + 1])))) {
      size_t j = i;
      bool real = false;
      while (j < n && std::isdigit(static_cast<unsigned char>(aSql[j]))) ++j;
      if (j < n && aSql[j] == '.') {
        real = true;
        ++j;
        while (j < n && std::isdigit(static_cast<unsigned char>(aSql[j]))) ++j;
      }
      // An exponent needs at least one digit: "1e" and "1e+" make the whole text run as it stands.
      if (j < n && (aSql[j] == 'e' || aSql[j] == 'E')) {
        real = true;
        ++j;
        if (j < n && (aSql[j] == '+' || aSql[j] == '-')) ++j;
        if (j >= n || !std::isdigit(static_cast<unsigned char>(aSql[j]))) return false;
        while (j < n && std::isdigit(static_cast<unsigned char>(aSql[j]))) ++j;
      }
      if (j < n && isWord(aSql[j])) return false;  // 0x1F and the like
      const std::string number = aSql.substr(i, j - i);
      // In "select a from t order by 2 limit 10", the 2 stays and the 10 is lifted, giving "...
      // order by 2 limit ?".
      const bool keep = byDepth >= 0 || typeDepth >= 0;
      if (keep) {
        aShape += number;
      } else if (real) {
        aShape += '?';
        // "1.5e3" becomes the value 1500.0.
        aValues.emplace_back(std::strtod(number.c_str(), nullptr));
      } else {
        errno = 0;
        char* end = nullptr;
        // A sign is punctuation, so "-5" becomes the shape "-?" with the value 5. An integer
        // beyond int64 sets ERANGE, and the text then runs unlifted rather than with a clamped
        // value.
        const long long v = std::strtoll(number.c_str(), &end, 10);
        if (errno == ERANGE) return false;
        aShape += '?';
        aValues.emplace_back(static_cast<int64_t>(v));
      }
      i = j;
      continue;
    }
    // Words are lower-cased (ASCII only) just for the keyword checks; the shape keeps the original
    // spelling.
    if (isWord(c)) {
      size_t j = i;
      while (j < n && isWord(aSql[j])) ++j;
      prevWord.swap(word);
      word.assign(aSql, i, j - i);
      for (char& ch : word)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
      if (first) {
        if (word != "select" && word != "insert" && word != "update" && word != "delete" && word != "replace")
          return false;
        first = false;
      }
      // A by-list lasts until one of these words, or until the bracket holding it closes.
      if (word == "by" && (prevWord == "order" || prevWord == "group")) {
        byDepth = depth;
      } else if (byDepth >= 0 && (word == "limit" || word == "offset" || word == "having" || word == "union" ||
                                  word == "except" || word == "intersect" || word == "window")) {
        byDepth = -1;
      }
      typePending = std::find(std::begin(kTypes), std::end(kTypes), word) != std::end(kTypes);
      aShape.append(aSql, i, j - i);
      i = j;
      continue;
    }
    switch (c) {
      case '(':
        ++depth;
        // The bracket opened right after a type name becomes the type bracket, unless one is
        // already open.
        if (wasTypePending && typeDepth < 0) typeDepth = depth;
        break;
      case ')':
        if (depth == typeDepth) typeDepth = -1;
        --depth;
        // This closes a subquery that held a by-list, as in "(select ... order by 1)", ending the
        // list.
        if (byDepth > depth) byDepth = -1;
        break;
      case ';':
        // A semicolon is accepted only when nothing but blanks follows it.
        for (size_t k = i + 1; k < n; ++k)
          if (!std::isspace(static_cast<unsigned char>(aSql[k]))) return false;
        break;
      case '?':
      case ':':
      case '@':
      case '#':
        return false;  // parameters of its own
      default:
        break;
    }
    // Punctuation before the first word, as in "(select ...)", gives false.
    if (first) return false;
    // After punctuation the swap at the next word brings back this cleared word, so "order by" is
    // recognized only with no punctuation between the two words.
    prevWord = word;
    word.clear();
    aShape += c;
    ++i;
  }
  // An empty or blank-only text gives false.
  return !first;
}

// The store holds the shops' platform tokens and the customers' orders: its file and the journal
// files beside it are for their owner only. SQLite gives the journal files the mode of the database
// file, so a new file is made private before SQLite opens it, and files an earlier version made
// readable by others are narrowed (files of another user are left to that user).
void KeepStoreFilesPrivate(const std::string& aFile, bool aCreate) {
  // An empty name, ":memory:" and URI names are not plain file paths here, so they are skipped.
  if (aFile.empty() || aFile == ":memory:" || StartsWith(aFile, "file:")) return;
  if (aCreate) {
    // O_EXCL creates the file only when it is missing, with mode 0600 less the umask. An existing
    // file is left as it is, and a failed open is ignored.
    const int fd = ::open(aFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
  }
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    const std::string f = aFile + suffix;
    struct stat st {};
    // Only regular files owned by the effective user are narrowed: 0644 becomes 0600.
    if (::stat(f.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 0077) != 0)
      ::chmod(f.c_str(), st.st_mode & 0700);
  }
}

}  // namespace

TSqliteConnection::TSqliteConnection(TMode aMode) : FMode(aMode) {}

// Errors from closing are discarded.
TSqliteConnection::~TSqliteConnection() {
  std::string ignored;
  Close(ignored);
}

bool TSqliteConnection::Connect(std::string& aErro) {
  if (FDb) return true;
  // This runs before the open, so the WAL and shared-memory files SQLite creates take the private
  // mode.
  if (FMode == TMode::O2O) KeepStoreFilesPrivate(FDatabase, FCreateMissing);
  // FULLMUTEX opens the handle in serialized threading mode.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (FCreateMissing ? SQLITE_OPEN_CREATE : 0);
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(FDatabase.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still returns a handle carrying the message; sqlite3_close_v2 accepts
    // null.
    aErro = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    return false;
  }
  sqlite3_extended_result_codes(db, 1);
  // A locked database is retried for up to FBusyTimeout milliseconds (5000 by default) before the
  // call fails as busy.
  sqlite3_busy_timeout(db, FBusyTimeout);
  FDb = db;
  if (FMode == TMode::O2O) {
    std::string err;
    // The store's own file: a WAL journal lets readers and the writer proceed side by side. With
    // WAL, synchronous=NORMAL stays consistent after a crash or power loss and only the last commits
    // can be lost, which the next pull brings back (the cursor is written after the orders); FULL
    // would wait for the disk on every single statement of the pull.
    if (!ExecNative("pragma journal_mode=WAL", err) || !ExecNative("pragma synchronous=NORMAL", err) ||
        !RegisterSqliteO2O(*this, err)) {
      // A failed setup leaves the connection closed, so the next Connect starts over.
      aErro = err;
      sqlite3_close_v2(FDb);
      FDb = nullptr;
      return false;
    }
  }
  return true;
}

bool TSqliteConnection::Close(std::string& aErro) {
  if (!FDb) return true;
  // Kept statements are finalized first so sqlite3_close_v2 can release the handle now; the column
  // cache belongs to this file.
  for (auto* kept : {&FKept, &FShapes}) {
    for (auto& [sql, k] : *kept) sqlite3_finalize(k.Stmt);
    kept->clear();
  }
  FColumns.clear();
  int rc = sqlite3_close_v2(FDb);
  // The handle is given up even when closing fails.
  FDb = nullptr;
  if (rc != SQLITE_OK) {
    aErro = sqlite3_errstr(rc);
    return false;
  }
  return true;
}

int64_t TSqliteConnection::Changes() const {
  return FDb ? sqlite3_changes64(FDb) : 0;
}

// aData is cleared and given columns only when the statement has result columns, so an insert
// leaves earlier rows in place. Rows read before a failing step stay in aData.
bool TSqliteConnection::Step(sqlite3_stmt* aStmt, const std::vector<TField>* aParams, TDataSet* aData,
                             std::string& aErro) {
  if (aParams && !aParams->empty() && !Bind(aStmt, *aParams)) {
    aErro = sqlite3_errmsg(FDb);
    return false;
  }
  // The columns are read after the first step: a statement kept from before a change of the schema
  // is prepared again by that step and may have other columns then.
  int rc = sqlite3_step(aStmt);
  const int cols = sqlite3_column_count(aStmt);
  std::vector<int> trim;
  if (cols > 0 && aData) {
    std::vector<std::string> names;
    names.reserve(cols);
    trim.assign(cols, 0);
    for (int c = 0; c < cols; ++c) {
      const char* nm = sqlite3_column_name(aStmt, c);
      names.emplace_back(nm ? nm : "");
      if (FTrimStrings) trim[c] = DeclaredLength(sqlite3_column_decltype(aStmt, c));
    }
    aData->Clear();
    aData->SetColumns(std::move(names));
  }
  for (; rc == SQLITE_ROW; rc = sqlite3_step(aStmt)) {
    if (cols > 0 && aData) {
      std::vector<TField> row;
      row.reserve(cols);
      for (int c = 0; c < cols; ++c) row.push_back(ReadColumn(aStmt, c, trim[c]));
      aData->AppendRow(std::move(row));
    }
  }
  // rc comes from the last step, so a failure on the first step lands here too.
  if (rc != SQLITE_DONE) {
    aErro = sqlite3_errmsg(FDb);
    return false;
  }
  return true;
}

bool TSqliteConnection::Run(const std::string& aSql, const std::vector<TField>* aParams, TDataSet* aData,
                            std::string& aErro, bool aKeep) {
  if (!FDb) {
    aErro = "database is not connected";
    return false;
  }
  if (aKeep) {
    // -1 (cannot be kept, or running now) falls through to the plain path below.
    const int rc = RunKept(FKept, 256, aSql, aParams, false, aData, aErro);
    if (rc >= 0) return rc == 1;
  } else if (!aParams) {
    std::string shape;
    std::vector<TField> values;
    if (LiftLiterals(aSql, shape, values)) {
      const int rc = RunKept(FShapes, 512, shape, &values, true, aData, aErro);
      if (rc >= 0) return rc == 1;
    }
  }
  // Prepares and runs one statement at a time; next points just past each one.
  const char* tail = aSql.c_str();
  const char* end = tail + aSql.size();
  bool bound = false;
  while (tail < end) {
    sqlite3_stmt* st = nullptr;
    const char* next = nullptr;
    int rc = sqlite3_prepare_v2(FDb, tail, static_cast<int>(end - tail), &st, &next);
    if (rc != SQLITE_OK) {
      aErro = sqlite3_errmsg(FDb);
      return false;
    }
    tail = next;
    if (!st) continue;  // blanks or a comment
    const bool hasParams = aParams && !aParams->empty();
    // The same values would go to every statement, so a second statement with values fails after
    // the first has already run.
    if (hasParams && bound) {
      aErro = "bound values need a single statement";
      sqlite3_finalize(st);
      return false;
    }
    bound = bound || hasParams;
    // Each statement with result columns replaces aData, so the last one wins.
    const bool ok = Step(st, hasParams ? aParams : nullptr, aData, aErro);
    sqlite3_finalize(st);
    if (!ok) return false;
  }
  if (aData) aData->First();
  return true;
}

// The cache is keyed by exact text, and every call with the same text reuses one prepared
// statement.
int TSqliteConnection::RunKept(std::unordered_map<std::string, TKept>& aCache, size_t aLimit, const std::string& aSql,
                               const std::vector<TField>* aParams, bool aNamesWithoutPlaces, TDataSet* aData,
                               std::string& aErro) {
  auto it = aCache.find(aSql);
  if (it == aCache.end()) {
    sqlite3_stmt* st = nullptr;
    const char* next = nullptr;
    // A text that does not prepare, or holds more than one statement, runs as it stands (and
    // reports its own error).
    if (sqlite3_prepare_v2(FDb, aSql.c_str(), static_cast<int>(aSql.size()), &st, &next) != SQLITE_OK || !st ||
        !std::all_of(next, aSql.c_str() + aSql.size(),
                     [](char c) { return std::isspace(static_cast<unsigned char>(c)); })) {
      sqlite3_finalize(st);
      return -1;
    }
    // A shape whose result column would be named after a place is kept without a statement.
    for (int c = 0; aNamesWithoutPlaces && st && c < sqlite3_column_count(st); ++c) {
      const char* name = sqlite3_column_name(st, c);
      if (name && std::strchr(name, '?')) {
        sqlite3_finalize(st);
        st = nullptr;
      }
    }
    // When the cache is full (256 or 512), all idle statements are dropped at once rather than one
    // by one.
    if (aCache.size() >= aLimit) DropStatements(aCache);
    it = aCache.emplace(aSql, TKept{st, false}).first;
  }
  if (!it->second.Stmt || it->second.Busy) return -1;
  return StepKept(it->second, aParams, aData, aErro) ? 1 : 0;
}

bool TSqliteConnection::StepKept(TKept& aKept, const std::vector<TField>* aParams, TDataSet* aData,
                                 std::string& aErro) {
  // Busy keeps a nested call with the same text from stepping this statement while it runs.
  // Resetting and clearing the bindings, even after a failure, leaves the statement ready for the
  // next call with no old values.
  aKept.Busy = true;
  const bool ok = Step(aKept.Stmt, aParams, aData, aErro);
  sqlite3_reset(aKept.Stmt);
  sqlite3_clear_bindings(aKept.Stmt);
  aKept.Busy = false;
  if (ok && aData) aData->First();
  return ok;
}

// Statements running now stay, so the map can still hold entries after this.
void TSqliteConnection::DropStatements(std::unordered_map<std::string, TKept>& aStatements) {
  for (auto it = aStatements.begin(); it != aStatements.end();) {
    if (it->second.Busy) {
      ++it;
      continue;
    }
    sqlite3_finalize(it->second.Stmt);
    it = aStatements.erase(it);
  }
}

// Kept prepared like the other native texts. The value changes when any connection alters the
// schema, and -1 stands for failure or no row.
int64_t TSqliteConnection::SchemaVersion() {
  TDataSet ds;
  std::string err;
  if (!Run("pragma schema_version", nullptr, &ds, err, true) || ds.IsEmpty()) return -1;
  return ds.Cell(0, 0).AsLargeInt();
}

bool TSqliteConnection::TableColumns(const std::string& aTable, std::vector<std::pair<std::string, std::string>>& aOut,
                                     std::string& aErro) {
  aOut.clear();
  const int64_t version = SchemaVersion();
  const std::string key = LowerCase(aTable);
  auto it = FColumns.find(key);
  // The cache is used only when the version read now matches the one stored with the columns.
  if (version >= 0 && it != FColumns.end() && it->second.Version == version) {
    aOut = it->second.Columns;
    return true;
  }
  TDataSet ds;
  if (!OpenNative("select name, type from pragma_table_info(?)", {TField(aTable)}, ds, aErro)) return false;
  for (int r = 0; r < ds.RecordCount(); ++r) aOut.emplace_back(ds.Cell(r, 0).AsString(), ds.Cell(r, 1).AsString());
  // A -1 version or an empty result is never cached, so a missing table is looked up again next
  // time.
  if (version >= 0 && !aOut.empty()) FColumns[key] = TColumnsOf{version, aOut};
  return true;
}

// Every native path keeps its statement prepared, since these texts repeat exactly.
bool TSqliteConnection::ExecNative(const std::string& aSql, std::string& aErro) {
  return Run(aSql, nullptr, nullptr, aErro, true);
}

bool TSqliteConnection::ExecNative(const std::string& aSql, const std::vector<TField>& aParams, std::string& aErro) {
  return Run(aSql, &aParams, nullptr, aErro, true);
}

bool TSqliteConnection::OpenNative(const std::string& aSql, const std::vector<TField>& aParams, TDataSet& aData,
                                   std::string& aErro) {
  aData.Clear();
  return Run(aSql, &aParams, &aData, aErro, true);
}

bool TSqliteConnection::Exec(const std::string& aSql, std::string& aErro) {
  // Plain mode runs the text directly, and literal lifting still applies.
  if (FMode == TMode::Plain) return Run(aSql, nullptr, nullptr, aErro);
  return RunBatch(aSql, nullptr, aErro);
}

bool TSqliteConnection::Open(const std::string& aSql, TDataSet& aData, std::string& aErro) {
  aData.Clear();
  if (FMode == TMode::Plain) return Run(aSql, nullptr, &aData, aErro);
  bool ok = RunBatch(aSql, &aData, aErro);
  // The cursor moves to the first row even after a failure, leaving any rows read before the
  // error.
  aData.First();
  return ok;
}

bool TSqliteConnection::RunBatch(const std::string& aSql, TDataSet* aData, std::string& aErro) {
  if (!FDb) {
    aErro = "database is not connected";
    return false;
  }
  std::vector<TSqlStatement> list;
  if (!ParseSqliteBatch(aSql, list, aErro)) return false;
  return RunStatements(list, aData, aErro);
}

// The first failure stops the list; statements already run are not undone here.
bool TSqliteConnection::RunStatements(const std::vector<TSqlStatement>& aList, TDataSet* aData, std::string& aErro) {
  for (const TSqlStatement& s : aList) {
    switch (s.kind) {
      case TSqlStatement::Kind::Plain:
        if (!Run(s.sql, nullptr, aData, aErro)) return false;
        break;
      case TSqlStatement::Kind::Exec:
        if (!RunProc(s, aData, aErro)) return false;
        break;
      case TSqlStatement::Kind::Block:
        if (!RunStatements(s.thenPart, aData, aErro)) return false;
        break;
      case TSqlStatement::Kind::If: {
        TDataSet cond;
        if (!Run(s.sql, nullptr, &cond, aErro)) return false;
        // A condition holds when its query returns any row. With negate set and no rows, hit
        // (false) differs from negate (true), so thenPart runs.
        const bool hit = cond.RecordCount() > 0;
        if (!RunStatements(hit != s.negate ? s.thenPart : s.elsePart, aData, aErro)) return false;
        break;
      }
    }
  }
  return true;
}

bool TSqliteConnection::RunProc(const TSqlStatement& aStmt, TDataSet* aData, std::string& aErro) {
  TSqliteProc proc = FindSqliteProc(aStmt.proc);
  if (!proc) {
    aErro = "Could not find stored procedure '" + aStmt.proc + "'.";
    return false;
  }
  // A procedure either does all of its work or none of it.
  std::string err;
  // The depth in the name keeps nested procedures apart: the outer one uses nv_proc0 and a
  // procedure called inside it uses nv_proc1.
  const std::string sp = "nv_proc" + IntToStr(FProcDepth);
  if (!ExecNative("savepoint " + sp, aErro)) return false;
  ++FProcDepth;
  TDataSet result;
  bool ok = proc(*this, aStmt.args, &result, aErro);
  --FProcDepth;
  if (ok) {
    // Releasing merges the work into the enclosing transaction; a failed release counts as a
    // failed procedure.
    if (!ExecNative("release " + sp, aErro)) ok = false;
  }
  if (!ok) {
    // "rollback to" leaves the savepoint open, so it is then released. Errors from both go to err,
    // keeping the procedure's message in aErro.
    ExecNative("rollback to " + sp, err);
    ExecNative("release " + sp, err);
    return false;
  }
  // A procedure without a result set leaves aData as it was.
  if (aData && result.FieldCount() > 0) *aData = std::move(result);
  return true;
}

}  // namespace nv
