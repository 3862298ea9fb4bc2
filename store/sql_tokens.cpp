/*
 * Splits SQL text into tokens that are views into that text and turns literal tokens into TField
 * values. Each scan step takes at least one character and tokens are contiguous, so JoinSqlTokens
 * over all tokens gives back the input exactly. Parsers walk the token vector by index:
 * SkipSqlBlank steps over spaces and comments, IsSqlWord and IsSqlSymbol test the token found,
 * ParseSqlLiteral reads one value and ParseSqlLiteralList repeats it across commas. The scanned
 * text must stay alive as long as its tokens.
 */
#include "store/sql_tokens.h"

#include <cctype>

#include "foundation/text.h"

namespace nv {

namespace {

using Tokens = std::vector<TSqlToken>;
using Kind = TSqlToken::Kind;

// Bytes from 0x80 up count as letters, so a UTF-8 name stays one word; "@" and "#" may start a
// word, so "@p1" and "#tmp" are single tokens.
bool IsWordStart(unsigned char c) {
  return std::isalpha(c) || c == '_' || c == '@' || c == '#' || c >= 0x80;
}
bool IsWordChar(unsigned char c) {
  return IsWordStart(c) || std::isdigit(c) || c == '$';
}

}  // namespace

bool IsSqlWord(const TSqlToken& aTok, std::string_view aWord) {
  return aTok.kind == TSqlToken::Kind::Word && SameText(aTok.text, aWord);
}
bool IsSqlSymbol(const TSqlToken& aTok, char aChar) {
  return aTok.kind == TSqlToken::Kind::Symbol && aTok.text.size() == 1 && aTok.text[0] == aChar;
}
bool IsSqlBlank(const TSqlToken& aTok) {
  return aTok.kind == TSqlToken::Kind::Space || aTok.kind == TSqlToken::Kind::Comment;
}

size_t SkipSqlBlank(const std::vector<TSqlToken>& aToks, size_t aPos) {
  while (aPos < aToks.size() && IsSqlBlank(aToks[aPos])) ++aPos;
  return aPos;
}

// From an opening "(" at aPos, the position of its matching ")"; npos when unbalanced.
size_t MatchSqlParen(const std::vector<TSqlToken>& aToks, size_t aPos) {
  // aPos must be on the "(": depth counts up from 0 there, and the first ")" that brings it back
  // to 0 is the match, so in "(a(b))" the last ")" is returned.
  int depth = 0;
  for (size_t i = aPos; i < aToks.size(); ++i) {
    if (IsSqlSymbol(aToks[i], '(')) ++depth;
    if (IsSqlSymbol(aToks[i], ')')) {
      if (--depth == 0) return i;
    }
  }
  return std::string::npos;
}

std::string JoinSqlTokens(const std::vector<TSqlToken>& aToks, size_t aFrom, size_t aTo) {
  std::string r;
  // aTo past the end is clamped to the vector size; aFrom at or after aTo gives an empty text.
  for (size_t i = aFrom; i < aTo && i < aToks.size(); ++i) r += aToks[i].text;
  return r;
}

std::vector<TSqlToken> TokenizeSql(std::string_view aSql) {
  Tokens out;
  const size_t n = aSql.size();
  size_t i = 0;
  // Reading past the end gives 0, which matches none of the tested characters, so lookaheads such
  // as at(i + 1) need no bounds check.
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
      // An unterminated block comment runs to the end of the text.
      size_t e = aSql.find("*/", i + 2);
      i = e == std::string_view::npos ? n : e + 2;
      t.kind = Kind::Comment;
    } else if (c == '\'' || ((c == 'N' || c == 'n') && at(i + 1) == '\'' &&
                             (i == 0 || !IsWordChar(static_cast<unsigned char>(aSql[i - 1]))))) {
      // Reached for a quote, or for N or n right before a quote that does not follow a word
      // character; in "1N'x'" the N follows a digit, so it becomes a word. A doubled quote is
      // skipped as content, and an unterminated literal runs to the end.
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
      // Quoted names have no escape for their closing character; an unclosed one runs to the end
      // of the text.
      char close = c == '[' ? ']' : static_cast<char>(c);
      t.kind = Kind::Ident;
      ++i;
      while (i < n && aSql[i] != close) ++i;
      if (i < n) ++i;
    } else if (std::isdigit(c) || (c == '.' && std::isdigit(at(i + 1)))) {
      t.kind = Kind::Number;
      while (i < n && (std::isdigit(at(i)) || at(i) == '.')) ++i;
      // The exponent is taken only when a digit follows, optionally after a sign: "1e5" is one
      // number, while "1e" gives the number "1" and the word "e". Several dots stay in one token,
      // as in "1.2.3".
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
    // A view into aSql, not a copy.
    t.text = aSql.substr(start, i - start);
    out.push_back(t);
  }
  return out;
}

