/*
 * Text helpers over UTF-8 std::string: ASCII-only trimming and case folding, strict decimal
 * parsing and pattern formatting of numbers, UTF-8/UTF-16 conversion and unit counting through the
 * utf8 library, control-character stripping and escaping, and code-page conversion through iconv.
 * Every case-insensitive comparison goes through Lower, so only A–Z fold and other bytes compare
 * as they are. The integer parsers all rest on TryStrToInt64, which the int and default-returning
 * variants wrap. Code-page work funnels into ConvertEncoding, which Utf8ToAnsi, AnsiToUtf8 and the
 * byte-counting branch of CutToColumnSize call, while UTF-16 work goes through Utf8ToUtf16, which
 * first repairs the input with FixUtf8.
 */
#include "foundation/text.h"

#include <errno.h>
#include <iconv.h>
#include <utf8.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace nv {

namespace {
// Every byte from 0 to 32 counts as blank, so trimming removes tabs and line breaks too, but never
// a byte of a multibyte UTF-8 character, since all of those are 0x80 or above.
inline bool IsBlank(unsigned char c) {
  return c <= ' ';
}
// Only 'A'..'Z' are shifted by 32; bytes of 0x80 and above fall outside both ranges whether char
// is signed or not, and pass unchanged.
inline char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
inline char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
}  // namespace

// b moves forward and e moves back until they meet, so empty or all-blank text gives an empty
// string.
std::string Trim(std::string_view aText) {
  size_t b = 0, e = aText.size();
  while (b < e && IsBlank(static_cast<unsigned char>(aText[b]))) ++b;
  while (e > b && IsBlank(static_cast<unsigned char>(aText[e - 1]))) --e;
  return std::string(aText.substr(b, e - b));
}

std::string TrimLeft(std::string_view aText) {
  size_t b = 0;
  while (b < aText.size() && IsBlank(static_cast<unsigned char>(aText[b]))) ++b;
  return std::string(aText.substr(b));
}

std::string TrimRight(std::string_view aText) {
  size_t e = aText.size();
  while (e > 0 && IsBlank(static_cast<unsigned char>(aText[e - 1]))) --e;
  return std::string(aText.substr(0, e));
}

std::string LowerCase(std::string_view aText) {
  std::string s(aText);
  for (char& c : s) c = Lower(c);
  return s;
}

std::string UpperCase(std::string_view aText) {
  std::string s(aText);
  for (char& c : s) c = Upper(c);
  return s;
}

// Lengths are compared in bytes first, so texts of different byte length never match.
bool SameText(std::string_view aA, std::string_view aB) {
  if (aA.size() != aB.size()) return false;
  for (size_t i = 0; i < aA.size(); ++i)
    if (Lower(aA[i]) != Lower(aB[i])) return false;
  return true;
}

// Builds two lowered copies on every call; an empty aSub is always found.
bool ContainsText(std::string_view aText, std::string_view aSub) {
  return LowerCase(aText).find(LowerCase(aSub)) != std::string::npos;
}

// The prefix comes first here, unlike StartsWith, which takes the text first and compares
// case-sensitively.
bool StartsText(std::string_view aPrefix, std::string_view aText) {
  return aText.size() >= aPrefix.size() && SameText(aText.substr(0, aPrefix.size()), aPrefix);
}

bool EndsText(std::string_view aSuffix, std::string_view aText) {
  return aText.size() >= aSuffix.size() && SameText(aText.substr(aText.size() - aSuffix.size()), aSuffix);
}

bool StartsWith(std::string_view aText, std::string_view aPrefix) {
  return aText.size() >= aPrefix.size() && aText.compare(0, aPrefix.size(), aPrefix) == 0;
}

bool EndsWith(std::string_view aText, std::string_view aSuffix) {
  return aText.size() >= aSuffix.size() && aText.compare(aText.size() - aSuffix.size(), aSuffix.size(), aSuffix) == 0;
}

// pos steps past the inserted aTo, so a replacement that contains aFrom is not replaced again:
// "aa" with "a" -> "aa" gives "aaaa". The empty-aFrom return keeps the loop from finding a match
// at every position.
std::string ReplaceAll(std::string aText, std::string_view aFrom, std::string_view aTo) {
  if (aFrom.empty()) return aText;
  size_t pos = 0;
  while ((pos = aText.find(aFrom, pos)) != std::string::npos) {
    aText.replace(pos, aFrom.size(), aTo);
    pos += aTo.size();
  }
  return aText;
}

