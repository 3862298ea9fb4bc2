#include "store/sql_text.h"

#include <cmath>
#include <vector>

#include "foundation/nv_lib.h"
#include "foundation/text.h"

namespace nv {

std::string SqlQuoted(std::string_view aText) {
  std::string r;
  r.reserve(aText.size() + 2);
  r.push_back('\'');
  for (char c : aText) {
    r.push_back(c);
    if (c == '\'') r.push_back('\'');
  }
  r.push_back('\'');
  return r;
}

namespace {

// Splits a comma list; an item that starts with a double quote runs to the closing quote ("" inside
// stands for one quote), as a comma text does.
std::vector<std::string> SplitCommaText(std::string_view aText) {
  std::vector<std::string> items;
  size_t i = 0;
  const size_t n = aText.size();
  while (i <= n) {
    std::string item;
    // Leading blanks before an opening quote do not count.
    size_t j = i;
    while (j < n && (aText[j] == ' ' || aText[j] == '\t')) ++j;
    if (j < n && aText[j] == '"') {
      ++j;
      while (j < n) {
        if (aText[j] == '"') {
          if (j + 1 < n && aText[j + 1] == '"') {
            item.push_back('"');
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        item.push_back(aText[j++]);
      }
      // Anything after the closing quote up to the comma belongs to the item as well.
      while (j < n && aText[j] != ',') item.push_back(aText[j++]);
    } else {
      j = i;
      while (j < n && aText[j] != ',') item.push_back(aText[j++]);
    }
    items.push_back(item);
    if (j >= n) break;
    i = j + 1;
    if (i == n) {
      items.emplace_back();
      break;
    }
  }
  return items;
}

}  // namespace

std::string SqlQuotedList(std::string_view aCommaText) {
  std::string r;
  for (const std::string& raw : SplitCommaText(aCommaText)) {
    std::string item = Trim(raw);
    if (item.empty()) continue;
    if (!r.empty()) r += ",";
    r += SqlQuoted(item);
  }
  if (r.empty()) r = SqlQuoted("");
  return r;
}

std::string SqlOneLine(std::string_view aText) {
  std::string r(aText);
  for (char& c : r) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return r;
}

std::string SqlDateTime(bool aNullAllow, TDateTime aValue) {
  if (aNullAllow && std::fabs(aValue) < 1.0) return "null";
  return SqlQuoted(FormatDateTime("yyyy-MM-dd hh:mm:ss", aValue));
}

std::string SqlDateAndTime(std::string_view aTime, TDateTime aValue) {
  return SqlQuoted(FormatDateTime("yyyy-MM-dd ", aValue) + std::string(aTime));
}

std::string SqlMoney(std::string_view aPattern, double aValue) {
  return SqlQuoted(FormatFloat(aPattern, RoundTo(aValue, 4)));
}

bool TextColumnSize(std::string_view aDecl, size_t& aSize, bool& aWide) {
  const std::string t = LowerCase(Trim(aDecl));
  const size_t open = t.find('(');
  if (open == std::string::npos || t.find("char") == std::string::npos) return false;
  const int64_t n = StrToInt64Def(Trim(t.substr(open + 1, t.find(')', open) - open - 1)), 0);
  if (n <= 0) return false;
  aSize = static_cast<size_t>(n);
  aWide = t[0] == 'n';
  return true;
}

void DMLog(const std::string& aText, bool aForce) {
  // TnvLib::Log applies the debug switch itself and never raises.
  TnvLib::Log(aText, aForce);
}

}  // namespace nv
