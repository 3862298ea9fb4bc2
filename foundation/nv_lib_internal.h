// Helpers the topic files of TnvLib (foundation/nv_lib_*.cpp) share. Internal to the utility
// library: other modules use TnvLib's own functions (TnvLib::ToBase64, ...).
#pragma once

#include <string>

namespace nv::nvlib_detail {

// Paths from configuration and from the Windows program's conventions may use "\". (nv_lib_paths.cpp)
std::string SlashPath(std::string aPath);

// Base64 with '+' and '/' and padding. (nv_lib_text.cpp)
std::string Base64Encode(const std::string& aBytes);
// Decodes Base64. Blanks and line breaks are skipped; with aStrict any other character outside the
// alphabet, or a length that does not fit, is an error, otherwise such characters are skipped.
bool Base64Decode(const std::string& aText, std::string& aOut, bool aStrict);

}  // namespace nv::nvlib_detail
