// Helpers that build SQL text. Every text value of a statement goes through SqlQuoted; the other
// helpers format dates, money and comma lists the way every statement of the store expects them.
#pragma once

#include <string>
#include <string_view>

#include "foundation/date_time.h"

namespace nv {

// The text in single quotes with every single quote inside doubled. A plain literal, no N prefix.
std::string SqlQuoted(std::string_view aText);
// A comma list (items may be double-quoted) as quoted literals joined by ","; items are trimmed,
// empty ones dropped; an empty result is the quoted empty text.
std::string SqlQuotedList(std::string_view aCommaText);
// Tabs, line feeds and carriage returns become blanks (for one-line log entries).
std::string SqlOneLine(std::string_view aText);
// "null" when aNullAllow and the value lies less than one whole day from day 0; otherwise the
// quoted "yyyy-MM-dd hh:mm:ss".
std::string SqlDateTime(bool aNullAllow, TDateTime aValue);
// The quoted date "yyyy-MM-dd " followed by aTime (such as "00:00:00" or "23:59:59").
std::string SqlDateAndTime(std::string_view aTime, TDateTime aValue);
// The value rounded to 4 decimals, formatted with aPattern (such as "#0.00") and quoted.
std::string SqlMoney(std::string_view aPattern, double aValue);
// The size of a declared text type ("varchar(50)", "nvarchar(60)", "char(8)"; aWide for the
// n-types, which count UTF-16 units); false for "nvarchar(max)", a size of 0 or below and anything
// that is not a sized text.
bool TextColumnSize(std::string_view aDecl, size_t& aSize, bool& aWide);
// Writes the text to the log when aForce is set or the debug switch is on.
void DMLog(const std::string& aText, bool aForce = false);

}  // namespace nv
