/*
 * Turns a name into the groups it may mean, searching both of the installation's lists. Titles are
 * tried first and entries only when no title matches, so a group titled "Group3" hides another
 * whose entry is Group3. Each lookup returns all its matches, so the caller has to deal with none
 * or several.
 */
#include "companion/group_names.h"

#include "platform/text.h"
#include "progman/group_order.h"

namespace pmw {

std::vector<GroupItem> GroupsTitled(const GroupItems& items, const std::string& title) {
  std::vector<GroupItem> found;
  for (const GroupItem& item : items)
    if (EqualsIgnoreCase(item.title, title)) found.push_back(item);
  return found;
}

std::vector<GroupItem> GroupsByEntry(const Installation& inst, const GroupItems& items,
                                     const std::string& name) {
  std::vector<GroupItem> found;
  const std::string upper = UpperCase(name);
  // Also keeps an empty name from matching an item whose EntryName is "".
  if (!upper.starts_with("GROUP")) return found;
  for (const GroupItem& item : items)
    if (upper == UpperCase(EntryName(inst, item))) found.push_back(item);
  return found;
}

std::vector<GroupItem> GroupsNamed(const Installation& inst, const std::string& name) {
  std::vector<GroupItem> found;
  for (const GroupItems* items : {&inst.choices.use, &inst.choices.lock})
    for (const GroupItem& item : GroupsTitled(*items, name)) found.push_back(item);
  if (!found.empty()) return found;
  for (const GroupItems* items : {&inst.choices.use, &inst.choices.lock})
    for (const GroupItem& item : GroupsByEntry(inst, *items, name)) found.push_back(item);
  return found;
}

std::string EntryName(const Installation& inst, const GroupItem& item) {
  long n = GroupNumber(inst.scan.GroupEntries[item.entry]);
  return n >= 0 ? "Group" + std::to_string(n) : "";
}

}  // namespace pmw
