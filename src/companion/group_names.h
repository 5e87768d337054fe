// How a command line or a profile names a group: by its title, without
// regard to case, or by its group line's entry ("Group3"), which tells
// twin titles apart.
#pragma once

#include <string>
#include <vector>

#include "editor/installation.h"

namespace pmw {

// The items whose titles equal `title` without regard to case.
std::vector<GroupItem> GroupsTitled(const GroupItems& items, const std::string& title);

// The items whose entry is `name` ("Group3", any letter case).
std::vector<GroupItem> GroupsByEntry(const Installation& inst, const GroupItems& items,
                                     const std::string& name);

// Every group of the installation that `name` names: those titled so, or
// when no title is so, the one with that entry.
std::vector<GroupItem> GroupsNamed(const Installation& inst, const std::string& name);

// "Group3": a group's entry as a name.
std::string EntryName(const Installation& inst, const GroupItem& item);

}  // namespace pmw
