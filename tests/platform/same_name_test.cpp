#include "platform/same_name.h"

#include <gtest/gtest.h>

#include <string_view>

namespace nv::platform {
namespace {

// The one rule the INI files, the registry and the process finder compare names by.
TEST(SameName, AsciiLettersOnlyFoldCase) {
  struct Case {
    std::string_view a, b;
    bool same;
  } cases[] = {
      {"Option", "OPTION", true},
      {"HTTPReadTimeout", "httpreadtimeout", true},
      {"", "", true},
      {"Wow6432Node", "WOW6432NODE", true},
      {"Option", "Options", false},  // a prefix is not the name
      {"Option", "Opti0n", false},
      // Bytes 0x20 apart that are not letters stay apart: '@'/'`', '['/'{', '^'/'~'.
      {"a@b", "a`b", false},
      {"[x]", "{x}", false},
      {"^", "~", false},
      // UTF-8 is compared byte for byte: no case folding beyond ASCII.
      {"Größe", "GRÖSSE", false},
      {"Ä", "ä", false},
      {"店铺", "店铺", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SameName(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(SameName(c.b, c.a), c.same) << c.b << " / " << c.a;
  }
}

}  // namespace
}  // namespace nv::platform
