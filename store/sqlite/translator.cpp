/*
 * Turns the store's T-SQL into text SQLite can run, using one token vector from TokenizeSql.
 * TRewriter walks a token range and writes SQLite text. It recurses into each parenthesised group,
 * so a "select top n" inside a subquery gets its "limit n" before that group's closing
 * parenthesis. TBatchParser splits a whole batch into TSqlStatement trees: "if [not] exists",
 * "begin ... end" blocks and "exec" calls become structured nodes, and every other statement is
 * cut at its end and handed to TRewriter. Both keep their error message in err, which the two
 * exported functions copy out.
 */
#include "store/sqlite/translator.h"

#include <cctype>

#include "foundation/text.h"
#include "store/sql_text.h"
#include "store/sqlite/builtins.h"
#include "store/sqlite/procedures.h"

namespace nv {

namespace {

using Tokens = std::vector<TSqlToken>;
using Kind = TSqlToken::Kind;

// Copies a token's text view into a std::string so it can be joined to string literals with +.
std::string Str(std::string_view aText) {
  return std::string(aText);
}

// ---- rewriting one plain statement ----

struct TRewriter {
  const Tokens& toks;
  // The message of the failure; Rewrite returns false as soon as it is set, so later tokens are
  // not looked at.
  std::string err;