// N separators give N+1 parts, empty ones included: "a,,b" gives "a", "", "b", and "" gives one
// empty part.
std::vector<std::string> SplitString(std::string_view aText, std::string_view aSep) {
  std::vector<std::string> parts;
  if (aSep.empty()) {
    parts.emplace_back(aText);
    return parts;
  }
  size_t start = 0;
  while (true) {
    size_t pos = aText.find(aSep, start);
    if (pos == std::string_view::npos) {
      parts.emplace_back(aText.substr(start));
      break;
    }
    parts.emplace_back(aText.substr(start, pos - start));
    start = pos + aSep.size();
  }
  return parts;
}

std::string IntToStr(int64_t aValue) {
  return std::to_string(aValue);
}

// Only ' ' is skipped before the sign, not tabs, and any character after the digits (a trailing
// blank too) makes the parse fail.
bool TryStrToInt64(std::string_view aText, int64_t& aOut) {
  size_t i = 0;
  while (i < aText.size() && aText[i] == ' ') ++i;
  bool neg = false;
  if (i < aText.size() && (aText[i] == '+' || aText[i] == '-')) {
    neg = aText[i] == '-';
    ++i;
  }
  // A text that ends after the blanks or the sign ("", "-", "  ") has no digits and fails.
  if (i >= aText.size()) return false;
  uint64_t v = 0;
  for (; i < aText.size(); ++i) {
    char c = aText[i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    // The limit is INT64_MAX, one higher for a negative number, so "-9223372036854775808" parses.
    if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (neg ? 1u : 0u)) return false;
  }
  // 0 - v is unsigned arithmetic, so v = 2^63 turns into INT64_MIN without a signed overflow.
  aOut = neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return true;
}

bool TryStrToInt(std::string_view aText, int& aOut) {
  int64_t v;
  if (!TryStrToInt64(aText, v)) return false;
  // "3000000000" parses as int64 but is outside int, so TryStrToInt fails and StrToIntDef returns
  // its default.
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
  aOut = static_cast<int>(v);
  return true;
}

int StrToIntDef(std::string_view aText, int aDefault) {
  int v;
  return TryStrToInt(aText, v) ? v : aDefault;
}

int64_t StrToInt64Def(std::string_view aText, int64_t aDefault) {
  int64_t v;
  return TryStrToInt64(aText, v) ? v : aDefault;
}

bool TryStrToFloat(std::string_view aText, double& aOut) {
  // Unlike the integer parser, blanks around the number are accepted here because of this Trim.
  std::string s = Trim(aText);
  if (s.empty()) return false;
  // Only digits, sign, '.', exponent: reject hex, inf, nan and locale forms.
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
  }
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(s.c_str(), &end);
  // The character filter lets "1.2.3" through, but strtod stops at the second '.', so end misses
  // the string's end and the parse fails; "1e400" fails through ERANGE.
  if (end != s.c_str() + s.size() || errno == ERANGE || !std::isfinite(v)) return false;
  aOut = v;
  return true;
}

double StrToFloatDef(std::string_view aText, double aDefault) {
  double v;
  return TryStrToFloat(aText, v) ? v : aDefault;
}

// Example: 0.00001 prints as "1e-05" with %.15g, so it is printed again as "0.000010000000000" and
// trimmed to "0.00001"; 1e15 and above, or below 1e-5, keep the exponent.
std::string FloatToStr(double aValue) {
  if (!std::isfinite(aValue)) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", aValue);
  std::string s = buf;
  // Write ordinary magnitudes without an exponent.
  if (s.find('e') != std::string::npos && std::fabs(aValue) >= 1e-5 && std::fabs(aValue) < 1e15) {
    std::snprintf(buf, sizeof buf, "%.15f", aValue);
    s = buf;
    if (s.find('.') != std::string::npos) {
      while (!s.empty() && s.back() == '0') s.pop_back();
      if (!s.empty() && s.back() == '.') s.pop_back();
    }
  }
  // Negative zero prints as "-0", which this turns into "0".
  if (s == "-0") s = "0";
  return s;
}

// The nudge is an absolute 1e-9 on the scaled value: 2.675 at 2 places scales to
// 267.49999999999997, the nudge lifts it to 267.5, std::round gives 268 and the result is 2.68.
double RoundTo(double aValue, int aDecimals) {
  double f = std::pow(10.0, aDecimals);
  // Nudge by a relative epsilon so 2.675 (stored as 2.67499999...) rounds the way people expect.
  double scaled = aValue * f;
  double r = std::round(scaled + (scaled >= 0 ? 1e-9 : -1e-9));
  return r / f;
}

