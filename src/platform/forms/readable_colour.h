// Colours that read on whatever palette the desktop gives: the contrast of
// two colours as WCAG 2 measures it, and a colour kept as near as can be to
// the one wanted while it reads on its background.
#pragma once

#include <QColor>

namespace pmw::forms {

// The least contrast at which text of a normal size reads (WCAG 2, AA).
constexpr double kReadableContrast = 4.5;

// WCAG 2 relative luminance of an sRGB colour: 0 for black, 1 for white.
double RelativeLuminance(const QColor& colour);

// WCAG 2 contrast ratio of two colours: 1 (the same) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);

// `wanted` when it has at least `minimum` contrast against `background`;
// else the colour nearest to it on its way to white or to black that has.
// One of white and black always has 4.58 or more against any colour.
QColor ReadableOn(const QColor& wanted, const QColor& background,
                  double minimum = kReadableContrast);

}  // namespace pmw::forms
