#include "store/dialect.h"

#include <algorithm>
#include <cctype>

#include "foundation/text.h"
#include "store/sql_text.h"
#include "store/sqlite_procs.h"

namespace nv {

namespace {

// The parameter table, as the public package creates it. Both engines make sure of it before
// reading the applied versions, so an empty database can be upgraded.
const char* const kMssqlParamTable =
    "if not exists(select 1 from sysobjects where name='o2o_t_param' and xtype='U')\r\n"
    "create table o2o_t_param(\r\n"
    "  softVer varchar(50) not null default '',\r\n"
    "  wmid varchar(20) not null,\r\n"
    "  platId varchar(2) not null default '1',\r\n"
    "  softId varchar(20) not null,\r\n"
    "  branch_no varchar(6) not null,\r\n"
    "  var_no varchar(20) not null,\r\n"
    "  var_group varchar(20) null,\r\n"
    "  var_style int null,\r\n"
    "  var_name varchar(100) null,\r\n"
    "  var_desc varchar(200) null,\r\n"
    "  var_memo varchar(500) null,\r\n"
    "  can_modify varchar(12) null,\r\n"
    "  can_display varchar(2) null,\r\n"
    "  var_param1 varchar(500) null,\r\n"
    "  var_param2 varchar(500) null,\r\n"
    "  var_param3 varchar(500) null,\r\n"
    "  var_param4 varchar(500) null,\r\n"
    "  var_param5 varchar(500) null,\r\n"
    "  var_param6 varchar(500) null,\r\n"
    "  last_change int null,\r\n"
    "  create_date datetime null,\r\n"
    "  modify_date datetime null,\r\n"
    "  constraint PK_o2o_t_param primary key(softVer,wmid,platId,softId,branch_no,var_no)\r\n"
    ")\r\n";

const char* const kSqliteParamTable =
    "create table if not exists o2o_t_param(\n"
    "  softVer varchar(50) not null default '',\n"
    "  wmid varchar(20) not null,\n"
    "  platId varchar(2) not null default '1',\n"
    "  softId varchar(20) not null,\n"
    "  branch_no varchar(6) not null,\n"
    "  var_no varchar(20) not null,\n"
    "  var_group varchar(20),\n"
    "  var_style int,\n"
    "  var_name varchar(100),\n"
    "  var_desc varchar(200),\n"
    "  var_memo varchar(500),\n"
    "  can_modify varchar(12),\n"
    "  can_display varchar(2),\n"
    "  var_param1 varchar(500),\n"
    "  var_param2 varchar(500),\n"
    "  var_param3 varchar(500),\n"
    "  var_param4 varchar(500),\n"
    "  var_param5 varchar(500),\n"
    "  var_param6 varchar(500),\n"
    "  last_change int,\n"
    "  create_date datetime,\n"
    "  modify_date datetime,\n"
    "  primary key(softVer,wmid,platId,softId,branch_no,var_no)\n"
    ");\n";

std::string JoinParts(const std::vector<std::string>& aParts, const char* aOp) {
  std::string r;
  for (size_t i = 0; i < aParts.size(); ++i) {
    if (i) r += aOp;
    r += aParts[i];
  }
  return r;
}

class TMssqlDialect final : public TDialect {
 public:
  TDBEngine Engine() const override { return TDBEngine::Mssql; }
  std::string Name() const override { return "mssql"; }
  std::string Concat(const std::vector<std::string>& aParts) const override { return JoinParts(aParts, "+"); }
  std::string PackageDir() const override { return "data/"; }
  std::string ParamTableBatch() const override { return kMssqlParamTable; }
  std::string BatchSeparator() const override { return ""; }
  bool ScriptedObjects() const override { return true; }
  std::string ServerText(std::string_view aSql) const override {
    const bool ascii =
        std::all_of(aSql.begin(), aSql.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) return std::string(aSql);
    std::string out;
    out.reserve(aSql.size() + 16);
    for (const TSqlToken& t : TokenizeSql(aSql)) {
      if (t.kind == TSqlToken::Kind::String && !t.national &&
          std::any_of(t.text.begin(), t.text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        out += 'N';
      }
      out += t.text;
    }
    return out;
  }
};

class TSqliteDialect final : public TDialect {
 public:
  TDBEngine Engine() const override { return TDBEngine::Sqlite; }
  std::string Name() const override { return "sqlite"; }
  std::string Concat(const std::vector<std::string>& aParts) const override { return JoinParts(aParts, "||"); }
  std::string PackageDir() const override { return "data/sqlite/"; }
  std::string ParamTableBatch() const override { return kSqliteParamTable; }
  std::string BatchSeparator() const override { return ";"; }
  bool ScriptedObjects() const override { return false; }
};

bool IsWordStart(unsigned char c) {
  return std::isalpha(c) || c == '_' || c == '@' || c == '#' || c >= 0x80;
}
bool IsWordChar(unsigned char c) {
  return IsWordStart(c) || std::isdigit(c) || c == '$';
}

using Tokens = std::vector<TSqlToken>;
using Kind = TSqlToken::Kind;

bool IsWord(const TSqlToken& aTok, std::string_view aWord) {
  return aTok.kind == Kind::Word && SameText(aTok.text, aWord);
}
bool IsSymbol(const TSqlToken& aTok, char aChar) {
  return aTok.kind == Kind::Symbol && aTok.text.size() == 1 && aTok.text[0] == aChar;
}
bool IsBlank(const TSqlToken& aTok) {
  return aTok.kind == Kind::Space || aTok.kind == Kind::Comment;
}

size_t SkipBlank(const Tokens& aToks, size_t aPos) {
  while (aPos < aToks.size() && IsBlank(aToks[aPos])) ++aPos;
  return aPos;
}

// From an opening "(" at aPos, the position of its matching ")"; npos when unbalanced.
size_t MatchParen(const Tokens& aToks, size_t aPos) {
  int depth = 0;
  for (size_t i = aPos; i < aToks.size(); ++i) {
    if (IsSymbol(aToks[i], '(')) ++depth;
    if (IsSymbol(aToks[i], ')')) {
      if (--depth == 0) return i;
    }
  }
  return std::string::npos;
}

std::string JoinTokens(const Tokens& aToks, size_t aFrom, size_t aTo) {
  std::string r;
  for (size_t i = aFrom; i < aTo && i < aToks.size(); ++i) r += aToks[i].text;
  return r;
}

std::string Str(std::string_view aText) {
  return std::string(aText);
}

// ---- rewriting one plain statement ----

struct TRewriter {
  const Tokens& toks;
  std::string err;

