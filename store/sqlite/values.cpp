#include "store/sqlite/values.h"

#include "foundation/text.h"

namespace nv::sqlite {

// Date-time texts are written the way SQL Server shows a datetime.
std::string DateText(TDateTime aDt) {
  return FormatDateTime("yyyy-MM-dd hh:mm:ss.zzz", aDt);
}
std::string NowText() {
  return DateText(Now());
}

bool ReadDate(const TField& aValue, TDateTime& aOut) {
  if (aValue.IsNull()) return false;
  if (aValue.IsInteger() || aValue.IsReal()) {
    aOut = aValue.AsFloat();
    return true;
  }
  return TryStrToDateTime(Trim(aValue.AsString()), aOut);
}

}  // namespace nv::sqlite
