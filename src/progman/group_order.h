// Program Manager's Order= line in [Settings], the numbers of the groups
// it loads, in the order it loads them. A number there whose group line is
// commented out makes some Program Managers fail (Wine's hangs loading,
// Windows 3.1 reports a group file error), so the line follows the locks:
// a locked group's number leaves it, an unlocked group's number is there,
// added at the end as Program Manager adds a new group.
#pragma once

#include <string>
#include <vector>

#include "progman/groups.h"
#include "progman/ini_lines.h"

namespace pmw {

// The group number of an entry "N=path" ("Group" and the marker already
// taken off; blanks before "=" allowed, as the profile functions trim a
// key), or -1 when it has none.
long GroupNumber(const std::string& entry);

// The Order= line with every number of `locked`, and every number that is
// no group's at all, taken out (with the blanks before it), and every
// number of `unlocked` it lacks added at the end in ascending order; the
// rest of the line keeps its spelling and spacing, and a number listed
// twice stays so.
std::string OrderLineFor(const std::string& line, const std::vector<long>& locked,
                         const std::vector<long>& unlocked);

// Rewrites the Order= line of [Settings] in IniLines for the two lists; a
// file without one gets none.
void WriteOrderLine(IniLineStore& store, const GroupScan& scan, const GroupItems& use,
                    const GroupItems& lock);

}  // namespace pmw
