// pmwarden-ctl check: what is wrong with the installation, each finding
// with what to do about it.
#include <map>
#include <optional>
#include <sstream>

#include "companion/commands.h"
#include "companion/group_names.h"
#include "companion/lock_profile.h"
#include "platform/profile_string.h"
#include "platform/text.h"
#include "progman/file_shape.h"
#include "progman/group_order.h"

namespace pmw {

namespace {

// "Group3", the name by which lock and unlock take the group of an entry
// ("3=C:\WINDOWS\GAMES.GRP"); "" for a line without a number.
std::string entryName(const std::string& entry) {
  const long n = GroupNumber(entry);
  // Zero is a number like the others and gives Group0; only a negative result means that the line
  // has none.
  return n >= 0 ? "Group" + std::to_string(n) : "";
}

// Runs each check in turn, without stopping at the first finding, and returns them in the order
// they are printed. Most look at the installation as it was loaded; the two on write protection
// ask the file system again. Nothing is changed here.
std::vector<Finding> findingsOf(const CommandContext& c) {
  const Installation& inst = c.inst;
  std::vector<Finding> findings;
  auto add = [&](const char* kind, std::string group, std::string key, std::string words) {
    findings.push_back({kind, std::move(group), std::move(key), std::move(words)});
  };
  // The shape is judged from the file's text as it is on disk, not from the lines it was split
  // into.
  IniShape shape = ShapeOfProgmanIni(inst.store.DiskText);
  // Only restore writes over such a file, putting a whole copy back.
  for (const std::string& why : shape.foreign)
    add("foreignFile", "", "",
        "PROGMAN.INI: " + why +
            "; no other command writes over it: pmwarden-ctl restore puts a backup back "
            "(pmwarden-ctl backups lists them)");
  for (const std::string& why : shape.lossy)
    add("saveWouldDamage", "", "",
        "PROGMAN.INI: " + why +
            "; mend it by hand, or pmwarden-ctl restore puts a backup back "
            "(pmwarden-ctl backups lists them); no other command writes over it");
  // GroupTitles, GroupEntries, unreadable and groupShapes are matched by index. unreadable may be
  // shorter than the rest, and a missing flag counts as readable; groupShapes must cover every
  // group, as at throws otherwise.
  for (size_t i = 0; i < inst.scan.GroupTitles.size(); ++i) {
    const std::string& entry = inst.scan.GroupEntries[i];
    if (i < inst.scan.unreadable.size() && inst.scan.unreadable[i]) {
      add("groupFileUnreadable", entryName(entry), "",
          "Group" + entry + ": the group file is missing or unreadable; restore it or remove the line");
      // A file that could not be read is told once and not also as damaged.
      continue;
    }
    if (const std::string& why = inst.groupShapes.at(i); !why.empty())
      add("groupFileDamaged", entryName(entry), "",
          "Group" + entry + ": " + why + "; restore the group file or remove the line");
  }
  // noGroupLines holds indexes into IniLines, not the lines themselves.
  for (size_t line : inst.scan.noGroupLines) {
    const std::string& text = inst.store.IniLines[line];
    // A line without = is taken whole as the key.
    std::string key = text.substr(0, text.find('='));
    // The size of the marker's array counts its closing null, hence the 1 taken off.
    if (key.starts_with(kLockMarker)) key.erase(0, std::size(kLockMarker) - 1);
    key.erase(0, key.find_first_not_of(" \t"));
    // On a key of blanks alone the line above has already emptied it; find_last_not_of then gives
    // npos, which wraps to 0 when 1 is added, so the erase is still valid.
    key.erase(key.find_last_not_of(" \t") + 1);
    add("noGroupLine", "", key,
        text + ": Program Manager loads no group from this line (a group's key is Group and "
               "its number, as Group1); correct its key or remove the line");
  }
  // Counts every group line by number and by file, also those whose group file is unreadable, so
  // that repeats show up whatever state the files are in.
  std::map<long, int> groupNumbers;
  std::map<std::string, int> groupFiles;
  for (const std::string& entry : inst.scan.GroupEntries) {
    ++groupNumbers[GroupNumber(entry)];
    // Blanks after the = are dropped and the case is levelled, so 1=C:\WINDOWS\GAMES.GRP and 4=
    // c:\windows\games.grp count as two lines for one file.
    std::string file = entry.substr(entry.find('=') + 1);
    file.erase(0, file.find_first_not_of(" \t"));
    ++groupFiles[UpperCase(file)];
  }
  for (const auto& [n, count] : groupNumbers)
    if (count > 1)
      add("groupNumberRepeated", "Group" + std::to_string(n), "",
          "Group" + std::to_string(n) + ": " + std::to_string(count) +
              " group lines have this number; renumber all but one");
  for (const auto& [file, count] : groupFiles)
    if (count > 1)
      add("groupFileRepeated", "", "",
          file + ": " + std::to_string(count) + " group lines name this file; remove all but one");
  std::string order = FindKeyText(inst.store, "[SETTINGS]", "ORDER");
  // An installation without groups needs no Order= line, so its absence is told only when there
  // are group lines.
  if (order == kNullText && !inst.scan.GroupEntries.empty())
    add("orderMissing", "", "Order",
        "[Settings] has no Order= line, and Program Managers that load their groups "
        "by it (Wine's) show none; let Program Manager write it: turn Save Settings "
        "on Exit on, leave Program Manager once, then turn it off again");
  if (order != kNullText) {
    std::map<long, int> listed;
    std::istringstream words(order);
    for (std::string w; words >> w;) ++listed[GroupNumber(w + "=")];
    for (const auto& [n, count] : listed) {
      // Words that are no number are passed over.
      if (n < 0) continue;
      bool locked = false;
      // A lock item points into GroupEntries by its entry index, so its number is looked up there
      // and not taken from its title.
      for (const GroupItem& item : inst.choices.lock)
        locked = locked || GroupNumber(inst.scan.GroupEntries[item.entry]) == n;
      const std::string group = "Group" + std::to_string(n);
      if (count > 1)
        add("orderRepeated", group, "Order",
            "Order=: " + std::to_string(n) + " is listed " + std::to_string(count) + " times; list it once");
      // A locked group is told as locked even when it has no group line left under its number.
      // This check is apart from the one for repeats, so one number can give two findings.
      if (!groupNumbers.count(n) || locked)
        add(locked ? "orderLockedGroup" : "orderUnknownGroup", group, "Order",
            "Order=: " + std::to_string(n) + (locked ? " is a locked group" : " has no group line") +
                "; remove it from Order= (pmwarden-ctl lock or unlock writes it right)");
    }
  }
  // The group Program Manager starts with, as the line spells it.
  std::string startup = kNullText;
  // FindHeader gives a negative result when there is no [Settings] section; the search starts on
  // the line after the header and ends with the section.
  if (long h = FindHeader(inst.store, "[SETTINGS]"); h >= 0)
    for (size_t i = static_cast<size_t>(h) + 1; i < SectionEnd(inst.store, h); ++i)
      if (LineHoldsKey(inst.store.IniLines[i], "STARTUP")) {
        startup = ProfileValueOf(inst.store.IniLines[i]);
        // The first matching line decides; later ones are not looked at.
        break;
      }
  // Titles are compared without regard to case, so Startup=games matches a locked group titled
  // Games.
  if (startup != kNullText)
    for (const GroupItem& item : inst.choices.lock)
      if (EqualsIgnoreCase(item.title, startup))
        add("startupLocked", EntryName(inst, item), "Startup",
            "Startup=" + startup + ": a locked group is still started; clear Startup=");
  // The optional is empty when no change was cut off; otherwise its value says whether protection
  // was being turned on. A cut-off change also leaves the two files out of step, so the general
  // half-done finding is tried only when this one does not apply.
  if (std::optional<bool> asked = InterruptedProtectionChange(inst.windowsDir, c.fs))
    add("changeInterrupted", "", "WriteProtect",
        *asked ? "The write protection was being turned on when the change was cut "
                 "off: PROGMAN.EXE carries the harmless text but PROGMAN.INI is still "
                 "writable; the next command that writes completes it (pmwarden-ctl "
                 "protect on, to change nothing else)"
               : "The write protection was being turned off when the change was cut "
                 "off: PROGMAN.EXE warns of it again but PROGMAN.INI is still read-only; "
                 "the next command that writes completes it (pmwarden-ctl protect off, "
                 "to change nothing else)");
  else if (ReadProtection(inst.windowsDir, c.fs) == Protection::Half)
    add("protectionHalf", "", "WriteProtect",
        inst.settings.WriteProtect ? "PROGMAN.INI is read-only but PROGMAN.EXE warns of it; run "
                                     "pmwarden-ctl protect on (or protect off)"
                                   : "PROGMAN.EXE carries the harmless text but PROGMAN.INI is writable; "
                                     "run pmwarden-ctl protect on (or protect off)");
  // Told whether or not a group is locked at the moment.
  if (inst.settings.SaveSettings)
    add("saveSettingsOn", "", "SaveSettings",
        "[Settings] SaveSettings=1: Program Manager saves over the locks on exit; "
        "turn Save Settings on Exit off (pmwarden-ctl save-settings off)");
  if (!c.passwordInClearIn.empty())
    add("passwordInClear", "", "",
        "The password is kept as earlier versions kept it, scrambled at the end of " + c.passwordInClearIn +
            ": whoever may read that file can decode it. The first time it is given to "
            "a program that may write the file it is stored as a verifier: as root, run "
            "sudo pmwarden-ctl passwd and give the same password as the old and the new one");
  // Without the windows program beside it, its menu is not there to use.
  if (!c.passwordSet)
    add("noPassword", "", "",
        c.windowsBeside ? "No password is set: anyone on this host can undo the locks with "
                          "pmwarden-ctl or pmwarden; set one in the lock editor's Password menu"
                        : "No password is set: anyone on this host can undo the locks with "
                          "pmwarden-ctl; set one with pmwarden-ctl passwd");
  return findings;
}

}  // namespace

// Builds the JSON by hand on one line: an empty list gives {"findings": []}, and an empty group or
// key becomes null. kind is written without escaping, so it must stay a plain word with no quotes
// or backslashes.
std::string FindingsJson(const std::vector<Finding>& findings) {
  std::string out = "{\"findings\": [";
  auto orNull = [](const std::string& name) { return name.empty() ? std::string("null") : JsonString(name); };
  for (size_t i = 0; i < findings.size(); ++i) {
    const Finding& f = findings[i];
    out += std::string(i ? ", " : "") + "{\"kind\": \"" + f.kind + "\", \"group\": " + orNull(f.group) +
           ", \"key\": " + orNull(f.key) + ", \"message\": " + JsonString(f.words) + "}";
  }
  return out + "]}\n";
}

// With a profile, its differences from the installation come first, then the installation's own
// findings. Any finding gives kCtlChanges, which callers can tell from kCtlRefused, returned when
// the profile itself cannot be used.
int RunCheck(CommandContext& c) {
  std::vector<Finding> findings;
  if (c.asProfile) {
    EditorChoices wanted;
    // The errors have already been written by then, and nothing goes to standard output, not even
    // with JSON asked for.
    if (!WantedByContextProfile(c, &wanted)) return kCtlRefused;
    const Installation& inst = c.inst;
    for (Finding& d : DriftFrom(inst, ReadProtection(inst.windowsDir, c.fs), wanted)) {
      d.words = "Profile: " + d.words;
      findings.push_back(std::move(d));
    }
    // What apply would write although no part of the state differs:
    // group lines or Order= out of step with the lists.
    if (PlannedChange plan =
            PlanChanges(inst.store, inst.scan, inst.settings, wanted, inst.windowsDir, c.fs);
        findings.empty() && !plan.changesNothing() && !WritesNothingOfWeight(plan))
      findings.push_back({"profileLines", "", "",
                          "Profile: PROGMAN.INI's group lines or Order= are not as the profile's state "
                          "has them written; pmwarden-ctl apply writes them so"});
  }
  // Added after the profile's part because the test for findings.empty() above must see the
  // profile's differences alone.
  for (Finding& f : findingsOf(c)) findings.push_back(std::move(f));
  // JSON is printed also when there is nothing to tell, so a reader always gets a whole object.
  if (c.asJson)
    c.io.out << FindingsJson(findings);
  else if (findings.empty())
    c.io.out << "No problems found.\n";
  else
    for (const Finding& f : findings) c.io.out << Shown(c, f.words) << "\n";
  return findings.empty() ? kCtlDone : kCtlChanges;
}

}  // namespace pmw
