/*
 * Reads numbers from JSON values strictly, returning the caller's default whenever a value is not
 * wholly a number in range. Text is parsed with std::from_chars, which accepts no leading space or
 * plus sign and must consume every character. The field readers look up a member and pass it to
 * IntOf or NumOf.
 */
#include "sim/sim_json.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <system_error>

namespace nv::sim {

namespace {

// The whole of aText as one T; false for an empty text, a text with anything after the number, and
// a number out of T's range.
template <class T>
bool WholeNumber(const std::string& aText, T& aOut) {
  const char* end = aText.data() + aText.size();
  // For a real, from_chars also accepts "inf" and "nan"; NumOf rejects these afterwards, and an
  // out-of-range text makes ec non-zero.
  const auto [next, ec] = std::from_chars(aText.data(), end, aOut);
  return ec == std::errc() && next == end;
}

}  // namespace

int IntOf(const nlohmann::ordered_json& aValue, int aDef) {
  // Unsigned values are tested first because nlohmann's is_number_integer is also true for them,
  // and reading a value above INT64_MAX as int64_t would wrap it.
  if (aValue.is_number_unsigned()) {
    const uint64_t v = aValue.get<uint64_t>();
    return v <= static_cast<uint64_t>(INT_MAX) ? static_cast<int>(v) : aDef;
  }
  if (aValue.is_number_integer()) {
    const int64_t v = aValue.get<int64_t>();
    return v >= INT_MIN && v <= INT_MAX ? static_cast<int>(v) : aDef;
  }
  if (aValue.is_number_float()) {
    // Truncation goes toward zero, so -2.7 gives -2; infinities and NaN fail isfinite before the
    // cast.
    const double v = std::trunc(aValue.get<double>());
    return std::isfinite(v) && v >= INT_MIN && v <= INT_MAX ? static_cast<int>(v) : aDef;
  }
  if (aValue.is_string()) {
    int v = 0;
    if (WholeNumber(aValue.get_ref<const std::string&>(), v)) return v;
  }
  return aDef;
}

double NumOf(const nlohmann::ordered_json& aValue, double aDef) {
  if (aValue.is_number()) return aValue.get<double>();
  if (aValue.is_string()) {
    double v = 0;
    // The isfinite check drops "inf" and "nan", which from_chars accepts for double.
    if (WholeNumber(aValue.get_ref<const std::string&>(), v) && std::isfinite(v)) return v;
  }
  return aDef;
}

int IntField(const nlohmann::ordered_json& aObject, const char* aKey, int aDef) {
  if (!aObject.is_object()) return aDef;
  const auto it = aObject.find(aKey);
  return it == aObject.end() ? aDef : IntOf(*it, aDef);
}

double NumField(const nlohmann::ordered_json& aObject, const char* aKey, double aDef) {
  if (!aObject.is_object()) return aDef;
  const auto it = aObject.find(aKey);
  return it == aObject.end() ? aDef : NumOf(*it, aDef);
}

}  // namespace nv::sim
