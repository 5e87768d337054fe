// pmwarden-ctl lock TITLE... and unlock TITLE...: groups moved between the
// editor's two lists, by title without regard to case.
#include <algorithm>
#include <unordered_map>
#include <utility>

#include "companion/commands.h"
#include "companion/duration.h"
#include "companion/group_names.h"
#include "platform/text.h"
#include "progman/group_order.h"

namespace pmw {

namespace {

// Every group by its title in upper case and, once a name is no title,
// by its entry, each in the order of the list it came from (the one
// groups move from first), and which list each group is in now: a title
// is looked up in the time of a few, not by a walk through every group.
struct GroupIndex {
  const Installation& inst;
  std::vector<const GroupItem*> groups;
  std::unordered_map<std::string, std::vector<size_t>> byTitle, byEntry;
  std::vector<bool> inFrom;

  GroupIndex(const Installation& i, const GroupItems& from, const GroupItems& to)
      : inst(i), inFrom(i.scan.GroupEntries.size(), false) {
    for (const GroupItems* items : {&from, &to})
      for (const GroupItem& g : *items) {
        byTitle[UpperCase(g.title)].push_back(groups.size());
        groups.push_back(&g);
        inFrom[g.entry] = items == &from;
      }
  }
  std::vector<GroupItem> titled(const std::string& name, bool fromList) { return in(byTitle, name, fromList); }
  std::vector<GroupItem> byItsEntry(const std::string& name, bool fromList) {
    if (byEntry.empty())
      for (size_t n = 0; n < groups.size(); ++n) byEntry[UpperCase(EntryName(inst, *groups[n]))].push_back(n);
    return in(byEntry, name, fromList);
  }

 private:
  // The groups so named in the list they move from, or in the other.
  std::vector<GroupItem> in(const std::unordered_map<std::string, std::vector<size_t>>& by,
                            const std::string& name, bool fromList) const {
    std::vector<GroupItem> found;
    if (auto it = by.find(UpperCase(name)); it != by.end())
      for (size_t n : it->second)
        if (inFrom[groups[n]->entry] == fromList) found.push_back(*groups[n]);
    return found;
  }
};

int move(CommandContext& c, bool locking) {
  const Installation& inst = c.inst;
  EditorChoices wanted = inst.choices;
  GroupItems& from = locking ? wanted.use : wanted.lock;
  GroupItems& to = locking ? wanted.lock : wanted.use;
  GroupIndex index(inst, from, to);
  GroupItems moved, named;  // named: every group the command names, moved or already so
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
    std::vector<GroupItem> found = index.titled(title, true);
    const bool titledInTo = !index.titled(title, false).empty();
    // No title is so: a group line's entry ("Group3") names its group.
    if (found.empty() && !titledInTo) found = index.byItsEntry(title, true);
    if (found.empty())
      if (std::vector<GroupItem> there = index.byItsEntry(title, false); !there.empty()) {
        named.insert(named.end(), there.begin(), there.end());
        continue;  // already so
      }
    if (found.size() == 1) {
      moved.push_back(found[0]);
      named.push_back(found[0]);
      index.inFrom[found[0].entry] = false;
      continue;
    }
    if (titledInTo && found.empty()) {
      std::vector<GroupItem> there = index.titled(title, false);
      named.insert(named.end(), there.begin(), there.end());
      continue;  // already so
    }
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
  std::erase_if(from, [&](const GroupItem& g) { return !index.inFrom[g.entry]; });
  to.insert(to.end(), moved.begin(), moved.end());
  SortByTitle(wanted.use);
  SortByTitle(wanted.lock);
  // A group named twice (by its title and its entry) is one group.
  std::vector<bool> seen(inst.scan.GroupEntries.size(), false);
  std::erase_if(named, [&](const GroupItem& g) {
    const bool twice = seen[g.entry];
    seen[g.entry] = true;
    return twice;
  });
  // Set with the password: a running watch keeps it, and locks the groups
  // unlocked --for again when their time is up.
  std::optional<KeptChange> keep = KeptByPassword(c);
  if (c.forSeconds > 0 && !keep) {
    c.io.err << "pmwarden-ctl: unlock --for keeps the time to lock again sealed with the password, "
                "which only root and the group pmwarden may do; nothing written\n";
    return kCtlRefused;
  }
  if (c.forSeconds > 0)
    for (const GroupItem& g : named)
      keep->unlocks.push_back({GroupNumber(inst.scan.GroupEntries[g.entry]), keep->now + c.forSeconds});
  const int code = WriteWanted(c, wanted, locking ? "lock" : "unlock", false, keep ? &*keep : nullptr);
  if (code != kCtlDone || c.forSeconds == 0 || c.asJson) return code;
  for (const GroupItem& g : named)
    c.io.out << "\"" << Shown(c, g.title) << "\" is unlocked until " << LocalTimeText(keep->now + c.forSeconds)
             << " (" << DurationText(c.forSeconds) << "); pmwarden-ctl watch locks it again then.\n";
  std::string why;
  const std::optional<bool> runs = WatchRuns(c.fs, inst.windowsDir, &why);
  if (!runs)
    c.io.err << "pmwarden-ctl: cannot tell whether pmwarden-ctl watch runs on this installation ("
             << Printable(why) << "): unless one runs, nothing locks the groups again\n";
  else if (!*runs)
    c.io.err << "pmwarden-ctl: no pmwarden-ctl watch runs on this installation: nothing locks the "
                "groups again until one starts (it locks them at its start once their time is up)\n";
  return code;
}

}  // namespace

int RunLock(CommandContext& c) { return move(c, true); }
int RunUnlock(CommandContext& c) { return move(c, false); }

}  // namespace pmw
