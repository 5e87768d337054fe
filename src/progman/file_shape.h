// What makes a file other than Program Manager's, or one the line store
// cannot keep whole: PROGMAN.INI with NUL bytes or without [Groups] (not
// Program Manager's), a Ctrl-Z or a line longer than 255 characters
// (where reading it ends the file or cuts the line, so a save would drop
// the rest); and a group file that is none (no "PMCC", cut short, a title
// that does not end inside the file).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "progman/groups.h"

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

// Why a change refuses to save over the file at `path` (as it is to be
// shown), in the words both programs say it: "PATH does not look like
// Program Manager's PROGMAN.INI (WHY); nothing written. ..." or "PATH
// cannot be written whole (WHY; WHY); nothing written. ...", each WHY
// naming its line, and the rest saying how a kept copy is put back. ""
// for a shape that may be written.
std::string RefusalToWrite(const IniShape& shape, const std::string& path);

// Why the file at `hostPath` is no group file, "" when it is one. Only
// its header and the bytes from its title's offset on are read (at most
// kTitleBufferSize of them), whatever its size.
std::string WhyNoGroupFile(FileSystem& fs, const std::string& hostPath);

// The same from what a reader of the title saw: the file's first bytes
// (`head`: at least 24, or the whole file), its size, and the bytes read
// from its title's offset on (`fromTitle`: up to kTitleBufferSize, fewer only
// where the file ends).
std::string WhyNoGroupFileFrom(std::string_view head, uint64_t size, std::string_view fromTitle);

}  // namespace pmw
