// Text helpers. Every std::string holds UTF-8. Where the program counts characters it counts
// UTF-16 code units, as the Windows program did.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nv {

// Removes leading/trailing characters up to and including the blank (control characters and ' ').
std::string Trim(std::string_view aText);
std::string TrimLeft(std::string_view aText);
std::string TrimRight(std::string_view aText);

// ASCII case mapping; other characters are kept.
std::string LowerCase(std::string_view aText);
std::string UpperCase(std::string_view aText);
bool SameText(std::string_view aA, std::string_view aB);
bool ContainsText(std::string_view aText, std::string_view aSub);   // case-insensitive
bool StartsText(std::string_view aPrefix, std::string_view aText);  // case-insensitive
bool EndsText(std::string_view aSuffix, std::string_view aText);    // case-insensitive
bool StartsWith(std::string_view aText, std::string_view aPrefix);
bool EndsWith(std::string_view aText, std::string_view aSuffix);

std::string ReplaceAll(std::string aText, std::string_view aFrom, std::string_view aTo);
std::vector<std::string> SplitString(std::string_view aText, std::string_view aSep);

// Decimal conversions. StrToIntDef accepts optional blanks, an optional sign and digits only,
// within the 32-bit range; anything else ("0.8", "", "12a") gives the default.
std::string IntToStr(int64_t aValue);
bool TryStrToInt(std::string_view aText, int& aOut);
bool TryStrToInt64(std::string_view aText, int64_t& aOut);
int StrToIntDef(std::string_view aText, int aDefault);
int64_t StrToInt64Def(std::string_view aText, int64_t aDefault);
// Reals with '.' as the decimal separator (an exponent is allowed); no thousands separators.
bool TryStrToFloat(std::string_view aText, double& aOut);
double StrToFloatDef(std::string_view aText, double aDefault);
// General format with at most 15 significant digits and '.', no exponent for ordinary values.
std::string FloatToStr(double aValue);
// Pattern with '0' (digit always), '#' (digit when significant), '.', ',' (grouping), e.g.
// "#0.00", "###0.##", "0.0000". Rounds half away from zero.
std::string FormatFloat(std::string_view aPattern, double aValue);
// Rounds to aDecimals places, half away from zero.
double RoundTo(double aValue, int aDecimals);

// UTF-16 code unit counting and cutting on UTF-8 text.
size_t Utf16Length(std::string_view aUtf8);
// aCount UTF-16 units starting at unit aStart (0-based); a cut surrogate pair is dropped.
std::string Utf16Copy(std::string_view aUtf8, size_t aStart, size_t aCount);
std::u16string Utf8ToUtf16(std::string_view aUtf8);
std::string Utf16ToUtf8(std::u16string_view aUtf16);
// Replaces invalid UTF-8 sequences with U+FFFD.
std::string FixUtf8(std::string_view aText);
bool IsValidUtf8(std::string_view aText);

// Control characters of text from outside (C0, DEL, and the C1 range U+0080..U+009F): tabs and line
// breaks become blanks, the others are removed. Text without any comes back unchanged.
std::string StripControls(std::string aText);
// The same characters written visibly, so that the text stays on one line and carries no terminal
// sequences: "\n", "\r", "\x1B", "\u0085"; the line and paragraph separators U+2028/U+2029
// as "\u2028"/"\u2029". Tabs stay.
std::string EscapeControls(std::string aText);

// Code-page conversions through iconv ("GBK" is the ANSI code page of the shops' Windows).
// Characters the target cannot hold become '?'. False only when iconv itself is unusable.
bool ConvertEncoding(std::string_view aText, const char* aFrom, const char* aTo, std::string& aOut);
std::string Utf8ToAnsi(std::string_view aUtf8);  // UTF-8 -> GBK bytes
// The longest start of aUtf8 (whole characters) that a text column of aSize holds on SQL Server:
// nvarchar/nchar (aWide) count UTF-16 units, varchar/char count bytes in the GBK code page, where a
// character it cannot hold takes one byte (it is stored as "?").
std::string CutToColumnSize(std::string_view aUtf8, size_t aSize, bool aWide);
std::string AnsiToUtf8(std::string_view aAnsi);  // GBK bytes -> UTF-8

// Lowercase and uppercase hexadecimal of bytes; and the reverse (false on odd length or a bad digit).
std::string BytesToHex(std::string_view aBytes, bool aUpper = false);
bool HexToBytes(std::string_view aHex, std::string& aOut);

}  // namespace nv