std::string SqlTokenValue(const TSqlToken& aToken) {
  std::string_view t = aToken.text;
  if (aToken.kind == Kind::String) {
    t.remove_prefix(aToken.national ? 2 : 1);
    // The check allows for an unterminated literal with no closing quote; N'it''s' gives it's.
    if (!t.empty() && t.back() == '\'') t.remove_suffix(1);
    return ReplaceAll(std::string(t), "''", "'");
  }
  // Both ends are cut whatever they hold, so an unclosed "[abc" loses its last character.
  if (aToken.kind == Kind::Ident && t.size() >= 2) return std::string(t.substr(1, t.size() - 2));
  return std::string(t);
}

bool ParseSqlLiteral(const std::vector<TSqlToken>& aTokens, size_t& aPos, TField& aValue) {
  size_t i = SkipSqlBlank(aTokens, aPos);
  // On any false result aPos is left unchanged.
  if (i >= aTokens.size()) return false;
  const TSqlToken& t = aTokens[i];
  if (t.kind == Kind::String) {
    aValue = TField(SqlTokenValue(t));
    aPos = i + 1;
    return true;
  }
  if (IsSqlWord(t, "null")) {
    aValue = TField();
    aPos = i + 1;
    return true;
  }
  bool negative = false;
  if (IsSqlSymbol(t, '-') || IsSqlSymbol(t, '+')) {
    negative = t.text == "-";
    // Blanks may stand between the sign and the number, so "- 5" reads as -5.
    i = SkipSqlBlank(aTokens, i + 1);
    if (i >= aTokens.size()) return false;
  }
  const TSqlToken& num = aTokens[i];
  if (num.kind != Kind::Number) return false;
  // A number must stand alone: "1a" or "1.2.3" are not literals.
  if (i + 1 < aTokens.size() && aTokens[i + 1].kind == Kind::Word) return false;
  int64_t iv = 0;
  double dv = 0;
  // Only a text with no ".", "e" or "E" is tried as an integer; "1e5" becomes the float 100000.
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

// With aUntilParen, aPos ends on the ")" itself, not past it, and "()" gives an empty list. On
// failure aValues may already hold the literals read so far, and aPos is unchanged.
bool ParseSqlLiteralList(const std::vector<TSqlToken>& aTokens, size_t& aPos, std::vector<TField>& aValues,
                         bool aUntilParen) {
  size_t p = SkipSqlBlank(aTokens, aPos);
  if (aUntilParen && p < aTokens.size() && IsSqlSymbol(aTokens[p], ')')) {
    aPos = p;
    return true;
  }
  while (true) {
    TField v;
    if (!ParseSqlLiteral(aTokens, p, v)) return false;
    aValues.push_back(std::move(v));
    size_t q = SkipSqlBlank(aTokens, p);
    if (q < aTokens.size() && IsSqlSymbol(aTokens[q], ',')) {
      p = q + 1;
      continue;
    }
    if (aUntilParen) {
      if (q >= aTokens.size() || !IsSqlSymbol(aTokens[q], ')')) return false;
      aPos = q;
      return true;
    }
    // Outside parentheses the list ends where a statement may end.
    if (q < aTokens.size() && !IsSqlSymbol(aTokens[q], ';') && aTokens[q].kind != Kind::Word) return false;
    // Here aPos is just past the last literal; the check above lets the list end at the end of the
    // tokens, at ";" or at a word such as a following keyword. Trailing blanks stay ahead of aPos.
    aPos = p;
    return true;
  }
}

}  // namespace nv
