// The Qt application of a view test: offscreen, with the default skin, made before the first test
// and deleted after the last (which frees what Qt keeps per application). Include it in one source
// of the test program.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "ui/qt/skin_style.h"
#include "ui/skin/nv_skin.h"

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps its parsed configuration for the life of the process (as in the printing tests),
// and Qt 6.4 keeps the small record QScroller::grabGesture makes per widget that finger scrolls.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:QScroller::grabGesture\n";
}
#endif

namespace nv::test {

class TQtTestEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "nv-ui-test";
    static char* argv[] = {name, nullptr};
    FApp = new QApplication(argc, argv);
    GSkin = new TNVSkin("meituan");
    ApplySkin(*GSkin);
  }
  void TearDown() override {
    delete GSkin;
    GSkin = nullptr;
    delete FApp;
    FApp = nullptr;
  }

 private:
  QApplication* FApp = nullptr;
};

inline const auto* const kQtTestEnv = ::testing::AddGlobalTestEnvironment(new TQtTestEnv);

}  // namespace nv::test
