// pmwarden-ctl protect on|off: the write protection of PROGMAN.INI, both
// halves of it (the attribute and PROGMAN.EXE's text).
#include "companion/commands.h"

namespace pmw {

int RunProtect(CommandContext& c) {
  EditorChoices wanted = c.inst.choices;
  wanted.writeProtect = c.operands[0] == "on";
  const std::optional<KeptChange> keep = KeptByPassword(c);
  return WriteWanted(c, wanted, "protect", false, keep ? &*keep : nullptr);
}

}  // namespace pmw
