#include "printing/print_config.h"

#include "foundation/nv_lib.h"
#include "foundation/text.h"

namespace nv {

std::string PrintConfigRead(const TPrintConfigKey& aKey) {
  return TnvLib::IniRead(aKey.Section, aKey.Name, "", aKey.Default);
}

int PrintConfigInt(const TPrintConfigKey& aKey) {
  return StrToIntDef(Trim(PrintConfigRead(aKey)), StrToIntDef(aKey.Default, 0));
}

std::vector<std::string> PrintConfigList(const TPrintConfigKey& aKey) {
  std::vector<std::string> out;
  for (const std::string& s : SplitString(PrintConfigRead(aKey), ",")) {
    const std::string t = Trim(s);
    if (!t.empty()) out.push_back(t);
  }
  return out;
}

}  // namespace nv
