// Numbers in the JSON the sim is given (admin API bodies, order and line specs, stored orders). A
// value is a number when it is a JSON number or a text that is wholly one: "12" and "-3", and for
// reals also "12.5" and "1e3". Anything else gives the caller's default: a text with more in it
// ("12abc", " 12", "1 000"), the empty text, null, a Boolean, an object or array, and a number out
// of range (beyond int, or not finite).
#pragma once

#include <nlohmann/json.hpp>

namespace nv::sim {

// A JSON number (a real counts toward zero) or a text that is wholly a decimal integer.
int IntOf(const nlohmann::ordered_json& aValue, int aDef);
// A JSON number or a text that is wholly a finite decimal real.
double NumOf(const nlohmann::ordered_json& aValue, double aDef);

// The member aKey of aObject read as above; aDef when aObject is no object or has no such member.
int IntField(const nlohmann::ordered_json& aObject, const char* aKey, int aDef);
double NumField(const nlohmann::ordered_json& aObject, const char* aKey, double aDef);

}  // namespace nv::sim
