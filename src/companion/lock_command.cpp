// pmwarden-ctl lock TITLE... and unlock TITLE...: groups moved between the
// editor's two lists, by title without regard to case.
#include <algorithm>

#include "companion/commands.h"
#include "platform/text.h"

namespace pmw {

namespace {

// The group items whose titles equal `title` without regard to case.
std::vector<GroupItem> matching(const GroupItems& items, const std::string& title) {
  std::vector<GroupItem> found;
  for (const GroupItem& item : items)
    if (EqualsIgnoreCase(item.title, title)) found.push_back(item);
  return found;
}

int move(CommandContext& c, bool locking) {
  const Installation& inst = c.inst;
  EditorChoices wanted = inst.choices;
  GroupItems& from = locking ? wanted.use : wanted.lock;
  GroupItems& to = locking ? wanted.lock : wanted.use;
  std::ostream& err = c.io.err;
  for (const std::string& title : c.operands) {
    std::vector<GroupItem> found = matching(from, title);
    if (found.size() == 1) {
      to.push_back(found[0]);
      std::erase_if(from, [&](const GroupItem& i) { return i.entry == found[0].entry; });
      continue;
    }
    if (!matching(to, title).empty() && found.empty()) continue;  // already so
    if (found.size() > 1) {
      err << "pmwarden-ctl: \"" << Printable(title) << "\" names " << found.size() << " groups:";
      for (const GroupItem& g : found) err << " Group" << Printable(inst.scan.GroupEntries[g.entry]);
      err << "; nothing written\n";
    } else {
      err << "pmwarden-ctl: no group is titled \"" << Printable(title) << "\"; the groups are:";
      for (const GroupItems* items : {&inst.choices.use, &inst.choices.lock})
        for (const GroupItem& g : *items) err << " \"" << Printable(g.title) << "\"";
      err << "; nothing written\n";
    }
    return kCtlRefused;
  }
  SortByTitle(wanted.use);
  SortByTitle(wanted.lock);
  return WriteWanted(c, wanted, locking ? "lock" : "unlock");
}

}  // namespace

int RunLock(CommandContext& c) { return move(c, true); }
int RunUnlock(CommandContext& c) { return move(c, false); }

}  // namespace pmw
