// The window tests run the real widgets on Qt's offscreen platform, so they
// need no display.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>

#include "support/window_harness.h"

#include "platform/forms/window_application.h"
#include "platform/forms/window_style.h"

namespace {

// A showing waited for in a test without the window tests' base, and never
// seen: the run fails all the same.
class PendingShowingsCheck : public ::testing::EmptyTestEventListener {
 public:
  void OnTestEnd(const ::testing::TestInfo& test) override {
    if (int n = pmw::test::FailPendingShowings(); n > 0) {
      std::fprintf(stderr, "%s.%s: %d window(s) waited for were never shown\n", test.test_suite_name(),
                   test.name(), n);
      failed = true;
    }
  }
  bool failed = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  pmw::forms::UseWindowFont();
  pmw::forms::UseWindowStyle();
  auto* check = new PendingShowingsCheck;
  ::testing::UnitTest::GetInstance()->listeners().Append(check);
  int code = RUN_ALL_TESTS();
  return code != 0 || check->failed ? 1 : 0;
}