  // Rewrites toks[aFrom, aTo) and returns the text; "select top n" limits are closed at aTo.
  bool Rewrite(size_t aFrom, size_t aTo, std::string& aOut) {
    // Set by a "select top" at this level and written as " limit n" after the last token of the
    // range; each nested level has its own, so "(select top 1 a from t)" becomes "(select a from t
    // limit 1)".
    std::string pendingLimit;
    size_t i = aFrom;
    while (i < aTo) {
      const TSqlToken& t = toks[i];
      if (t.kind == Kind::String) {
        // A national literal N'x' loses its first character and is written as the plain literal.
        aOut += t.national ? t.text.substr(1) : t.text;
        ++i;
        continue;
      }
      if (t.kind == Kind::Symbol && t.text == "(") {
        size_t close = MatchSqlParen(toks, i);
        // A group that closes at or past aTo would reach outside this level, so it is an error
        // rather than a partial rewrite.
        if (close == std::string::npos || close >= aTo) {
          err = "Incorrect syntax: unbalanced parentheses.";
          return false;
        }
        aOut += "(";
        // Recursing lets the nested level add its own pending limit before the ")" is written.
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
        // Only "dbo" followed by "." and a name is dropped; i then points at the name, which is
        // handled on the next pass. A lone dbo is kept.
        if (j + 1 < aTo && IsSqlSymbol(toks[j], '.') &&
            (toks[j + 1].kind == Kind::Word || toks[j + 1].kind == Kind::Ident)) {
          i = j + 1;
          continue;
        }
      }
      // select top n -> ... limit n (closed at the end of this level)
      if (SameText(t.text, "select")) {
        size_t j = SkipSqlBlank(toks, i + 1);
        if (j < aTo && IsSqlWord(toks[j], "distinct")) j = SkipSqlBlank(toks, j + 1);
        // Example: "select top 5 name from t" keeps "select ", drops "top 5 " and the blanks after
        // it, and ends as "select name from t limit 5"; "top (2+3)" gives "limit (2+3)".
        if (j < aTo && IsSqlWord(toks[j], "top")) {
          size_t k = SkipSqlBlank(toks, j + 1);
          std::string count;
          if (k < aTo && toks[k].kind == Kind::Number) {
            count = toks[k].text;
            ++k;
          } else if (k < aTo && IsSqlSymbol(toks[k], '(')) {
            size_t close = MatchSqlParen(toks, k);
            if (close != std::string::npos && close < aTo) {
              count = "(" + JoinSqlTokens(toks, k + 1, close) + ")";
              k = close + 1;
            }
          }
          // A top followed by anything but a number or a matched group leaves count empty, so the
          // select is written unchanged and top goes out as an ordinary word.
          if (!count.empty()) {
            // Keep "select [distinct]" and drop "top n".
            aOut += JoinSqlTokens(toks, i, j);
            pendingLimit = count;
            i = SkipSqlBlank(toks, k);
            continue;
          }
        }
      }
      std::string lower = LowerCase(t.text);
      size_t open = SkipSqlBlank(toks, i + 1);
      // call is true only when the next non-blank token within the range is "(", so a column named
      // left or convert is left alone.
      bool call = open < aTo && IsSqlSymbol(toks[open], '(');
      // A table function call is replaced by its select in parentheses, so it can stand where a
      // table stands.
      if (call && IsSqliteTableFunction(lower)) {
        size_t close = MatchSqlParen(toks, open);
        if (close == std::string::npos || close > aTo) {
          err = "Incorrect syntax near '" + Str(t.text) + "'.";
          return false;
        }
        std::vector<TField> args;
        size_t p = open + 1;
        // The literal list must reach exactly the closing parenthesis; any expression or extra
        // token fails the whole rewrite.
        if (!ParseSqlLiteralList(toks, p, args, true) || SkipSqlBlank(toks, p) != close) {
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
        size_t u = SkipSqlBlank(toks, open + 1);
        if (u < aTo && toks[u].kind == Kind::Word) {
          // The name and "(" are copied as they are and the unit word is lower-cased and quoted:
          // datediff(HH, a, b) passes the quoted text hh, then the rest of the call is written on
          // later passes.
          aOut += JoinSqlTokens(toks, i, u) + SqlQuoted(LowerCase(toks[u].text));
          i = u + 1;
          continue;
        }
      }
      // convert(varchar[(n)], value[, style]): the type is a keyword in T-SQL.
      if (call && lower == "convert") {
        size_t u = SkipSqlBlank(toks, open + 1);
        if (u < aTo && toks[u].kind == Kind::Word) {
          size_t e = u + 1;
          std::string type = LowerCase(toks[u].text);
          size_t k = SkipSqlBlank(toks, e);
          if (k < aTo && IsSqlSymbol(toks[k], '(')) {
            size_t close = MatchSqlParen(toks, k);
            if (close != std::string::npos && close < aTo) {
              // A size group stays with the type, so convert(varchar(20), x) passes the one quoted
              // text varchar(20); e points past the group so it is not written twice.
              type += JoinSqlTokens(toks, k, close + 1);
              e = close + 1;
            }
          }
          aOut += JoinSqlTokens(toks, i, u) + SqlQuoted(type);
          i = e;
          continue;
        }
      }
      // cast(x as datetime): SQLite would read the text as a number; dates stay texts here.
      if (lower == "as" && !aOut.empty()) {
        size_t k = SkipSqlBlank(toks, i + 1);
        if (k < aTo &&
            (IsSqlWord(toks[k], "datetime") || IsSqlWord(toks[k], "smalldatetime") || IsSqlWord(toks[k], "date"))) {
          size_t after = SkipSqlBlank(toks, k + 1);
          // Only a date type that is the last non-blank token of this level is replaced: cast(x as
          // datetime) becomes cast(x as text), while an alias as in "as date from" is kept.
          if (after >= aTo) {  // the end of the cast's parentheses
            aOut += Str(t.text) + JoinSqlTokens(toks, i + 1, k) + "text";
            i = k + 1;
            continue;
          }
        }
      }
      aOut += t.text;
      ++i;
    }
    // The limit goes after everything at this level, including any order by, which is where SQLite
    // expects it.
    if (!pendingLimit.empty()) aOut += " limit " + pendingLimit;
    return true;
  }
};

// ---- parsing a batch ----

struct TBatchParser {
  const Tokens& toks;
  std::string err;

  // End: a top-level statement, cut only by ";" or the end of input; Single: the body of an if or
  // else branch; Block: a statement inside begin ... end. Only End ignores else and end.
  enum class Stop { End, Single, Block };

