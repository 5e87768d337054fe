// A piece of a test run in a child process of its own: for what changes
// the process for good (its user, its rights), which the test's process
// must not take on.
#pragma once

#include <functional>
#include <optional>

namespace pmw::test {

// Runs `child` in a forked process, which ends with what it returns; the
// exit code, or nothing when no child could be started or it did not end
// by itself (a signal).
std::optional<int> ExitCodeOfChild(const std::function<int()>& child);

}  // namespace pmw::test