  // Rewrites toks[aFrom, aTo) and returns the text; "select top n" limits are closed at aTo.
  bool Rewrite(size_t aFrom, size_t aTo, std::string& aOut) {
    std::string pendingLimit;
    size_t i = aFrom;
    while (i < aTo) {
      const TSqlToken& t = toks[i];
      if (t.kind == Kind::String) {
        aOut += t.national ? t.text.substr(1) : t.text;
        ++i;
        continue;
      }
      if (t.kind == Kind::Symbol && t.text == "(") {
        size_t close = MatchParen(toks, i);
        if (close == std::string::npos || close >= aTo) {
          err = "Incorrect syntax: unbalanced parentheses.";
          return false;
        }
        aOut += "(";
        if (!Rewrite(i + 1, close, aOut)) return false;
        aOut += ")";
        i = close + 1;
        continue;
      }
      if (t.kind != Kind::Word) {
        aOut += t.text;
        ++i;
        continue;
      }
      // dbo.<name>: the default schema is the only one.
      if (SameText(t.text, "dbo")) {
        size_t j = i + 1;
        if (j + 1 < aTo && IsSymbol(toks[j], '.') &&
            (toks[j + 1].kind == Kind::Word || toks[j + 1].kind == Kind::Ident)) {
          i = j + 1;
          continue;
        }
      }
      // select top n -> ... limit n (closed at the end of this level)
      if (SameText(t.text, "select")) {
        size_t j = SkipBlank(toks, i + 1);
        if (j < aTo && IsWord(toks[j], "distinct")) j = SkipBlank(toks, j + 1);
        if (j < aTo && IsWord(toks[j], "top")) {
          size_t k = SkipBlank(toks, j + 1);
          std::string count;
          if (k < aTo && toks[k].kind == Kind::Number) {
            count = toks[k].text;
            ++k;
          } else if (k < aTo && IsSymbol(toks[k], '(')) {
            size_t close = MatchParen(toks, k);
            if (close != std::string::npos && close < aTo) {
              count = "(" + JoinTokens(toks, k + 1, close) + ")";
              k = close + 1;
            }
          }
          if (!count.empty()) {
            // Keep "select [distinct]" and drop "top n".
            aOut += JoinTokens(toks, i, j);
            pendingLimit = count;
            i = SkipBlank(toks, k);
            continue;
          }
        }
      }
      std::string lower = LowerCase(t.text);
      size_t open = SkipBlank(toks, i + 1);
      bool call = open < aTo && IsSymbol(toks[open], '(');
      if (call && IsSqliteTableFunction(lower)) {
        size_t close = MatchParen(toks, open);
        if (close == std::string::npos || close > aTo) {
          err = "Incorrect syntax near '" + Str(t.text) + "'.";
          return false;
        }
        std::vector<TField> args;
        size_t p = open + 1;
        if (!ParseSqlLiteralList(toks, p, args, true) || SkipBlank(toks, p) != close) {
          err = "The arguments of '" + Str(t.text) + "' must be literal values.";
          return false;
        }
        std::string body;
        if (!SqliteTableFunctionSql(lower, args, body, err)) return false;
        aOut += "(" + body + ")";
        i = close + 1;
        continue;
      }
      // left(..)/right(..)/isnull(..): keywords in SQLite, so the functions go by other names there.
      if (call && (lower == "left" || lower == "right")) {
        aOut += "nv_" + lower;
        ++i;
        continue;
      }
      if (call && lower == "isnull") {
        aOut += "ifnull";
        ++i;
        continue;
      }
      // datediff(hh, ...), dateadd(day, ...), datepart(..): the unit is a keyword in T-SQL.
      if (call && (lower == "datediff" || lower == "dateadd" || lower == "datepart" || lower == "datename")) {
        size_t u = SkipBlank(toks, open + 1);
        if (u < aTo && toks[u].kind == Kind::Word) {
          aOut += JoinTokens(toks, i, u) + SqlQuoted(LowerCase(toks[u].text));
          i = u + 1;
          continue;
        }
      }
      // convert(varchar[(n)], value[, style]): the type is a keyword in T-SQL.
      if (call && lower == "convert") {
        size_t u = SkipBlank(toks, open + 1);
        if (u < aTo && toks[u].kind == Kind::Word) {
          size_t e = u + 1;
          std::string type = LowerCase(toks[u].text);
          size_t k = SkipBlank(toks, e);
          if (k < aTo && IsSymbol(toks[k], '(')) {
            size_t close = MatchParen(toks, k);
            if (close != std::string::npos && close < aTo) {
              type += JoinTokens(toks, k, close + 1);
              e = close + 1;
            }
          }
          aOut += JoinTokens(toks, i, u) + SqlQuoted(type);
          i = e;
          continue;
        }
      }
      // cast(x as datetime): SQLite would read the text as a number; dates stay texts here.
      if (lower == "as" && !aOut.empty()) {
        size_t k = SkipBlank(toks, i + 1);
        if (k < aTo && (IsWord(toks[k], "datetime") || IsWord(toks[k], "smalldatetime") || IsWord(toks[k], "date"))) {
          size_t after = SkipBlank(toks, k + 1);
          if (after >= aTo) {  // the end of the cast's parentheses
            aOut += Str(t.text) + JoinTokens(toks, i + 1, k) + "text";
            i = k + 1;
            continue;
          }
        }
      }
      aOut += t.text;
      ++i;
    }
    if (!pendingLimit.empty()) aOut += " limit " + pendingLimit;
    return true;
  }
};

// ---- parsing a batch ----

struct TBatchParser {
  const Tokens& toks;
  std::string err;

