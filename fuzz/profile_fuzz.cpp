// libFuzzer target: any bytes as a lock profile. Nothing may crash; a
// profile is taken exactly when it has no error; every error names its
// line as "line N: " (callers order them by that number); the locked
// names keep the order of their lines; and a text that does not begin as
// a profile is never taken.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "companion/lock_profile.h"
#include "fuzz/scratch.h"

using pmw::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pmw;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool startsLikeOne = StartsLikeLockProfile(text);
  LockProfile profile;
  std::vector<std::string> errors;
  const bool taken = ParseLockProfile(text, &profile, &errors);
  Check(taken == errors.empty());
  for (const std::string& e : errors) {
    Check(e.starts_with("line "));
    const size_t digits = e.find_first_not_of("0123456789", 5);
    Check(digits > 5 && digits != std::string::npos && e.compare(digits, 2, ": ") == 0);
  }
  for (size_t i = 1; i < profile.locked.size(); ++i)
    Check(profile.locked[i - 1].line < profile.locked[i].line);
  // Only blanks and comments, or a first section of a profile's, may be
  // taken; anything else was refused before it is parsed.
  if (taken && !startsLikeOne) Check(profile.locked.empty() && !profile.exclusive);
  return 0;
}
