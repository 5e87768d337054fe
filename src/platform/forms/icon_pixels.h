// The program's icons as pixels (premultiplied ARGB, 32 bits each, in the
// host's byte order), drawn at build time from their SVG at each icon size.
#pragma once

namespace pmw::forms {

struct IconPixels {
  const char* name;  // "MAINICON"; null ends the table
  int size;
  const unsigned char* pixels;  // size * size * 4 bytes
};

extern const IconPixels kIconPixels[];

}  // namespace pmw::forms
