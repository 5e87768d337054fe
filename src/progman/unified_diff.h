// A unified diff of two texts' lines, as `diff -u` prints it: what a change
// to PROGMAN.INI would write, shown before anything is written.
#pragma once

#include <string>
#include <vector>

namespace pmw {

// "" when the lines are equal. Lines are shown without their ends.
std::string UnifiedDiff(const std::vector<std::string>& before, const std::vector<std::string>& after,
                        const std::string& beforeName, const std::string& afterName,
                        size_t context = 3);

}  // namespace pmw
