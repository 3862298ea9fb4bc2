/*
 * Reads printing settings as raw text, as an int, or as a list split at commas.
 */
#include "printing/print_config.h"

#include "foundation/text.h"

namespace nv {

std::string PrintConfigRead(const TSetting& aKey) {
  return ReadSetting(aKey);
}

int PrintConfigInt(const TSetting& aKey) {
  return static_cast<int>(ReadSettingInt(aKey));
}

std::vector<std::string> PrintConfigList(const TSetting& aKey) {
  std::vector<std::string> out;
  // Items are trimmed and empty ones dropped, so "a,,b" gives a and b.
  for (const std::string& s : SplitString(PrintConfigRead(aKey), ",")) {
    const std::string t = Trim(s);
    if (!t.empty()) out.push_back(t);
  }
  return out;
}

}  // namespace nv
