#include "records/obj_helper.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "foundation/text.h"
#include "records/record_fields.h"

namespace nv {

namespace {

// Unix seconds outside years 1..9999 cannot be shown as a date; they count as not sent.
constexpr int64_t kMinUnixSeconds = -62135596800LL;
constexpr int64_t kMaxUnixSeconds = 253402300799LL;
// 9999-12-31 23:59:59 and a little, in the day count.
constexpr double kMaxDateTime = 2958466.0;

using TScalarKind = TJSONScalar::TKind;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of the escape "\uXXXX" starting at aPos, -1 when it is not one.
int EscapedUnit(std::string_view aText, size_t aPos) {
  if (aPos + 6 > aText.size() || aText[aPos] != '\\' || aText[aPos + 1] != 'u') return -1;
  int unit = 0;
  for (size_t i = aPos + 2; i < aPos + 6; ++i) {
    const int d = HexDigit(aText[i]);
    if (d < 0) return -1;
    unit = unit * 16 + d;
  }
  return unit;
}

bool ReadInt64(const TJSONScalar& aValue, int64_t& aOut) {
  switch (aValue.kind) {
    case TScalarKind::kInteger:
      aOut = aValue.integer;
      return true;
    case TScalarKind::kUnsigned:
      if (aValue.unsignedInt > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
      aOut = static_cast<int64_t>(aValue.unsignedInt);
      return true;
    case TScalarKind::kString:
      return TryStrToInt64(aValue.text, aOut);
    default:
      return false;  // a real's text ("0.8", "3.0") is no integer; null, Booleans, objects
  }
}

TDateTime UnixSecondsToDate(int64_t aSeconds) {
  return UnixToDateTimeUtc8(aSeconds);
}

bool UnixSecondsValid(int64_t aSeconds) {
  return aSeconds >= kMinUnixSeconds && aSeconds <= kMaxUnixSeconds;
}

}  // namespace

std::string RepairJsonText(std::string_view aText) {
  const std::string fixed = FixUtf8(aText);
  const std::string_view t = fixed;
  static const char* kHex = "0123456789abcdef";
  std::string out;
  out.reserve(t.size() + 16);
  bool inString = false;
  for (size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (!inString) {
      inString = c == '"';
      out += c;
      continue;
    }
    if (c == '"') {
      inString = false;
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += "\\u00";
      out += kHex[(c >> 4) & 15];
      out += kHex[c & 15];
    } else if (c != '\\') {
      out += c;
    } else if (i + 1 < t.size() && std::string_view("\"\\/bfnrt").find(t[i + 1]) != std::string_view::npos) {
      out.append(t, i, 2);
      ++i;
    } else if (i + 1 < t.size() && t[i + 1] == 'u') {
      const int unit = EscapedUnit(t, i);
      if (unit < 0) {
        out += "\\ufffd";  // "\u" without its four digits; what follows stays text
        ++i;
      } else if (unit >= 0xD800 && unit <= 0xDBFF) {
        const int low = EscapedUnit(t, i + 6);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          out.append(t, i, 12);
          i += 11;
        } else {
          out += "\\ufffd";
          i += 5;
        }
      } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
        out += "\\ufffd";
        i += 5;
      } else {
        out.append(t, i, 6);
        i += 5;
      }
    } else {
      out += "\\\\";  // a backslash that starts no escape is the character itself
    }
  }
  return out;
}

const TJSONValue* TObjHelper::Find(const TJSONValue& aObject, std::string_view aKey) {
  if (!aObject.is_object()) return nullptr;
  for (auto it = aObject.begin(); it != aObject.end(); ++it) {
    if (it.key() == aKey) return &it.value();
  }
  return nullptr;
}

