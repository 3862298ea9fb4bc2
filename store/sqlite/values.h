// Values the embedded store's procedures and built-in functions share: date-time texts written the
// way SQL Server shows a datetime, and the reading of a date from a stored value.
#pragma once

#include <string>

#include "foundation/data_set.h"
#include "foundation/date_time.h"

namespace nv::sqlite {

std::string DateText(TDateTime aDt);
std::string NowText();
// A date from a number (day count) or a date text; false for no value or an unreadable text.
bool ReadDate(const TField& aValue, TDateTime& aOut);

}  // namespace nv::sqlite
