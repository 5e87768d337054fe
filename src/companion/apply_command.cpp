// pmwarden-ctl apply [--check] PROFILE: the installation brought to the
// whole state a profile gives, the profile checked whole before anything
// is written.
#include <algorithm>

#include "companion/commands.h"
#include "companion/lock_profile.h"

namespace pmw {

bool WantedByContextProfile(CommandContext& c, EditorChoices* wanted) {
  if (!StartsLikeLockProfile(c.profileText)) {
    c.io.err << "pmwarden-ctl: " << Printable(c.profileName)
             << " is not a PMWarden profile (it does not begin with [PMWarden], [Locked] or "
                "[Restrictions]); nothing written\n";
    return false;
  }
  LockProfile profile;
  std::vector<std::string> errors, naming;
  // Every error at once: the names are looked up also when a line
  // elsewhere is wrong.
  ParseLockProfile(c.profileText, &profile, &errors);
  WantedByProfile(c.inst, profile, wanted, &naming);
  errors.insert(errors.end(), naming.begin(), naming.end());
  std::stable_sort(errors.begin(), errors.end(), [](const std::string& a, const std::string& b) {
    return std::stoul(a.substr(5)) < std::stoul(b.substr(5));  // "line N: ..."
  });
  for (const std::string& e : errors)
    c.io.err << "pmwarden-ctl: " << Printable(c.profileName) << ": " << Printable(e) << "\n";
  if (errors.empty()) return true;
  c.io.err << "pmwarden-ctl: " << Printable(c.profileName) << " is not a profile that "
           << (errors.size() == 1 ? "this installation can take (1 error)"
                                  : "this installation can take (" + std::to_string(errors.size()) +
                                        " errors)")
           << "; nothing written\n";
  return false;
}

namespace {

// A profile with no group under [Locked], no Exclusive=1 and no key asks
// for nothing: an empty file, or one whose maker failed, is told, not
// taken as "already so".
bool namesNothing(const std::string& text) {
  LockProfile profile;
  std::vector<std::string> errors;
  if (!ParseLockProfile(text, &profile, &errors)) return false;
  return profile.locked.empty() && !profile.exclusive && !profile.writeProtect &&
         !profile.saveSettings &&
         std::none_of(profile.restrictions.begin(), profile.restrictions.end(),
                      [](const std::optional<int>& r) { return r.has_value(); });
}

}  // namespace

int RunApply(CommandContext& c) {
  if (StartsLikeLockProfile(c.profileText) && namesNothing(c.profileText)) {
    c.io.err << "pmwarden-ctl: " << Printable(c.profileName)
             << " names nothing to apply (no group under [Locked], no Exclusive=1, no key); "
                "nothing written\n";
    return kCtlRefused;
  }
  EditorChoices wanted;
  if (!WantedByContextProfile(c, &wanted)) return kCtlRefused;
  // Applied with the password, the state it sets is kept for a running
  // watch like any other such change, in place of the one kept before: a
  // watch never fights a profile the keeper applied, its own or another.
  const std::optional<KeptChange> keep = KeptByPassword(c);
  return WriteWanted(c, wanted, "apply", true, keep ? &*keep : nullptr);
}

}  // namespace pmw
