#include "platform/forms/readable_colour.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pmw::forms {
namespace {

// Figures worked out by hand from WCAG 2's formula.
TEST(ReadableColour, ContrastIsWcagsRatio) {
  const struct {
    QColor a, b;
    double ratio;
  } cases[] = {
      {Qt::black, Qt::white, 21.0},
      {Qt::white, Qt::black, 21.0},
      {QColor(0, 0, 255), Qt::white, 8.59},
      {QColor(0, 0, 255), QColor(0x35, 0x35, 0x35), 1.43},
      {QColor(0x77, 0x77, 0x77), Qt::white, 4.48},
      {QColor(0x76, 0x76, 0x76), Qt::white, 4.54},
      {QColor(12, 34, 56), QColor(12, 34, 56), 1.0},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(ContrastRatio(c.a, c.b), c.ratio, 0.005) << c.a.name().toStdString() << " on " << c.b.name().toStdString();
  EXPECT_DOUBLE_EQ(RelativeLuminance(Qt::black), 0.0);
  EXPECT_DOUBLE_EQ(RelativeLuminance(Qt::white), 1.0);
}

// On every grey and on strong colours the colour given reads, blue kept
// wherever it reads and a blue still wherever a blue can.
TEST(ReadableColour, WhatItGivesReadsOnEveryBackground) {
  const QColor blue(0, 0, 255);
  EXPECT_EQ(ReadableOn(blue, Qt::white), blue);
  EXPECT_EQ(ReadableOn(blue, QColor(0xef, 0xef, 0xef)), blue);
  std::vector<QColor> backgrounds;
  for (int grey = 0; grey <= 255; grey += 5) backgrounds.emplace_back(grey, grey, grey);
  for (QColor strong : {QColor(0, 0, 128), QColor(0, 0, 255), QColor(255, 0, 0), QColor(0, 128, 0),
                        QColor(255, 255, 0), QColor(0x2a, 0x82, 0xda)})
    backgrounds.push_back(strong);
  for (const QColor& background : backgrounds) {
    const QColor given = ReadableOn(blue, background);
    EXPECT_GE(ContrastRatio(given, background), 4.5) << background.name().toStdString();
    if (background.red() != background.green() || background.green() != background.blue()) continue;
    // A clear blue on the greys of dark and of light palettes; on a middle
    // grey, where only about white or black reads, a paler or darker blue
    // at most (on #737373 white alone has 4.5).
    if (background.red() < 70 || background.red() > 200)
      EXPECT_GT(given.blue(), given.red() + 40)
          << "not a blue on " << background.name().toStdString() << ": " << given.name().toStdString();
    else
      EXPECT_GE(given.blue(), given.red()) << background.name().toStdString() << ": " << given.name().toStdString();
  }
}

}  // namespace
}  // namespace pmw::forms