// Example "#,##0.0#" with 1234.5: minInt 1, grouping on, maxFrac 2, minFrac 1; "1234.50" loses one
// trailing zero to "1234.5" and is grouped to "1,234.5".
std::string FormatFloat(std::string_view aPattern, double aValue) {
  size_t dot = aPattern.find('.');
  std::string_view intPart = aPattern.substr(0, dot);
  std::string_view fracPart = dot == std::string_view::npos ? std::string_view() : aPattern.substr(dot + 1);
  int minInt = 0;
  bool group = false;
  for (char c : intPart) {
    if (c == '0') ++minInt;
    if (c == ',') group = true;
  }
  int maxFrac = 0, minFrac = 0;
  for (char c : fracPart) {
    if (c == '0') {
      ++maxFrac;
      // A '0' sets minFrac to the count so far, so in "0.#0" both places become required.
      minFrac = maxFrac;
    } else if (c == '#') {
      ++maxFrac;
    }
  }
  if (!std::isfinite(aValue)) aValue = 0;
  double r = RoundTo(aValue, maxFrac);
  bool neg = r < 0;
  char buf[128];
  // The absolute value is printed and the sign added at the end, so padding and grouping see only
  // digits.
  std::snprintf(buf, sizeof buf, "%.*f", maxFrac, std::fabs(r));
  std::string s = buf;
  std::string ip = s.substr(0, s.find('.'));
  std::string fp = maxFrac > 0 ? s.substr(s.find('.') + 1) : std::string();
  while (static_cast<int>(fp.size()) > minFrac && !fp.empty() && fp.back() == '0') fp.pop_back();
  // With no '0' before the point a zero integer part is dropped: "#.##" with 0.5 gives ".5".
  if (ip == "0" && minInt == 0) ip.clear();
  while (static_cast<int>(ip.size()) < minInt) ip.insert(ip.begin(), '0');
  if (group && ip.size() > 3) {
    std::string g;
    int cnt = 0;
    for (auto it = ip.rbegin(); it != ip.rend(); ++it) {
      if (cnt && cnt % 3 == 0) g.insert(g.begin(), ',');
      g.insert(g.begin(), *it);
      ++cnt;
    }
    ip = g;
  }
  std::string out = ip;
  if (!fp.empty()) out += "." + fp;
  // Zero with "#.##" leaves both parts empty, and the result is "0".
  if (out.empty()) out = "0";
  bool allZero = out.find_first_not_of("0.,") == std::string::npos;
  // No '-' is put before a result whose digits are all zero.
  if (neg && !allZero) out.insert(out.begin(), '-');
  return out;
}

bool IsValidUtf8(std::string_view aText) {
  return utf8::is_valid(aText.begin(), aText.end());
}

std::string FixUtf8(std::string_view aText) {
  // Valid text is copied without going through replace_invalid.
  if (IsValidUtf8(aText)) return std::string(aText);
  std::string out;
  utf8::replace_invalid(aText.begin(), aText.end(), std::back_inserter(out));
  return out;
}

namespace {

// Length in bytes of the control character at aText[i] (see StripControls), 0 when there is none.
size_t ControlAt(std::string_view aText, size_t i) {
  // C0 and DEL take one byte; the C1 range U+0080..U+009F is C2 80..C2 9F in UTF-8, two bytes. A
  // 0xC2 at the last byte gives 0.
  const unsigned char c = static_cast<unsigned char>(aText[i]);
  if (c < 0x20 || c == 0x7F) return 1;
  if (c == 0xC2 && i + 1 < aText.size()) {
    const unsigned char d = static_cast<unsigned char>(aText[i + 1]);
    if (d >= 0x80 && d <= 0x9F) return 2;
  }
  return 0;
}

// U+2028 and U+2029 (E2 80 A8/A9): line breaks to many viewers.
bool SeparatorAt(std::string_view aText, size_t i) {
  // i + 2 < size makes sure all three bytes exist before they are read.
  return static_cast<unsigned char>(aText[i]) == 0xE2 && i + 2 < aText.size() &&
         static_cast<unsigned char>(aText[i + 1]) == 0x80 &&
         (static_cast<unsigned char>(aText[i + 2]) == 0xA8 || static_cast<unsigned char>(aText[i + 2]) == 0xA9);
}

bool HasControls(std::string_view aText, bool aSeparators) {
  for (size_t i = 0; i < aText.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(aText[i]);
    // The 0xC2 test keeps ControlAt from being called for ordinary bytes; separators count only
    // when aSeparators is set, which EscapeControls does and StripControls does not.
    if (c < 0x20 || c == 0x7F || (c == 0xC2 && ControlAt(aText, i)) || (aSeparators && SeparatorAt(aText, i)))
      return true;
  }
  return false;
}

}  // namespace

