// pmwarden-ctl check: what is wrong with the installation, each finding
// with what to do about it.
#include <map>
#include <optional>
#include <sstream>

#include "companion/commands.h"
#include "companion/lock_profile.h"
#include "platform/text.h"
#include "progman/file_shape.h"
#include "progman/group_order.h"

namespace pmw {

namespace {

std::vector<std::string> findingsOf(const CommandContext& c) {
  const Installation& inst = c.inst;
  std::vector<std::string> findings;
  IniShape shape = ShapeOfProgmanIni(inst.store.DiskText);
  for (const std::string& why : shape.foreign)
    findings.push_back("PROGMAN.INI: " + why + "; pmwarden-ctl writes nothing over it");
  for (const std::string& why : shape.lossy)
    findings.push_back("PROGMAN.INI: " + why + "; mend it by hand (pmwarden-ctl writes nothing over it)");
  for (size_t i = 0; i < inst.scan.GroupTitles.size(); ++i) {
    const std::string& entry = inst.scan.GroupEntries[i];
    if (inst.scan.GroupTitles[i].starts_with("[ERROR")) {
      findings.push_back("Group" + entry +
                         ": the group file is missing or unreadable; restore it or remove the line");
      continue;
    }
    if (const std::string& why = inst.groupShapes.at(i); !why.empty())
      findings.push_back("Group" + entry + ": " + why + "; restore the group file or remove the line");
  }
  std::map<long, int> groupNumbers;
  std::map<std::string, int> groupFiles;
  for (const std::string& entry : inst.scan.GroupEntries) {
    ++groupNumbers[GroupNumber(entry)];
    std::string file = entry.substr(entry.find('=') + 1);
    file.erase(0, file.find_first_not_of(" \t"));
    ++groupFiles[UpperCase(file)];
  }
  for (const auto& [n, count] : groupNumbers)
    if (count > 1)
      findings.push_back("Group" + std::to_string(n) + ": " + std::to_string(count) +
                         " group lines have this number; renumber all but one");
  for (const auto& [file, count] : groupFiles)
    if (count > 1)
      findings.push_back(file + ": " + std::to_string(count) +
                         " group lines name this file; remove all but one");
  std::string order = FindKeyText(inst.store, "[SETTINGS]", "ORDER");
  if (order == kNullText && !inst.scan.GroupEntries.empty())
    findings.push_back("[Settings] has no Order= line, and Program Managers that load their groups "
                       "by it (Wine's) show none; let Program Manager write it: turn Save Settings "
                       "on Exit on, leave Program Manager once, then turn it off again");
  if (order != kNullText) {
    std::map<long, int> listed;
    std::istringstream words(order);
    for (std::string w; words >> w;) ++listed[GroupNumber(w + "=")];
    for (const auto& [n, count] : listed) {
      if (n < 0) continue;
      bool locked = false;
      for (const GroupItem& item : inst.choices.lock)
        locked = locked || GroupNumber(inst.scan.GroupEntries[item.entry]) == n;
      if (count > 1)
        findings.push_back("Order=: " + std::to_string(n) + " is listed " + std::to_string(count) +
                           " times; list it once");
      if (!groupNumbers.count(n) || locked)
        findings.push_back("Order=: " + std::to_string(n) +
                           (locked ? " is a locked group" : " has no group line") +
                           "; remove it from Order= (pmwarden-ctl lock or unlock writes it right)");
    }
  }
  // The group Program Manager starts with, as the line spells it.
  std::string startup = kNullText;
  if (long h = FindHeader(inst.store, "[SETTINGS]"); h >= 0)
    for (size_t i = static_cast<size_t>(h) + 1; i < SectionEnd(inst.store, h); ++i)
      if (UpperCase(inst.store.IniLines[i]).starts_with("STARTUP="))
        startup = inst.store.IniLines[i].substr(8);
  if (startup != kNullText)
    for (const GroupItem& item : inst.choices.lock)
      if (EqualsIgnoreCase(item.title, startup))
        findings.push_back("Startup=" + startup + ": a locked group is still started; clear Startup=");
  if (std::optional<bool> asked = InterruptedProtectionChange(inst.windowsDir, c.fs))
    findings.push_back(*asked ? "The write protection was being turned on when the change was cut "
                                "off: PROGMAN.EXE carries the harmless text but PROGMAN.INI is still "
                                "writable; the next command that writes completes it (pmwarden-ctl "
                                "protect on, to change nothing else)"
                              : "The write protection was being turned off when the change was cut "
                                "off: PROGMAN.EXE warns of it again but PROGMAN.INI is still read-only; "
                                "the next command that writes completes it (pmwarden-ctl protect off, "
                                "to change nothing else)");
  else if (ReadProtection(inst.windowsDir, c.fs) == Protection::Half)
    findings.push_back(inst.settings.WriteProtect
                           ? "PROGMAN.INI is read-only but PROGMAN.EXE warns of it; run "
                             "pmwarden-ctl protect on (or protect off)"
                           : "PROGMAN.EXE carries the harmless text but PROGMAN.INI is writable; "
                             "run pmwarden-ctl protect on (or protect off)");
  if (inst.settings.SaveSettings)
    findings.push_back("[Settings] SaveSettings=1: Program Manager saves over the locks on exit; "
                       "turn Save Settings on Exit off (pmwarden-ctl save-settings off)");
  if (!c.passwordInClearIn.empty())
    findings.push_back("The password is kept as earlier versions kept it, scrambled at the end of " +
                       c.passwordInClearIn +
                       ": whoever may read that file can decode it. The first time it is given to "
                       "a program that may write the file it is stored as a verifier: as root, run "
                       "sudo pmwarden-ctl passwd and give the same password as the old and the new one");
  if (!c.passwordSet)
    findings.push_back("No password is set: anyone on this host can undo the locks with "
                       "pmwarden-ctl or pmwarden; set one in the lock editor's Password menu");
  return findings;
}

}  // namespace

int RunCheck(CommandContext& c) {
  std::vector<std::string> findings;
  if (c.asProfile) {
    EditorChoices wanted;
    if (!WantedByContextProfile(c, &wanted)) return kCtlRefused;
    const Installation& inst = c.inst;
    for (const std::string& d : DriftFrom(inst, ReadProtection(inst.windowsDir, c.fs), wanted))
      findings.push_back("Profile: " + d);
    // What apply would write although no part of the state differs:
    // group lines or Order= out of step with the lists.
    if (PlannedChange plan =
            PlanChanges(inst.store, inst.scan, inst.settings, wanted, inst.windowsDir, c.fs);
        findings.empty() && !plan.changesNothing() && !WritesNothingOfWeight(plan))
      findings.push_back("Profile: PROGMAN.INI's group lines or Order= are not as the profile's state "
                         "has them written; pmwarden-ctl apply writes them so");
  }
  for (std::string& f : findingsOf(c)) findings.push_back(std::move(f));
  for (const std::string& f : findings) c.io.out << Shown(c, f) << "\n";
  if (findings.empty()) c.io.out << "No problems found.\n";
  return findings.empty() ? kCtlDone : kCtlChanges;
}

}  // namespace pmw
