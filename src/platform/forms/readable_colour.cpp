/*
 * Measures how well two colours stand apart and shifts one until it reads on the other. ReadableOn
 * mixes trial colours and tests each with ContrastRatio, which compares the luminances of both.
 * Nothing is kept between calls.
 */
#include "platform/forms/readable_colour.h"

#include <algorithm>
#include <cmath>

namespace pmw::forms {

namespace {

double linear(double channel) {
  // Luminance sums light, not stored sRGB values, so the transfer curve is undone first; its dark
  // end is a straight line.
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

QColor mix(const QColor& from, const QColor& to, double share) {
  auto channel = [share](int a, int b) { return int(std::lround(a + (b - a) * share)); };
  return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                channel(from.blue(), to.blue()));
}

}  // namespace

double RelativeLuminance(const QColor& colour) {
  const QColor rgb = colour.toRgb();
  return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// White wanted on white at 4.5 darkens step by step: step 10 gives grey 128 at about 3.95, step 11
// grey 115 at about 4.74, which is returned.
QColor ReadableOn(const QColor& wanted, const QColor& background, double minimum) {
  if (ContrastRatio(wanted, background) >= minimum) return wanted;
  // In twentieths towards white and towards black, the first step that
  // reads; the way with more contrast where both read at once.
  for (int step = 1; step <= 20; ++step) {
    const QColor lighter = mix(wanted, Qt::white, step / 20.0);
    const QColor darker = mix(wanted, Qt::black, step / 20.0);
    const double up = ContrastRatio(lighter, background), down = ContrastRatio(darker, background);
    if (up >= minimum || down >= minimum) return up >= down ? lighter : darker;
  }
  // Reached only when neither pure white nor pure black meets `minimum`, such as 22; the better of
  // them is returned though it falls short.
  return ContrastRatio(Qt::white, background) >= ContrastRatio(Qt::black, background) ? QColor(Qt::white)
                                                                                       : QColor(Qt::black);
}

}  // namespace pmw::forms