TJSONScalar TJSONScalar::Of(const TJSONValue* aValue) {
  TJSONScalar s;
  if (!aValue) return s;
  switch (aValue->type()) {
    case TJSONValue::value_t::null:
      s.kind = TKind::kNull;
      break;
    case TJSONValue::value_t::boolean:
      s.kind = TKind::kBoolean;
      s.boolean = aValue->get<bool>();
      break;
    case TJSONValue::value_t::number_integer:
      s.kind = TKind::kInteger;
      s.integer = aValue->get<int64_t>();
      break;
    case TJSONValue::value_t::number_unsigned:
      s.kind = TKind::kUnsigned;
      s.unsignedInt = aValue->get<uint64_t>();
      break;
    case TJSONValue::value_t::number_float:
      s.kind = TKind::kFloat;
      s.real = aValue->get<double>();
      break;
    case TJSONValue::value_t::string:
      s.kind = TKind::kString;
      s.text = aValue->get_ref<const std::string&>();
      break;
    default:
      s.kind = TKind::kStructured;  // objects, arrays, binary
      break;
  }
  return s;
}

std::string TObjHelper::GetJSONValue(const TJSONScalar& aValue) {
  switch (aValue.kind) {
    case TScalarKind::kString:
      if (aValue.text.size() == 4 && SameText(aValue.text, "null")) return std::string();
      return std::string(aValue.text);
    case TScalarKind::kBoolean:
      return aValue.boolean ? "true" : "false";
    case TScalarKind::kInteger:
      return std::to_string(aValue.integer);
    case TScalarKind::kUnsigned:
      return std::to_string(aValue.unsignedInt);
    case TScalarKind::kFloat:
      return TJSONValue(aValue.real).dump();  // the text the document writes for it
    default:
      return std::string();  // null, objects and arrays have no text of their own
  }
}

int TObjHelper::GetJSONValue(const TJSONScalar& aValue, int aDefault) {
  int64_t v;
  if (!ReadInt64(aValue, v)) return aDefault;
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return aDefault;
  return static_cast<int>(v);
}

double TObjHelper::GetJSONValue(const TJSONScalar& aValue, double aDefault) {
  switch (aValue.kind) {
    case TScalarKind::kInteger:
      return static_cast<double>(aValue.integer);
    case TScalarKind::kUnsigned:
      return static_cast<double>(aValue.unsignedInt);
    case TScalarKind::kFloat:
      return std::isfinite(aValue.real) ? aValue.real : aDefault;
    case TScalarKind::kString:
      return StrToFloatDef(aValue.text, aDefault);
    default:
      return aDefault;
  }
}

TDateTime TObjHelper::GetJSONDate(const TJSONScalar& aValue, TDateTime aDefault) {
  int64_t n = 0;
  if (!ReadInt64(aValue, n) || !UnixSecondsValid(n)) n = 0;
  if (n > 0) return UnixSecondsToDate(n);
  // The service never sent times before this day; an older default means "not set".
  static const TDateTime kFirstServiceDay = EncodeDateTime(2017, 12, 1, 0, 0, 0);
  return aDefault > kFirstServiceDay ? aDefault : 0;
}

TDateTime TObjHelper::GetJSONUnixTime(const TJSONScalar& aValue) {
  int64_t n = 0;
  if (!ReadInt64(aValue, n) || !UnixSecondsValid(n)) n = 0;
  return UnixSecondsToDate(n);
}

