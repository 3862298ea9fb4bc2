// Names that Windows compares without letter case (INI sections and keys, registry keys and
// values, program files): the platform stand-ins share this one rule. ASCII letters match in either
// case; every other byte, UTF-8 included, matches only itself.
#pragma once

#include <string_view>

namespace nv::platform {

// 'A'..'Z' to 'a'..'z'; every other byte as it is.
constexpr char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

constexpr bool SameName(std::string_view aA, std::string_view aB) {
  if (aA.size() != aB.size()) return false;
  for (size_t i = 0; i < aA.size(); ++i)
    if (LowerAscii(aA[i]) != LowerAscii(aB[i])) return false;
  return true;
}

}  // namespace nv::platform