  // Where a plain statement ends: a ";" at depth 0, or (inside an if or a block) an "else" or an
  // "end" that does not close a case expression.
  size_t PlainEnd(size_t aPos, Stop aStop) {
    // depth counts parentheses and cases counts open case expressions, so the "end" of a case, and
    // an else inside one, never stop the statement.
    int depth = 0;
    int cases = 0;
    for (size_t i = aPos; i < toks.size(); ++i) {
      const TSqlToken& t = toks[i];
      if (IsSqlSymbol(t, '('))
        ++depth;
      else if (IsSqlSymbol(t, ')'))
        --depth;
      else if (depth == 0 && IsSqlSymbol(t, ';'))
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
    // With no stop found the statement runs to the end of the batch.
    return toks.size();
  }

  bool Plain(size_t aFrom, size_t aTo, TSqlStatement& aOut) {
    aOut.kind = TSqlStatement::Kind::Plain;
    // T-SQL's short "tran" is not known to SQLite.
    std::string text;
    // begin/commit/rollback statements skip TRewriter and are copied token by token with only tran
    // widened; "begin tran" arrives here because Statement's begin branch passes it on.
    size_t first = SkipSqlBlank(toks, aFrom);
    bool txn = first < aTo && (IsSqlWord(toks[first], "begin") || IsSqlWord(toks[first], "commit") ||
                               IsSqlWord(toks[first], "rollback"));
    if (txn) {
      for (size_t i = aFrom; i < aTo; ++i)
        text += IsSqlWord(toks[i], "tran") ? std::string("transaction") : Str(toks[i].text);
      aOut.sql = Trim(text);
      return true;
    }
    TRewriter rw{toks, {}};
    if (!rw.Rewrite(aFrom, aTo, text)) {
      err = rw.err;
      return false;
    }
    // Trimming can leave an empty text; Batch drops plain statements whose sql is empty.
    aOut.sql = Trim(text);
    return true;
  }

  // One statement at aPos; advances aPos. False on a syntax error.
  bool Statement(size_t& aPos, Stop aStop, TSqlStatement& aOut) {
    // Callers skip blanks and semicolons and check that a token remains, so i indexes a real
    // token.
    size_t i = SkipSqlBlank(toks, aPos);
    const TSqlToken& t = toks[i];
    // An else or end where a statement should start has no if or begin to belong to.
    if (IsSqlWord(t, "else") || IsSqlWord(t, "end")) {
      err = "Incorrect syntax near '" + Str(t.text) + "'.";
      return false;
    }
    if (IsSqlWord(t, "if")) {
      size_t j = SkipSqlBlank(toks, i + 1);
      aOut.kind = TSqlStatement::Kind::If;
      if (j < toks.size() && IsSqlWord(toks[j], "not")) {
        aOut.negate = true;
        j = SkipSqlBlank(toks, j + 1);
      }
      if (j >= toks.size() || !IsSqlWord(toks[j], "exists")) {
        err = "Only \"if [not] exists(...)\" conditions are supported.";
        return false;
      }
      j = SkipSqlBlank(toks, j + 1);
      size_t close = j < toks.size() && IsSqlSymbol(toks[j], '(') ? MatchSqlParen(toks, j) : std::string::npos;
      if (close == std::string::npos) {
        err = "Incorrect syntax near 'exists'.";
        return false;
      }
      TRewriter rw{toks, {}};
      // The select inside exists(...) is rewritten into the node's sql.
      if (!rw.Rewrite(j + 1, close, aOut.sql)) {
        err = rw.err;
        return false;
      }
      size_t p = SkipSqlBlank(toks, close + 1);
      if (p >= toks.size()) {
        err = "Incorrect syntax: the if statement has no body.";
        return false;
      }
      aOut.thenPart.emplace_back();
      // The then branch is exactly one statement, which may be a begin ... end block; p moves past
      // it.
      if (!Statement(p, Stop::Single, aOut.thenPart.back())) return false;
      size_t q = SkipSqlBlank(toks, p);
      // One ";" is allowed between the then statement and else; without an else, aPos stays before
      // that ";", which the caller skips.
      if (q < toks.size() && IsSqlSymbol(toks[q], ';')) q = SkipSqlBlank(toks, q + 1);
      if (q < toks.size() && IsSqlWord(toks[q], "else")) {
        p = SkipSqlBlank(toks, q + 1);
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
    if (IsSqlWord(t, "begin")) {
      size_t j = SkipSqlBlank(toks, i + 1);
      // "begin tran" and "begin transaction" are not blocks; they fall through to the plain path
      // as transaction statements.
      bool txn = j < toks.size() && (IsSqlWord(toks[j], "tran") || IsSqlWord(toks[j], "transaction"));
      if (!txn) {
        aOut.kind = TSqlStatement::Kind::Block;
        size_t p = j;
        while (true) {
          p = SkipSqlBlank(toks, p);
          while (p < toks.size() && IsSqlSymbol(toks[p], ';')) p = SkipSqlBlank(toks, p + 1);
          if (p >= toks.size()) {
            err = "Incorrect syntax: \"begin\" without \"end\".";
            return false;
          }
          if (IsSqlWord(toks[p], "end")) {
            // aPos moves past end, so an enclosing if sees whatever follows the block.
            aPos = p + 1;
            return true;
          }
          aOut.thenPart.emplace_back();
          if (!Statement(p, Stop::Block, aOut.thenPart.back())) return false;
        }
      }
    }
    if (IsSqlWord(t, "exec") || IsSqlWord(t, "execute")) {
      aOut.kind = TSqlStatement::Kind::Exec;
      size_t j = SkipSqlBlank(toks, i + 1);
      // j + 2 < size ensures a name token can follow "dbo.".
      if (j + 2 < toks.size() && IsSqlWord(toks[j], "dbo") && IsSqlSymbol(toks[j + 1], '.')) j += 2;
      if (j >= toks.size() || (toks[j].kind != Kind::Word && toks[j].kind != Kind::Ident)) {
        err = "Incorrect syntax near 'exec'.";
        return false;
      }
      // A quoted identifier is taken by its value and a word by its text; both are lower-cased.
      aOut.proc = LowerCase(toks[j].kind == Kind::Ident ? SqlTokenValue(toks[j]) : Str(toks[j].text));
      size_t p = j + 1;
      size_t q = SkipSqlBlank(toks, p);
      // Arguments are present unless the next token ends the statement or starts another (else,
      // end, exec, if), so "exec p if exists(...) ..." is two statements.
      bool hasArgs = q < toks.size() && !IsSqlSymbol(toks[q], ';') &&
                     !(toks[q].kind == Kind::Word && (SameText(toks[q].text, "else") || SameText(toks[q].text, "end") ||
                                                      SameText(toks[q].text, "exec") || SameText(toks[q].text, "if")));
      // ParseSqlLiteralList moves p past the arguments; with none, p stays just after the name.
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
      p = SkipSqlBlank(toks, p);
      while (p < toks.size() && IsSqlSymbol(toks[p], ';')) p = SkipSqlBlank(toks, p + 1);
      if (p >= toks.size()) return true;
      TSqlStatement s;
      if (!Statement(p, Stop::End, s)) return false;
      if (!(s.kind == TSqlStatement::Kind::Plain && s.sql.empty())) aOut.push_back(std::move(s));
      size_t q = SkipSqlBlank(toks, p);
      // An if takes its own else, so an else left after a finished top-level statement has no if.
      if (q < toks.size() && IsSqlWord(toks[q], "else")) {
        err = "Incorrect syntax near 'else'.";
        return false;
      }
    }
  }
};

}  // namespace

// Appends to aOut; on failure the statements parsed before the error stay in aOut and aErro holds
// the message.
bool ParseSqliteBatch(std::string_view aSql, std::vector<TSqlStatement>& aOut, std::string& aErro) {
  Tokens toks = TokenizeSql(aSql);
  TBatchParser parser{toks, {}};
  if (!parser.Batch(aOut)) {
    aErro = parser.err;
    return false;
  }
  return true;
}

// Rewrites the whole text as one level, with no batch splitting or if/exec handling; aOut is
// cleared first and holds partial text on failure.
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
