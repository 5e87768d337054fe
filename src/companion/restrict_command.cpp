// pmwarden-ctl restrict KEY=VALUE...: Program Manager's restrictions.
#include <algorithm>

#include "companion/commands.h"
#include "companion/lock_profile.h"
#include "platform/text.h"

namespace pmw {

// Turns KEY=VALUE operands into rows of kRestrictionKeys with a one-digit value, then writes them
// over the installation's present choices, so that keys not named keep what they have. RunRestrict
// gathers them all in `wanted` and calls WriteWanted once, after the last operand has parsed: one
// bad operand leaves the file untouched.
bool ParseRestriction(const std::string& assignment, size_t* row, int* value, std::string* why) {
  const size_t eq = assignment.find('=');
  const std::string key = assignment.substr(0, eq);
  const RestrictionKey* known =
      std::find_if(std::begin(kRestrictionKeys), std::end(kRestrictionKeys),
                   [&](const RestrictionKey& k) { return EqualsIgnoreCase(k.key, key); });
  if (known == std::end(kRestrictionKeys)) {
    *why = "restrict " + Printable(assignment) + ": " +
           (key.empty() ? std::string("no key is named") : Printable(key) + " is no restriction") +
           "; restrict takes " + RestrictionKeysExpected();
    return false;
  }
  // Without "=" the key is the whole operand and the value is empty, refused below just as "KEY="
  // is.
  const std::string given = eq == std::string::npos ? "" : assignment.substr(eq + 1);
  // One digit exactly: with a highest of 4, "4" passes while "5", "04" and "-1" are refused.
  if (given.size() != 1 || given[0] < '0' || given[0] > '0' + known->highest) {
    const std::string range =
        known->highest == 1 ? "0 or 1" : "0 to " + std::to_string(known->highest);
    *why = "restrict " + Printable(assignment) + ": " + known->key + " takes " + range;
    return false;
  }
  *row = static_cast<size_t>(known - std::begin(kRestrictionKeys));
  *value = given[0] - '0';
  return true;
}

int RunRestrict(CommandContext& c) {
  EditorChoices wanted = c.inst.choices;
  for (const std::string& assignment : c.operands) {
    size_t row = 0;
    int value = 0;
    std::string why;
    // The command line was checked before the password was asked.
    if (!ParseRestriction(assignment, &row, &value, &why)) {
      c.io.err << "pmwarden-ctl: " << why << "; nothing written\n";
      return kCtlUsage;
    }
    // A key given twice keeps its last value.
    wanted.restrictions[row] = value;
  }
  const std::optional<KeptChange> keep = KeptByPassword(c);
  return WriteWanted(c, wanted, "restrict", false, keep ? &*keep : nullptr);
}

}  // namespace pmw
