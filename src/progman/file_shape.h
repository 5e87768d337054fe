// What makes a file other than Program Manager's, or one the line store
// cannot keep whole: PROGMAN.INI with NUL bytes or without [Groups] (not
// Program Manager's), a Ctrl-Z or a line longer than 255 characters
// (where reading it ends the file or cuts the line, so a save would drop
// the rest); and a group file that is none (no "PMCC", cut short, a title
// that does not end inside the file).
#pragma once

#include <string>
#include <vector>

#include "platform/file_system.h"

namespace pmw {

struct IniShape {
  // Not Program Manager's: nothing may be written over it.
  std::vector<std::string> foreign;
  // Program Manager's, but a save would lose part of it.
  std::vector<std::string> lossy;
  bool acceptable() const { return foreign.empty() && lossy.empty(); }
};

// The shape of PROGMAN.INI's bytes, each problem with the line it is on.
IniShape ShapeOfProgmanIni(const std::string& bytes);

// Why the file at `hostPath` is no group file, "" when it is one.
std::string WhyNoGroupFile(FileSystem& fs, const std::string& hostPath);

}  // namespace pmw
