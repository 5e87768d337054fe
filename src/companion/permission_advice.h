// Advice for "permission denied": who owns the folder or file that says no
// to the account the companion runs as, and what would let it through.
#pragma once

#include <string>

namespace pmw {

// The first step on the way to `path` that says no to this process's
// effective account: a folder it may not enter, else the file it may not
// read, else, with `makesInFolder` (a file made or replaced there), the
// folder it may not make files in; named with its owner and mode and what
// mends it (chmod for its owner or group, else chown, or another account
// with --user), as words that follow "permission denied: ". "" when none
// of them says no (an access list, or a mandatory access control). The
// file itself is "it": the words follow a message that names it.
std::string PermissionAdvice(const std::string& path, bool makesInFolder);

// Whether a host's reason for a failure is its "permission denied".
bool IsPermissionDenied(const std::string& reason);

}  // namespace pmw
