// A private program folder, system root and lock folder for one test, a fixed clock, and the
// process logger writing into that folder. Everything is undone at the end.
#pragma once

#include <gtest/gtest.h>

#include "foundation/date_time.h"
#include "foundation/logger.h"
#include "foundation/nv_const.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/temp_dir.h"

namespace nv::test {

class FoundationTest : public ::testing::Test {
 protected:
  // 2024-01-31 10:00:00 local: the log file is log/<prefix>20240131.log.
  static TDateTime FixedNow() { return EncodeDateTime(2024, 1, 31, 10, 0, 0); }

  void SetUp() override { ResetGConfig(); }
  void TearDown() override {
    DoneLogging();
    ResetGConfig();
  }

  void StartLog(const std::string& aPrefix = "NVWM") { InitLogging(aPrefix); }
  std::string LogText(const std::string& aPrefix = "NVWM") const {
    return ReadText(FDir / ("log/" + aPrefix + "20240131.log"));
  }
  bool LogHas(const std::string& aText, const std::string& aPrefix = "NVWM") const {
    return LogText(aPrefix).find(aText) != std::string::npos;
  }

  TProgramDir FDir;
  TFixedClock FClock{FixedNow()};
  TTempDir FSys;
  TScopedEnv FSysRoot{"NV_SYSROOT", FSys.Path()};
  TScopedEnv FRuntime{"XDG_RUNTIME_DIR", FSys.Path()};
};

}  // namespace nv::test
