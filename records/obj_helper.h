// TObjHelper: the JSON reading and writing rules every record converter shares.
//
// Reading never raises: an absent value (nullptr), a JSON null, a text "null" in any letter case
// and a value that cannot be read all give the empty text; numbers fall back to the caller's
// default when the value's text does not parse. A value's text is the decimal text of a number
// (5 reads "5", 0.8 reads "0.8"), "true"/"false" for a Boolean and the string itself for a string.
//
// Writing produces "name":value pairs for flat single-line JSON objects without blanks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "foundation/date_time.h"

namespace nv {

using TJSONValue = nlohmann::ordered_json;

// One JSON value as the readers see it, whichever form it comes from (a document value, or a node
// of an answer read without a document): its kind and, for scalars, its content. Every reading
// rule works on this form, so both forms read alike.
struct TJSONScalar {
  enum class TKind : unsigned char { kAbsent, kNull, kBoolean, kInteger, kUnsigned, kFloat, kString, kStructured };
  TKind kind = TKind::kAbsent;
  bool boolean = false;
  int64_t integer = 0;       // kInteger
  uint64_t unsignedInt = 0;  // kUnsigned
  double real = 0;           // kFloat
  std::string_view text;     // kString: the content with escapes resolved

  static TJSONScalar Of(const TJSONValue* aValue);
};

// An answer text that no JSON reader takes, mended where that needs no guess, so that one bad
// text in one record does not make the whole answer unreadable: bytes that are not UTF-8 become
// U+FFFD; inside strings, a \u escape that is no UTF-16 (a lone surrogate, fewer than four hex
// digits) becomes \ufffd, an unknown escape keeps its backslash as text, and a raw control
// character is escaped. The structure (brackets, commas, quotes) is left as it is. A text with
// nothing to mend comes back unchanged.
std::string RepairJsonText(std::string_view aText);

class TObjHelper {
 public:
  // The member aKey of aObject, nullptr when aObject is not an object or has no such member.
  static const TJSONValue* Find(const TJSONValue& aObject, std::string_view aKey);

  // --- Reading ---
  static std::string GetJSONValue(const TJSONValue* aValue) { return GetJSONValue(TJSONScalar::Of(aValue)); }
  // The text above as a 32-bit decimal integer; aDefault when it is not one ("0.8", "", "x").
  static int GetJSONValue(const TJSONValue* aValue, int aDefault) {
    return GetJSONValue(TJSONScalar::Of(aValue), aDefault);
  }
  // The text above as a real with '.'; aDefault when it does not parse.
  static double GetJSONValue(const TJSONValue* aValue, double aDefault) {
    return GetJSONValue(TJSONScalar::Of(aValue), aDefault);
  }
  // Unix seconds read in fixed UTC+8 when positive; otherwise aDefault when it lies after
  // 2017-12-01 00:00:00, else 0.
  static TDateTime GetJSONDate(const TJSONValue* aValue, TDateTime aDefault) {
    return GetJSONDate(TJSONScalar::Of(aValue), aDefault);
  }
  // Unix seconds read in fixed UTC+8 whatever their value (0 when missing gives 1970-01-01 08:00).
  static TDateTime GetJSONUnixTime(const TJSONValue* aValue) { return GetJSONUnixTime(TJSONScalar::Of(aValue)); }

  // The same rules on a value in its reader's form.
  static std::string GetJSONValue(const TJSONScalar& aValue);
  static int GetJSONValue(const TJSONScalar& aValue, int aDefault);
  static double GetJSONValue(const TJSONScalar& aValue, double aDefault);
  static TDateTime GetJSONDate(const TJSONScalar& aValue, TDateTime aDefault);
  static TDateTime GetJSONUnixTime(const TJSONScalar& aValue);

  // Member forms of the readers above.
  static std::string GetStr(const TJSONValue& aObject, std::string_view aKey) {
    return GetJSONValue(Find(aObject, aKey));
  }
  static int GetInt(const TJSONValue& aObject, std::string_view aKey, int aDefault) {
    return GetJSONValue(Find(aObject, aKey), aDefault);
  }
  static double GetFloat(const TJSONValue& aObject, std::string_view aKey, double aDefault) {
    return GetJSONValue(Find(aObject, aKey), aDefault);
  }
  static TDateTime GetDate(const TJSONValue& aObject, std::string_view aKey, TDateTime aDefault) {
    return GetJSONDate(Find(aObject, aKey), aDefault);
  }

  // --- Writing ---
  // "name":"text" with the text escaped as JSON requires (invalid UTF-8 becomes U+FFFD).
  static std::string GetJSON(std::string_view aName, std::string_view aText);
  static std::string GetJSON(std::string_view aName, const std::string& aText) {
    return GetJSON(aName, std::string_view(aText));
  }
  static std::string GetJSON(std::string_view aName, const char* aText) {
    return GetJSON(aName, std::string_view(aText ? aText : ""));
  }
  // "name":123
  static std::string GetJSON(std::string_view aName, int aValue);
  // "name":12.5 (general format, at most 15 significant digits)
  static std::string GetJSON(std::string_view aName, double aValue);
  // "name":"yyyy-MM-dd hh:mm:ss" when aValue > 0.001 days, else "name":""
  static std::string GetJSONDateTime(std::string_view aName, TDateTime aValue);

  // Appending forms used by the record writers (no separator is added).
  static void AppendQuoted(std::string& aOut, std::string_view aText);
  static void AppendName(std::string& aOut, std::string_view aName);
  static void AppendText(std::string& aOut, std::string_view aName, std::string_view aText);
  static void AppendInt(std::string& aOut, std::string_view aName, int64_t aValue);
  static void AppendFloat(std::string& aOut, std::string_view aName, double aValue);
  static void AppendDateTime(std::string& aOut, std::string_view aName, TDateTime aValue);

  // Kept for callers of the old interface; has no effect.
  static void Log(const std::string& /*aText*/, bool /*aFlag*/) {}
};

}  // namespace nv
