// pmwarden-ctl lock TITLE... and unlock TITLE...: groups moved between the
// editor's two lists, by title without regard to case.
#include <algorithm>

#include "companion/commands.h"
#include "companion/group_names.h"
#include "platform/text.h"
#include "progman/group_order.h"

namespace pmw {

namespace {

int move(CommandContext& c, bool locking) {
  const Installation& inst = c.inst;
  EditorChoices wanted = inst.choices;
  GroupItems& from = locking ? wanted.use : wanted.lock;
  GroupItems& to = locking ? wanted.lock : wanted.use;
  std::ostream& err = c.io.err;
  for (const std::string& typed : c.operands) {
    std::optional<std::string> asTitle = TypedTitle(c, typed);
    if (!asTitle) {
      err << "pmwarden-ctl: \"" << Printable(typed)
          << "\" holds a character that no group title can hold (titles are Windows-1252); "
             "nothing written\n";
      return kCtlRefused;
    }
    const std::string& title = *asTitle;
    std::vector<GroupItem> found = GroupsTitled(from, title);
    // No title is so: a group line's entry ("Group3") names its group.
    if (found.empty() && GroupsTitled(to, title).empty()) found = GroupsByEntry(inst, from, title);
    if (found.empty() && !GroupsByEntry(inst, to, title).empty()) continue;  // already so
    if (found.size() == 1) {
      to.push_back(found[0]);
      std::erase_if(from, [&](const GroupItem& i) { return i.entry == found[0].entry; });
      continue;
    }
    if (!GroupsTitled(to, title).empty() && found.empty()) continue;  // already so
    if (found.size() > 1) {
      err << "pmwarden-ctl: \"" << Shown(c, title) << "\" names " << found.size() << " groups:";
      for (const GroupItem& g : found) err << " Group" << Shown(c, inst.scan.GroupEntries[g.entry]);
      err << "; name one by its entry (for example Group" << GroupNumber(inst.scan.GroupEntries[found[0].entry])
          << "); nothing written\n";
    } else {
      err << "pmwarden-ctl: no group is titled \"" << Shown(c, title) << "\"; the groups are:";
      for (const GroupItems* items : {&inst.choices.use, &inst.choices.lock})
        for (const GroupItem& g : *items) err << " \"" << Shown(c, g.title) << "\"";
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