std::string StripControls(std::string aText) {
  if (!HasControls(aText, false)) return aText;
  std::string out;
  out.reserve(aText.size());
  for (size_t i = 0; i < aText.size();) {
    const size_t n = ControlAt(aText, i);
    if (n == 0) {
      out += aText[i++];
      continue;
    }
    const char c = aText[i];
    // Each tab, CR or LF becomes one blank, so "a\r\nb" becomes "a  b"; other controls are
    // dropped.
    if (c == '\t' || c == '\n' || c == '\r') out += ' ';
    i += n;
  }
  return out;
}

std::string EscapeControls(std::string aText) {
  if (!HasControls(aText, true)) return aText;
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(aText.size() + 16);
  for (size_t i = 0; i < aText.size();) {
    const unsigned char c = static_cast<unsigned char>(aText[i]);
    // Separators are checked first because their lead byte 0xE2 is no control byte.
    if (SeparatorAt(aText, i)) {
      out += static_cast<unsigned char>(aText[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 3;
      continue;
    }
    // HasControls counts a tab, but n is forced to 0 here, so tabs are copied unchanged.
    const size_t n = c == '\t' ? 0 : ControlAt(aText, i);
    if (n == 0) {
      out += aText[i++];
    } else if (c == '\n') {
      out += "\\n";
      ++i;
    } else if (c == '\r') {
      out += "\\r";
      ++i;
    } else if (n == 1) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
      ++i;
    } else {
      const unsigned char d = static_cast<unsigned char>(aText[i + 1]);
      out += "\\u00";
      out += kHex[d >> 4];
      out += kHex[d & 15];
      i += 2;
    }
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view aUtf8) {
  // The conversion is given only valid UTF-8, since invalid sequences were replaced first.
  std::string fixed = FixUtf8(aUtf8);
  std::u16string out;
  utf8::utf8to16(fixed.begin(), fixed.end(), std::back_inserter(out));
  return out;
}

std::string Utf16ToUtf8(std::u16string_view aUtf16) {
  std::string out;
  try {
    utf8::utf16to8(aUtf16.begin(), aUtf16.end(), std::back_inserter(out));
  } catch (const utf8::exception&) {
    // Lone surrogates: convert unit by unit, replacing the bad ones.
    out.clear();
    for (size_t i = 0; i < aUtf16.size(); ++i) {
      char16_t c = aUtf16[i];
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < aUtf16.size() && aUtf16[i + 1] >= 0xDC00 && aUtf16[i + 1] <= 0xDFFF) {
        // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        uint32_t cp = 0x10000 + ((c - 0xD800) << 10) + (aUtf16[i + 1] - 0xDC00);
        utf8::append(cp, std::back_inserter(out));
        ++i;
      } else if (c >= 0xD800 && c <= 0xDFFF) {
        // A surrogate without its partner becomes U+FFFD.
        utf8::append(0xFFFD, std::back_inserter(out));
      } else {
        utf8::append(c, std::back_inserter(out));
      }
    }
  }
  return out;
}

// Counts every byte that is not a continuation byte; a four-byte lead counts 2 because the
// character needs a surrogate pair: "a中😀" counts 1 + 1 + 2 = 4.
size_t Utf16Length(std::string_view aUtf8) {
  size_t n = 0;
  for (size_t i = 0; i < aUtf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(aUtf8[i]);
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    n += (c >= 0xF0) ? 2 : 1;
  }
  return n;
}

std::string Utf16Copy(std::string_view aUtf8, size_t aStart, size_t aCount) {
  std::u16string u = Utf8ToUtf16(aUtf8);
  if (aStart >= u.size()) return std::string();
  size_t end = std::min(u.size(), aStart + aCount);
  // Do not split a surrogate pair.
  if (end < u.size() && end > aStart && u[end - 1] >= 0xD800 && u[end - 1] <= 0xDBFF) --end;
  size_t start = aStart;
  // A start on the second half of a pair skips to the next unit: start 2, count 2 in "a😀b" gives
  // "b".
  if (start < end && u[start] >= 0xDC00 && u[start] <= 0xDFFF) ++start;
  return Utf16ToUtf8(std::u16string_view(u).substr(start, end - start));
}

bool ConvertEncoding(std::string_view aText, const char* aFrom, const char* aTo, std::string& aOut) {
  aOut.clear();
  iconv_t cd = iconv_open(aTo, aFrom);
  // (iconv_t)-1 is what iconv_open returns when it cannot convert between the two names; this is
  // the function's only false return.
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in(aText);
  char* inp = in.data();
  size_t inLeft = in.size();
  // Each pass converts into buf and appends just what was written (buf.size() - outLeft); E2BIG
  // means buf filled up, and the next pass continues from inp with an emptied buffer.
  std::string buf(in.size() * 4 + 16, '\0');
  while (inLeft > 0) {
    char* outp = buf.data();
    size_t outLeft = buf.size();
    size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    aOut.append(buf.data(), buf.size() - outLeft);
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // Unconvertible or invalid input: write '?' and skip one input character.
      aOut.push_back('?');
      size_t skip = 1;
      if (SameText(aFrom, "UTF-8")) {
        unsigned char c = static_cast<unsigned char>(*inp);
        // For UTF-8 the lead byte tells the length to skip; for other sources a byte of 0x80 or
        // above with another byte after it is skipped as a two-byte character, otherwise one byte.
        skip = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      } else if (static_cast<unsigned char>(*inp) >= 0x80 && inLeft >= 2) {
        skip = 2;
      }
      skip = std::min(skip, inLeft);
      inp += skip;
      inLeft -= skip;
      // Resets the converter's shift state after the skip so the next call starts clean.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return true;
}

std::string Utf8ToAnsi(std::string_view aUtf8) {
  std::string out;
  // When iconv cannot be used the UTF-8 bytes come back unchanged.
  if (!ConvertEncoding(aUtf8, "UTF-8", "GBK", out)) return std::string(aUtf8);
  return out;
}

std::string CutToColumnSize(std::string_view aUtf8, size_t aSize, bool aWide) {
  // No character takes more units in either form than bytes in UTF-8.
  if (aUtf8.size() <= aSize) return std::string(aUtf8);
  if (aWide) return Utf16Copy(aUtf8, 0, aSize);
  size_t used = 0, pos = 0;
  while (pos < aUtf8.size()) {
    const unsigned char c = static_cast<unsigned char>(aUtf8[pos]);
    // Each multibyte character is converted to GBK alone and counted by its GBK length; one that
    // cannot be converted becomes "?" and counts 1. Example: "中文abc", aSize 5: 2 + 2 + 1 = 5 and
    // "b" would exceed, so "中文a".
    size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    // A sequence cut off at the end of the text is limited to the bytes that remain.
    if (pos + len > aUtf8.size()) len = aUtf8.size() - pos;
    size_t bytes = 1;
    if (len > 1) {
      std::string gbk;
      if (ConvertEncoding(aUtf8.substr(pos, len), "UTF-8", "GBK", gbk)) bytes = gbk.size();
    }
    if (used + bytes > aSize) break;
    used += bytes;
    pos += len;
  }
  return std::string(aUtf8.substr(0, pos));
}

std::string AnsiToUtf8(std::string_view aAnsi) {
  std::string out;
  if (!ConvertEncoding(aAnsi, "GBK", "UTF-8", out)) return std::string(aAnsi);
  return out;
}

std::string BytesToHex(std::string_view aBytes, bool aUpper) {
  static const char* kLower = "0123456789abcdef";
  static const char* kUpper = "0123456789ABCDEF";
  // The high nibble is written first: byte 0xAF gives "af" or "AF".
  const char* digits = aUpper ? kUpper : kLower;
  std::string out;
  out.reserve(aBytes.size() * 2);
  for (unsigned char c : aBytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

bool HexToBytes(std::string_view aHex, std::string& aOut) {
  aOut.clear();
  // An odd length is refused before any digit is read; a bad digit stops with false, leaving aOut
  // holding the bytes decoded so far.
  if (aHex.size() % 2) return false;
  auto val = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  aOut.reserve(aHex.size() / 2);
  for (size_t i = 0; i < aHex.size(); i += 2) {
    int h = val(aHex[i]), l = val(aHex[i + 1]);
    if (h < 0 || l < 0) return false;
    aOut.push_back(static_cast<char>(h * 16 + l));
  }
  return true;
}

}  // namespace nv