  enum class Stop { End, Single, Block };

  // Where a plain statement ends: a ";" at depth 0, or (inside an if or a block) an "else" or an
  // "end" that does not close a case expression.
  size_t PlainEnd(size_t aPos, Stop aStop) {
    int depth = 0;
    int cases = 0;
    for (size_t i = aPos; i < toks.size(); ++i) {
      const TSqlToken& t = toks[i];
      if (IsSymbol(t, '('))
        ++depth;
      else if (IsSymbol(t, ')'))
        --depth;
      else if (depth == 0 && IsSymbol(t, ';'))
        return i;
      else if (t.kind == Kind::Word) {
        if (SameText(t.text, "case"))
          ++cases;
        else if (SameText(t.text, "end")) {
          if (cases > 0)
            --cases;
          else if (depth == 0 && aStop != Stop::End)
            return i;
        } else if (depth == 0 && cases == 0 && aStop != Stop::End && SameText(t.text, "else")) {
          return i;
        }
      }
    }
    return toks.size();
  }

  bool Plain(size_t aFrom, size_t aTo, TSqlStatement& aOut) {
    aOut.kind = TSqlStatement::Kind::Plain;
    // T-SQL's short "tran" is not known to SQLite.
    std::string text;
    size_t first = SkipBlank(toks, aFrom);
    bool txn = first < aTo &&
               (IsWord(toks[first], "begin") || IsWord(toks[first], "commit") || IsWord(toks[first], "rollback"));
    if (txn) {
      for (size_t i = aFrom; i < aTo; ++i)
        text += IsWord(toks[i], "tran") ? std::string("transaction") : Str(toks[i].text);
      aOut.sql = Trim(text);
      return true;
    }
    TRewriter rw{toks, {}};
    if (!rw.Rewrite(aFrom, aTo, text)) {
      err = rw.err;
      return false;
    }
    aOut.sql = Trim(text);
    return true;
  }

