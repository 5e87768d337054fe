#include "editor/installation_change.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "platform/dos_paths.h"
#include "platform/text.h"
#include "progman/change_record.h"
#include "progman/file_shape.h"
#include "progman/group_order.h"
#include "progman/write_protection.h"

namespace pmw {

namespace {

const char* protectionWord(Protection p) {
  return p == Protection::On ? "on" : p == Protection::Half ? "half" : "off";
}

// "Group3" for the entry "3=C:\WINDOWS\GAMES.GRP"; "" without a number.
std::string entryName(const std::string& entry) {
  const long n = GroupNumber(entry);
  return n >= 0 ? "Group" + std::to_string(n) : "";
}

// PROGMAN.INI read again, as the next reader will read it, against what
// was asked: each way it differs, none when it is so. The group files are
// not read again: which groups are locked is the group lines' alone.
std::vector<std::string> readBackDifferences(const Installation& in,
                                             const EditorChoices& wanted, FileSystem& fs,
                                             const Environment& env) {
  Installation again;
  std::string err;
  if (!ReadInstallation(fs, in.windowsDir, &again, &err))
    return {"it cannot be read (" + EscapeControlCharacters(err) + ")"};
  const IniLineStore& store = again.store;
  const ProgmanSettings& settings = again.settings;
  GroupTitleReader reader(fs, DriveMap::FromEnvironment(env, fs, in.windowsDir), in.windowsDir);
  reader.ReadsTitles = false;
  GroupScan scan;
  GroupItems use, lock;
  ScanGroups(store, reader, scan, use, lock);

  std::vector<std::string> differences;
  // Groups by their entries: an unreadable group's title is numbered in
  // the order of the scan, which the change itself reorders.
  auto entries = [&](const GroupItems& items) {
    std::multiset<std::string> out;
    for (const GroupItem& item : items)
      if (item.entry < scan.GroupEntries.size()) out.insert(scan.GroupEntries[item.entry]);
    return out;
  };
  for (const auto& [asked, now, word] :
       {std::tuple{&wanted.lock, &lock, "locked"}, std::tuple{&wanted.use, &use, "shown"}}) {
    std::multiset<std::string> found = entries(*now);
    for (const GroupItem& item : *asked) {
      const std::string& entry = in.scan.GroupEntries.at(item.entry);
      if (auto at = found.find(entry); at != found.end()) {
        found.erase(at);
        continue;
      }
      const std::string name = entryName(entry);
      differences.push_back(item.title + (name.empty() ? "" : " (" + name + ")") + " is not " + word);
    }
  }
  for (size_t k = 0; k < kRestrictionCount; ++k) {
    const int asked = ValidRestriction(k, wanted.restrictions[k]);
    if (const int now = ValidRestriction(k, settings.Restrictions[k]); now != asked)
      differences.push_back(std::string(kRestrictionKeys[k].key) + " is " + std::to_string(now) +
                            ", not " + std::to_string(asked));
  }
  if (const Protection now = ReadProtection(in.windowsDir, fs);
      now != (wanted.writeProtect ? Protection::On : Protection::Off))
    differences.push_back(std::string("the write protection is ") + protectionWord(now) + ", not " +
                          (wanted.writeProtect ? "on" : "off"));
  if (wanted.saveSettings && (settings.SaveSettings == 1) != *wanted.saveSettings)
    differences.push_back(std::string("Save Settings on Exit is ") +
                          (*wanted.saveSettings ? "off, not on" : "on, not off"));
  return differences;
}

ChangeOutcome outcome(ChangeStatus status, std::string words = {}) {
  ChangeOutcome out;
  out.status = status;
  out.words = std::move(words);
  return out;
}

// What a save wrote, in the record (the lock is held): a failure is told
// with the outcome and undoes nothing.
ChangeOutcome recorded(ChangeOutcome out, const Installation& in,
                       const std::vector<std::string>& linesBefore, Protection before, FileSystem& fs,
                       const ChangeWitness* witness) {
  if (!witness) return out;
  const Protection after = out.status == ChangeStatus::ProtectionNotSet
                               ? ReadProtection(in.windowsDir, fs)
                               : in.settings.WriteProtect == 1 ? Protection::On : Protection::Off;
  ChangeRecordEntry entry = DescribeChange(fs, linesBefore, in.store.IniLines, &in.scan, before, after);
  entry.program = witness->program;
  entry.command = witness->command;
  entry.windowsDirectory = in.windowsDir;
  entry.outcome = out.status == ChangeStatus::Written            ? "written"
                  : out.status == ChangeStatus::ProtectionNotSet ? "written, protection not as asked"
                                                                 : "written, read back not as asked";
  RecordChange(entry, fs, witness->log, true, &out.recordFailure);
  return out;
}

}  // namespace

bool KeepChange(const Installation& in, const EditorChoices& wanted, const KeptChange& keep,
                FileSystem& fs, std::string* err) {
  std::optional<KeptState> before;
  std::string ignored;
  // An unreadable kept state is replaced: the change is what is wanted now.
  ReadKeptState(fs, in.windowsDir, &before, &ignored, &keep.sealKey);
  KeptState state = KeptStateOf(in.scan, wanted, keep.now);
  std::set<long> shown;
  for (const GroupItem& g : wanted.use)
    if (g.entry < in.scan.GroupEntries.size()) shown.insert(GroupNumber(in.scan.GroupEntries[g.entry]));
  std::vector<TemporaryUnlock> unlocks;
  if (before)
    for (const TemporaryUnlock& u : before->unlocks)
      if (u.until > keep.now && shown.count(u.group) &&
          std::none_of(keep.unlocks.begin(), keep.unlocks.end(),
                       [&](const TemporaryUnlock& n) { return n.group == u.group; }))
        unlocks.push_back(u);
  unlocks.insert(unlocks.end(), keep.unlocks.begin(), keep.unlocks.end());
  // A group shown for a while is locked once its time is up.
  for (const TemporaryUnlock& u : unlocks) state.locked.insert(u.group);
  state.unlocks = std::move(unlocks);
  return WriteKeptState(fs, in.windowsDir, state, keep.sealKey, err);
}

ChangeOutcome PrepareChange(const Installation& in, FileSystem& fs, bool lockHeldSinceRead,
                            int lockWaitMilliseconds, std::unique_ptr<FileLock>* lock) {
  if (!lockHeldSinceRead) {
    std::string err;
    bool held = false;
    *lock = LockInstallation(fs, in.windowsDir, lockWaitMilliseconds, &err, &held);
    if (!*lock) return outcome(held ? ChangeStatus::Busy : ChangeStatus::NotLocked, err);
    if (ChangedOnDisk(in, fs)) {
      lock->reset();
      return outcome(ChangeStatus::ChangedOnDisk);
    }
  }
  // A file that is not Program Manager's, or one whose lines a save would
  // cut or drop, is never written over, by either program.
  const std::string refusal = RefusalToWrite(ShapeOfProgmanIni(in.store.DiskText),
                                             EscapeControlCharacters(ProgmanIniPath(fs, in.windowsDir)));
  if (!refusal.empty()) return outcome(ChangeStatus::Refused, refusal);
  return outcome(ChangeStatus::Written);
}

ChangeOutcome SaveChange(Installation& in, PlannedChange&& plan,
                         const EditorChoices& wanted, FileSystem& fs, const Environment& env,
                         const ChangeWitness* witness, const KeptChange* keep) {
  // The file as it was, for the record of what the save changed.
  const std::vector<std::string> linesBefore = witness ? plan.now : std::vector<std::string>{};
  const Protection protectionBefore = plan.protectionNow;
  ApplyResult result = SavePlanned(in.store, std::move(plan), in.windowsDir, fs);
  if (!result.saved) {
    ChangeOutcome out = outcome(result.progmanExeFailed ? ChangeStatus::ProgmanExeFailed
                                                        : ChangeStatus::NotSaved,
                                result.progmanExeFailed ? result.protectionError : result.saveError);
    out.progmanExeFailed = result.progmanExeFailed;
    return out;
  }
  // The file holds the change from here on: a running watch is to keep it.
  std::string keptError;
  if (keep && !KeepChange(in, wanted, *keep, fs, &keptError))
    keptError = EscapeControlCharacters(keptError);
  if (!result.protectionError.empty()) {
    // PROGMAN.INI holds the rest of the change, but not what was asked of
    // the protection: not done.
    ChangeOutcome out = outcome(ChangeStatus::ProtectionNotSet, result.protectionError);
    out.progmanExeFailed = result.progmanExeFailed;
    out.keptStateError = keptError;
    return recorded(std::move(out), in, linesBefore, protectionBefore, fs, witness);
  }
  // Said written only of what the file is found to hold.
  ChangeOutcome out = outcome(ChangeStatus::Written);
  out.keptStateError = keptError;
  out.differences = readBackDifferences(in, wanted, fs, env);
  if (!out.differences.empty()) out.status = ChangeStatus::ReadBackDiffers;
  return recorded(std::move(out), in, linesBefore, protectionBefore, fs, witness);
}

ChangeOutcome ChangeInstallation(Installation& in, const EditorChoices& wanted,
                                 FileSystem& fs, const Environment& env, bool lockHeldSinceRead,
                                 int lockWaitMilliseconds, const ChangeWitness* witness,
                                 const KeptChange* keep) {
  std::unique_ptr<FileLock> lock;
  ChangeOutcome prepared = PrepareChange(in, fs, lockHeldSinceRead, lockWaitMilliseconds, &lock);
  if (!prepared.done()) return prepared;
  ProgmanSettings applied = in.settings;
  PlannedChange plan = ApplyAndPlan(in.store, in.scan, applied, wanted, in.windowsDir, fs);
  if (plan.changesNothing()) {
    // The store gets its lines back as they were planned: the same as read.
    in.store.IniLines = std::move(plan.after);
    ChangeOutcome out = outcome(ChangeStatus::AlreadySo);
    if (keep && !KeepChange(in, wanted, *keep, fs, &out.keptStateError))
      out.keptStateError = EscapeControlCharacters(out.keptStateError);
    return out;
  }
  in.settings = applied;
  return SaveChange(in, std::move(plan), wanted, fs, env, witness, keep);
}

}  // namespace pmw
