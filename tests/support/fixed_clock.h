// The clock of Now() fixed for a scope: tests of dates and stamps do not depend on the day they run.
#pragma once

#include "foundation/date_time.h"

namespace nv::test {

// Replaces the clock for the life of the object.
class TFixedClock {
 public:
  explicit TFixedClock(TDateTime aNow) {
    SetNowProvider([aNow] { return aNow; });
  }
  ~TFixedClock() { SetNowProvider(nullptr); }
  TFixedClock(const TFixedClock&) = delete;
  TFixedClock& operator=(const TFixedClock&) = delete;
};

}  // namespace nv::test
