// The window tests run the real widgets on Qt's offscreen platform, so they
// need no display.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/forms/window_application.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  pmw::forms::UseWindowFont();
  return RUN_ALL_TESTS();
}