  // One statement at aPos; advances aPos. False on a syntax error.
  bool Statement(size_t& aPos, Stop aStop, TSqlStatement& aOut) {
    size_t i = SkipBlank(toks, aPos);
    const TSqlToken& t = toks[i];
    if (IsWord(t, "else") || IsWord(t, "end")) {
      err = "Incorrect syntax near '" + Str(t.text) + "'.";
      return false;
    }
    if (IsWord(t, "if")) {
      size_t j = SkipBlank(toks, i + 1);
      aOut.kind = TSqlStatement::Kind::If;
      if (j < toks.size() && IsWord(toks[j], "not")) {
        aOut.negate = true;
        j = SkipBlank(toks, j + 1);
      }
      if (j >= toks.size() || !IsWord(toks[j], "exists")) {
        err = "Only \"if [not] exists(...)\" conditions are supported.";
        return false;
      }
      j = SkipBlank(toks, j + 1);
      size_t close = j < toks.size() && IsSymbol(toks[j], '(') ? MatchParen(toks, j) : std::string::npos;
      if (close == std::string::npos) {
        err = "Incorrect syntax near 'exists'.";
        return false;
      }
      TRewriter rw{toks, {}};
      if (!rw.Rewrite(j + 1, close, aOut.sql)) {
        err = rw.err;
        return false;
      }
      size_t p = SkipBlank(toks, close + 1);
      if (p >= toks.size()) {
        err = "Incorrect syntax: the if statement has no body.";
        return false;
      }
      aOut.thenPart.emplace_back();
      if (!Statement(p, Stop::Single, aOut.thenPart.back())) return false;
      size_t q = SkipBlank(toks, p);
      if (q < toks.size() && IsSymbol(toks[q], ';')) q = SkipBlank(toks, q + 1);
      if (q < toks.size() && IsWord(toks[q], "else")) {
        p = SkipBlank(toks, q + 1);
        if (p >= toks.size()) {
          err = "Incorrect syntax near 'else'.";
          return false;
        }
        aOut.elsePart.emplace_back();
        if (!Statement(p, Stop::Single, aOut.elsePart.back())) return false;
      }
      aPos = p;
      return true;
    }
    if (IsWord(t, "begin")) {
      size_t j = SkipBlank(toks, i + 1);
      bool txn = j < toks.size() && (IsWord(toks[j], "tran") || IsWord(toks[j], "transaction"));
      if (!txn) {
        aOut.kind = TSqlStatement::Kind::Block;
        size_t p = j;
        while (true) {
          p = SkipBlank(toks, p);
          while (p < toks.size() && IsSymbol(toks[p], ';')) p = SkipBlank(toks, p + 1);
          if (p >= toks.size()) {
            err = "Incorrect syntax: \"begin\" without \"end\".";
            return false;
          }
          if (IsWord(toks[p], "end")) {
            aPos = p + 1;
            return true;
          }
          aOut.thenPart.emplace_back();
          if (!Statement(p, Stop::Block, aOut.thenPart.back())) return false;
        }
      }
    }
    if (IsWord(t, "exec") || IsWord(t, "execute")) {
      aOut.kind = TSqlStatement::Kind::Exec;
      size_t j = SkipBlank(toks, i + 1);
      if (j + 2 < toks.size() && IsWord(toks[j], "dbo") && IsSymbol(toks[j + 1], '.')) j += 2;
      if (j >= toks.size() || (toks[j].kind != Kind::Word && toks[j].kind != Kind::Ident)) {
        err = "Incorrect syntax near 'exec'.";
        return false;
      }
      aOut.proc = LowerCase(toks[j].kind == Kind::Ident ? SqlTokenValue(toks[j]) : Str(toks[j].text));
      size_t p = j + 1;
      size_t q = SkipBlank(toks, p);
      bool hasArgs = q < toks.size() && !IsSymbol(toks[q], ';') &&
                     !(toks[q].kind == Kind::Word && (SameText(toks[q].text, "else") || SameText(toks[q].text, "end") ||
                                                      SameText(toks[q].text, "exec") || SameText(toks[q].text, "if")));
      if (hasArgs && !ParseSqlLiteralList(toks, p, aOut.args, false)) {
        err = "The arguments of procedure '" + aOut.proc + "' must be literal values.";
        return false;
      }
      aPos = p;
      return true;
    }
    size_t end = PlainEnd(i, aStop);
    if (!Plain(i, end, aOut)) return false;
    aPos = end;
    return true;
  }

