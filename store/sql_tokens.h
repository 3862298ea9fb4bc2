// SQL text scanning: tokens of a T-SQL text and the literal values in it. Shared by the SQL Server
// dialect (national literals), the SQLite translation and the upgrade runner's tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/data_set.h"

namespace nv {

// A token points into the scanned text, which must outlive it.
struct TSqlToken {
  enum class Kind { Space, Comment, Word, Number, String, Ident, Symbol };
  Kind kind = Kind::Symbol;
  std::string_view text;  // as written
  bool national = false;  // String written N'..'
};

std::vector<TSqlToken> TokenizeSql(std::string_view aSql);
// String: the literal's content with its quotes undone; Ident: the name without its quotes.
std::string SqlTokenValue(const TSqlToken& aToken);

// Reads a literal value at aPos (spaces before it are skipped): a quoted text (N'..' too), a number
// with an optional sign, or null. Advances aPos past it. False for anything else.
bool ParseSqlLiteral(const std::vector<TSqlToken>& aTokens, size_t& aPos, TField& aValue);
// A comma list of literals up to (not including) a closing ")" or the end. False for anything else.
bool ParseSqlLiteralList(const std::vector<TSqlToken>& aTokens, size_t& aPos, std::vector<TField>& aValues,
                         bool aUntilParen);

// Token tests and walks the parsers share.
bool IsSqlWord(const TSqlToken& aTok, std::string_view aWord);  // a word, letter case ignored
bool IsSqlSymbol(const TSqlToken& aTok, char aChar);
bool IsSqlBlank(const TSqlToken& aTok);  // space or comment
size_t SkipSqlBlank(const std::vector<TSqlToken>& aToks, size_t aPos);
// From an opening "(" at aPos, the position of its matching ")"; npos when unbalanced.
size_t MatchSqlParen(const std::vector<TSqlToken>& aToks, size_t aPos);
// The text of the tokens [aFrom, aTo).
std::string JoinSqlTokens(const std::vector<TSqlToken>& aToks, size_t aFrom, size_t aTo);

}  // namespace nv
