// pmwarden-ctl restrict KEY=VALUE...: Program Manager's restrictions.
#include <algorithm>

#include "companion/commands.h"
#include "companion/lock_profile.h"
#include "platform/text.h"

namespace pmw {

int RunRestrict(CommandContext& c) {
  EditorChoices wanted = c.inst.choices;
  for (const std::string& assignment : c.operands) {
    size_t eq = assignment.find('=');
    std::string key = assignment.substr(0, eq);
    const RestrictionKey* known =
        std::find_if(std::begin(kRestrictionKeys), std::end(kRestrictionKeys),
                     [&](const RestrictionKey& k) { return EqualsIgnoreCase(k.key, key); });
    std::string value = eq == std::string::npos ? "" : assignment.substr(eq + 1);
    if (known == std::end(kRestrictionKeys) || value.size() != 1 || value[0] < '0' ||
        value[0] > '0' + known->highest) {
      c.io.err << "pmwarden-ctl: " << Printable(assignment) << ": expected " << RestrictionKeysExpected()
               << "; nothing written\n";
      return kCtlRefused;
    }
    wanted.restrictions[static_cast<size_t>(known - std::begin(kRestrictionKeys))] = value[0] - '0';
  }
  const std::optional<KeptChange> keep = KeptByPassword(c);
  return WriteWanted(c, wanted, "restrict", false, keep ? &*keep : nullptr);
}

}  // namespace pmw