  bool Batch(std::vector<TSqlStatement>& aOut) {
    size_t p = 0;
    while (true) {
      p = SkipBlank(toks, p);
      while (p < toks.size() && IsSymbol(toks[p], ';')) p = SkipBlank(toks, p + 1);
      if (p >= toks.size()) return true;
      TSqlStatement s;
      if (!Statement(p, Stop::End, s)) return false;
      if (!(s.kind == TSqlStatement::Kind::Plain && s.sql.empty())) aOut.push_back(std::move(s));
      size_t q = SkipBlank(toks, p);
      if (q < toks.size() && IsWord(toks[q], "else")) {
        err = "Incorrect syntax near 'else'.";
        return false;
      }
    }
  }
};

}  // namespace

const TDialect& MssqlDialect() {
  static const TMssqlDialect d;
  return d;
}

const TDialect& SqliteDialect() {
  static const TSqliteDialect d;
  return d;
}

const TDialect& DialectOf(TDBEngine aEngine) {
  return aEngine == TDBEngine::Sqlite ? SqliteDialect() : MssqlDialect();
}

std::vector<TSqlToken> TokenizeSql(std::string_view aSql) {
  Tokens out;
  const size_t n = aSql.size();
  size_t i = 0;
  auto at = [&](size_t k) -> unsigned char { return k < n ? static_cast<unsigned char>(aSql[k]) : 0; };
  while (i < n) {
    TSqlToken t;
    const size_t start = i;
    unsigned char c = at(i);
    if (std::isspace(c)) {
      while (i < n && std::isspace(at(i))) ++i;
      t.kind = Kind::Space;
    } else if (c == '-' && at(i + 1) == '-') {
      while (i < n && at(i) != '\n') ++i;
      t.kind = Kind::Comment;
    } else if (c == '/' && at(i + 1) == '*') {
      size_t e = aSql.find("*/", i + 2);
      i = e == std::string_view::npos ? n : e + 2;
      t.kind = Kind::Comment;
    } else if (c == '\'' || ((c == 'N' || c == 'n') && at(i + 1) == '\'' &&
                             (i == 0 || !IsWordChar(static_cast<unsigned char>(aSql[i - 1]))))) {
      t.kind = Kind::String;
      t.national = c != '\'';
      i += t.national ? 2 : 1;
      while (i < n) {
        if (at(i) == '\'') {
          if (at(i + 1) == '\'') {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
    } else if (c == '"' || c == '[' || c == '`') {
      char close = c == '[' ? ']' : static_cast<char>(c);
      t.kind = Kind::Ident;
      ++i;
      while (i < n && aSql[i] != close) ++i;
      if (i < n) ++i;
    } else if (std::isdigit(c) || (c == '.' && std::isdigit(at(i + 1)))) {
      t.kind = Kind::Number;
      while (i < n && (std::isdigit(at(i)) || at(i) == '.')) ++i;
      if ((at(i) == 'e' || at(i) == 'E') &&
          (std::isdigit(at(i + 1)) || ((at(i + 1) == '+' || at(i + 1) == '-') && std::isdigit(at(i + 2))))) {
        i += 2;
        while (i < n && std::isdigit(at(i))) ++i;
      }
    } else if (IsWordStart(c)) {
      t.kind = Kind::Word;
      while (i < n && IsWordChar(at(i))) ++i;
    } else {
      t.kind = Kind::Symbol;
      ++i;
    }
    t.text = aSql.substr(start, i - start);
    out.push_back(t);
  }
  return out;
}

std::string SqlTokenValue(const TSqlToken& aToken) {
  std::string_view t = aToken.text;
  if (aToken.kind == Kind::String) {
    t.remove_prefix(aToken.national ? 2 : 1);
    if (!t.empty() && t.back() == '\'') t.remove_suffix(1);
    return ReplaceAll(std::string(t), "''", "'");
  }
  if (aToken.kind == Kind::Ident && t.size() >= 2) return std::string(t.substr(1, t.size() - 2));
  return std::string(t);
}

bool ParseSqlLiteral(const std::vector<TSqlToken>& aTokens, size_t& aPos, TField& aValue) {
  size_t i = SkipBlank(aTokens, aPos);
  if (i >= aTokens.size()) return false;
  const TSqlToken& t = aTokens[i];
  if (t.kind == Kind::String) {
    aValue = TField(SqlTokenValue(t));
    aPos = i + 1;
    return true;
  }
  if (IsWord(t, "null")) {
    aValue = TField();
    aPos = i + 1;
    return true;
  }
  bool negative = false;
  if (IsSymbol(t, '-') || IsSymbol(t, '+')) {
    negative = t.text == "-";
    i = SkipBlank(aTokens, i + 1);
    if (i >= aTokens.size()) return false;
  }
  const TSqlToken& num = aTokens[i];
  if (num.kind != Kind::Number) return false;
  // A number must stand alone: "1a" or "1.2.3" are not literals.
  if (i + 1 < aTokens.size() && aTokens[i + 1].kind == Kind::Word) return false;
  int64_t iv = 0;
  double dv = 0;
  if (num.text.find_first_of(".eE") == std::string::npos && TryStrToInt64(num.text, iv)) {
    aValue = TField(negative ? -iv : iv);
  } else if (TryStrToFloat(num.text, dv)) {
    aValue = TField(negative ? -dv : dv);
  } else {
    return false;
  }
  aPos = i + 1;
  return true;
}

bool ParseSqlLiteralList(const std::vector<TSqlToken>& aTokens, size_t& aPos, std::vector<TField>& aValues,
                         bool aUntilParen) {
  size_t p = SkipBlank(aTokens, aPos);
  if (aUntilParen && p < aTokens.size() && IsSymbol(aTokens[p], ')')) {
    aPos = p;
    return true;
  }
  while (true) {
    TField v;
    if (!ParseSqlLiteral(aTokens, p, v)) return false;
    aValues.push_back(std::move(v));
    size_t q = SkipBlank(aTokens, p);
    if (q < aTokens.size() && IsSymbol(aTokens[q], ',')) {
      p = q + 1;
      continue;
    }
    if (aUntilParen) {
      if (q >= aTokens.size() || !IsSymbol(aTokens[q], ')')) return false;
      aPos = q;
      return true;
    }
    // Outside parentheses the list ends where a statement may end.
    if (q < aTokens.size() && !IsSymbol(aTokens[q], ';') && aTokens[q].kind != Kind::Word) return false;
    aPos = p;
    return true;
  }
}

bool ParseSqliteBatch(std::string_view aSql, std::vector<TSqlStatement>& aOut, std::string& aErro) {
  Tokens toks = TokenizeSql(aSql);
  TBatchParser parser{toks, {}};
  if (!parser.Batch(aOut)) {
    aErro = parser.err;
    return false;
  }
  return true;
}

bool TranslateToSqlite(std::string_view aSql, std::string& aOut, std::string& aErro) {
  Tokens toks = TokenizeSql(aSql);
  TRewriter rw{toks, {}};
  aOut.clear();
  if (!rw.Rewrite(0, toks.size(), aOut)) {
    aErro = rw.err;
    return false;
  }
  return true;
}

}  // namespace nv