namespace {

// Length of the well-formed UTF-8 sequence starting at aText[aPos] (lead byte >= 0x80), or 0.
size_t Utf8SequenceLength(std::string_view aText, size_t aPos) {
  const auto at = [&](size_t i) { return static_cast<unsigned char>(aText[i]); };
  const unsigned char c = at(aPos);
  size_t len;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;  // no overlong forms
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (aPos + len > aText.size()) return 0;
  if (at(aPos + 1) < lo || at(aPos + 1) > hi) return 0;
  for (size_t i = 2; i < len; ++i) {
    if ((at(aPos + i) & 0xC0) != 0x80) return 0;
  }
  return len;
}

// Escapes aText into aOut; false (with aOut partly written) when aText is not well-formed UTF-8.
bool AppendEscaped(std::string& aOut, std::string_view aText) {
  static const char kHex[] = "0123456789abcdef";
  size_t plain = 0;  // start of the run of bytes copied as they stand
  size_t i = 0;
  while (i < aText.size()) {
    const unsigned char c = static_cast<unsigned char>(aText[i]);
    if (c >= 0x80) {
      const size_t len = Utf8SequenceLength(aText, i);
      if (len == 0) return false;
      i += len;
      continue;
    }
    if (c >= 0x20 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    aOut.append(aText.data() + plain, i - plain);
    switch (c) {
      case '"':
        aOut += "\\\"";
        break;
      case '\\':
        aOut += "\\\\";
        break;
      case '\b':
        aOut += "\\b";
        break;
      case '\f':
        aOut += "\\f";
        break;
      case '\n':
        aOut += "\\n";
        break;
      case '\r':
        aOut += "\\r";
        break;
      case '\t':
        aOut += "\\t";
        break;
      default:
        aOut += "\\u00";
        aOut.push_back(kHex[c >> 4]);
        aOut.push_back(kHex[c & 0xF]);
        break;
    }
    plain = ++i;
  }
  aOut.append(aText.data() + plain, aText.size() - plain);
  return true;
}

}  // namespace

void TObjHelper::AppendQuoted(std::string& aOut, std::string_view aText) {
  const size_t mark = aOut.size();
  aOut.push_back('"');
  if (!AppendEscaped(aOut, aText)) {
    // Bytes that are no UTF-8 are written as U+FFFD so that the result stays valid JSON text.
    aOut.resize(mark + 1);
    AppendEscaped(aOut, FixUtf8(aText));
  }
  aOut.push_back('"');
}

void TObjHelper::AppendName(std::string& aOut, std::string_view aName) {
  AppendQuoted(aOut, aName);
  aOut.push_back(':');
}

void TObjHelper::AppendText(std::string& aOut, std::string_view aName, std::string_view aText) {
  AppendName(aOut, aName);
  AppendQuoted(aOut, aText);
}

void TObjHelper::AppendInt(std::string& aOut, std::string_view aName, int64_t aValue) {
  AppendName(aOut, aName);
  aOut += std::to_string(aValue);
}

void TObjHelper::AppendFloat(std::string& aOut, std::string_view aName, double aValue) {
  AppendName(aOut, aName);
  // Shortest path for the usual amounts: general format with 15 significant digits, as
  // FloatToStr writes it; FloatToStr itself for the forms with an exponent and for -0.
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, aValue, std::chars_format::general, 15);
  const std::string_view text(buf, res.ptr - buf);
  if (res.ec != std::errc() || !std::isfinite(aValue) || aValue == 0 || text.find('e') != std::string_view::npos) {
    aOut += FloatToStr(aValue);
  } else {
    aOut += text;
  }
}

void TObjHelper::AppendDateTime(std::string& aOut, std::string_view aName, TDateTime aValue) {
  AppendName(aOut, aName);
  if (std::isfinite(aValue) && aValue > 0.001 && aValue < kMaxDateTime) {
    aOut.push_back('"');
    aOut += DateTimeToStr(aValue);
    aOut.push_back('"');
  } else {
    aOut += "\"\"";
  }
}

std::string TObjHelper::GetJSON(std::string_view aName, std::string_view aText) {
  std::string out;
  AppendText(out, aName, aText);
  return out;
}

std::string TObjHelper::GetJSON(std::string_view aName, int aValue) {
  std::string out;
  AppendInt(out, aName, aValue);
  return out;
}

std::string TObjHelper::GetJSON(std::string_view aName, double aValue) {
  std::string out;
  AppendFloat(out, aName, aValue);
  return out;
}

std::string TObjHelper::GetJSONDateTime(std::string_view aName, TDateTime aValue) {
  std::string out;
  AppendDateTime(out, aName, aValue);
  return out;
}

namespace detail {

void AppendDateAlways(std::string& aOut, std::string_view aName, TDateTime aValue) {
  TObjHelper::AppendName(aOut, aName);
  // Values no calendar holds are written as day 0 rather than as a broken text.
  if (!std::isfinite(aValue) || aValue <= -693593.0 || aValue >= kMaxDateTime) aValue = 0;
  aOut.push_back('"');
  aOut += DateTimeToStr(aValue);
  aOut.push_back('"');
}

void AppendMoney(std::string& aOut, std::string_view aName, double aValue) {
  TObjHelper::AppendName(aOut, aName);
  // Beyond any real amount the pattern cannot round; the general format still gives a number.
  if (!std::isfinite(aValue) || std::fabs(aValue) >= 1e15) {
    aOut += FloatToStr(aValue);
    return;
  }
  aOut += FormatFloat("#0.00", aValue);
}

}  // namespace detail

}  // namespace nv
