/*
 * Keeps the wanted state in a sealed text file in the backup folder, so that a watch can return to
 * it later. Writing goes from KeptStateOf through KeptStateText to the seal; reading checks the
 * seal, strips it, parses the rest, and WantedByKeptState turns the result back into choices.
 * Groups are kept by number, because the indexes in the choices hold only for one scan. Unlock
 * times are compared with a `now` the caller passes, and a separate lock file tells whether a
 * watch is running.
 */
#include "editor/kept_state.h"

#include <algorithm>
#include <charconv>
#include <ctime>

#include "access/password.h"
#include "platform/file_services.h"
#include "progman/backups.h"
#include "progman/group_order.h"

namespace pmw {

namespace {

// Accepts only a whole, non-negative number. Eighteen digits always fit in an int64_t, whose
// largest value has nineteen. "12a" fails because parsing stops before the end, and "-5" because
// it is below zero. *out may be changed even on false.
bool number(std::string_view text, int64_t* out) {
  if (text.empty() || text.size() > 18) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && end == text.data() + text.size() && *out >= 0;
}

// Gives -1 for an index outside the scan. The parser refuses negative numbers, so -1 never matches
// a group read from the file.
long groupOf(const GroupScan& scan, const GroupItem& item) {
  return item.entry < scan.GroupEntries.size() ? GroupNumber(scan.GroupEntries[item.entry]) : -1;
}

}  // namespace

std::string KeptStatePath(FileSystem& fs, const std::string& windowsDir) {
  return JoinPath(BackupFolder(fs, windowsDir), kKeptStateName);
}

std::string KeptStateText(const KeptState& state) {
  std::string out =
      "; The state last set with PMWarden's password, and the groups unlocked for a\n"
      "; while: pmwarden-ctl watch keeps to it until a profile is applied again.\n"
      "[Wanted]\nSet=" + std::to_string(state.setAt) + "\nLocked=";
  // The comma goes before each number but the first: groups 3 and 7 give "Locked=3,7". With no
  // groups the value is empty, which the parser reads back as none locked.
  bool first = true;
  for (long g : state.locked) {
    out += (first ? "" : ",") + std::to_string(g);
    first = false;
  }
  out += "\n";
  for (size_t k = 0; k < kRestrictionCount; ++k)
    out += std::string(kRestrictionKeys[k].key) + "=" + std::to_string(state.restrictions[k]) + "\n";
  out += std::string("WriteProtect=") + (state.writeProtect ? "1" : "0") + "\n";
  // Without a choice the line is left out, so that reading gives an empty optional again rather
  // than "off".
  if (state.saveSettings) out += std::string("SaveSettings=") + (*state.saveSettings ? "1" : "0") + "\n";
  out += "[Unlocked]\n";
  for (const TemporaryUnlock& u : state.unlocks)
    out += "Group" + std::to_string(u.group) + "=" + std::to_string(u.until) + "\n";
  return out;
}

// Strict on purpose: one unknown line or value out of range refuses the whole text. On false
// *state may be partly filled and must not be used. A restriction key that is absent keeps its
// default.
bool ParseKeptState(const std::string& text, KeptState* state, std::string* err) {
  *state = KeptState{};
  enum { None, Wanted, Unlocked } section = None;
  size_t at = 0, line = 0;
  bool sawSet = false;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view l(text.data() + at, end - at);
    at = end + 1;
    ++line;
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    if (l.empty() || l.front() == ';') continue;
    auto bad = [&] {
      *err = "line " + std::to_string(line) + " is not one PMWarden writes there";
      return false;
    };
    if (l == "[Wanted]") { section = Wanted; continue; }
    if (l == "[Unlocked]") { section = Unlocked; continue; }
    const size_t eq = l.find('=');
    // A key is refused until a section header has been seen.
    if (eq == std::string_view::npos || section == None) return bad();
    const std::string_view key = l.substr(0, eq), value = l.substr(eq + 1);
    int64_t n = 0;
    if (section == Unlocked) {
      int64_t group = 0;
      // "Group3=5000" gives group 3 until 5000; "Group=5000" fails, as an empty string is no
      // number.
      if (!key.starts_with("Group") || !number(key.substr(5), &group) || !number(value, &n)) return bad();
      state->unlocks.push_back({static_cast<long>(group), n});
      continue;
    }
    if (key == "Set") {
      if (!number(value, &n)) return bad();
      state->setAt = n;
      sawSet = true;
    } else if (key == "Locked") {
      size_t from = 0;
      // For "3,7" the first comma is at 1, giving "3"; the next search finds none, so the end at 3
      // is used, giving "7". "3,,7" is refused for its empty part, while a trailing comma ends the
      // loop and passes.
      while (from < value.size()) {
        size_t comma = std::min(value.find(',', from), value.size());
        if (!number(value.substr(from, comma - from), &n)) return bad();
        state->locked.insert(static_cast<long>(n));
        from = comma + 1;
      }
    } else if (key == "WriteProtect" || key == "SaveSettings") {
      if (value != "0" && value != "1") return bad();
      if (key == "WriteProtect") state->writeProtect = value == "1";
      else state->saveSettings = value == "1";
    } else {
      auto row = std::find_if(std::begin(kRestrictionKeys), std::end(kRestrictionKeys),
                              [&](const RestrictionKey& r) { return key == r.key; });
      // The row's position in the table is also the index into restrictions, and its `highest`
      // bounds the value.
      if (row == std::end(kRestrictionKeys) || !number(value, &n) || n > row->highest) return bad();
      state->restrictions[static_cast<size_t>(row - std::begin(kRestrictionKeys))] = static_cast<int>(n);
    }
  }
  if (!sawSet) {
    *err = "it holds no [Wanted] Set= line";
    return false;
  }
  return true;
}

// An absent file is success with *state empty; false means that a file is there but cannot be
// used. Without a sealKey the seal line must still be present, but its value is not compared.
bool ReadKeptState(FileSystem& fs, const std::string& windowsDir, std::optional<KeptState>* state,
                   std::string* err, const std::string* sealKey) {
  state->reset();
  const std::string path = KeptStatePath(fs, windowsDir);
  if (!fs.exists(path)) return true;
  std::string text, why;
  KeptState kept;
  bool read = ReadWholeFile(fs, path, &text, &why);
  // The seal is the last line, over every byte before it.
  const size_t sealAt = read ? text.rfind("Seal=") : std::string::npos;
  if (read && (sealAt == std::string::npos || (sealAt > 0 && text[sealAt - 1] != '\n'))) {
    why = "it is not sealed";
    read = false;
  }
  if (read && sealKey) {
    // The 5 is the length of "Seal=". The line end that WriteKeptState adds is removed before
    // comparing.
    std::string seal = text.substr(sealAt + 5);
    while (!seal.empty() && (seal.back() == '\n' || seal.back() == '\r')) seal.pop_back();
    const std::string expected = SealOf(*sealKey, std::string_view(text).substr(0, sealAt));
    // An empty result means no seal could be computed. It has to fail by itself, or a "Seal=" line
    // with nothing after it would match.
    if (expected.empty() || seal != expected) {
      why = "it is not sealed with the password in force (not written by PMWarden with it, or "
            "before the password changed)";
      read = false;
    }
  }
  // The parser knows no Seal key and would refuse the text if the line were left in.
  if (read) text.resize(sealAt);
  if (!read || !ParseKeptState(text, &kept, &why)) {
    *err = path + ": " + why;
    return false;
  }
  *state = std::move(kept);
  return true;
}

namespace {

// The folder as the backups make it: no more open than the Windows
// directory.
bool makeBackupFolder(FileSystem& fs, const std::string& windowsDir, std::string* err) {
  const std::string folder = BackupFolder(fs, windowsDir);
  if (fs.isDirectory(folder)) return true;
  FileAttributes windows;
  // Takes the permission bits of the Windows directory and adds full access for the owner: 0550
  // becomes 0750. If they cannot be read, only the owner gets in.
  const uint32_t mode =
      fs.getAttributes(windowsDir, &windows, nullptr) ? (windows.mode & 0777) | 0700 : 0700;
  // Looking again covers another program making the folder between the first check and this call.
  return fs.makeDirectory(folder, mode, err) || fs.isDirectory(folder);
}

}  // namespace

bool WriteKeptState(FileSystem& fs, const std::string& windowsDir, const KeptState& state,
                    const std::string& sealKey, std::string* err) {
  const std::string text = KeptStateText(state);
  // Computed over exactly the bytes written before the seal line. The text ends in a newline, so
  // "Seal=" starts a line, as ReadKeptState demands.
  const std::string seal = SealOf(sealKey, text);
  // Checked before the folder is made, so a failure here leaves nothing behind on disk.
  if (seal.empty()) {
    *err = "only root and the group pmwarden, who may read the password's record, can seal it";
    return false;
  }
  if (!makeBackupFolder(fs, windowsDir, err)) return false;
  SaveOptions options;
  options.newFileAttributes = FileAttributes{0644};
  return SaveFileAtomically(fs, KeptStatePath(fs, windowsDir), text + "Seal=" + seal + "\n", options, err);
}

// Groups without a number cannot be kept and are passed over. The unlocks stay empty for the
// caller to fill, as KeepChange does.
KeptState KeptStateOf(const GroupScan& scan, const EditorChoices& wanted, int64_t now) {
  KeptState state;
  state.setAt = now;
  for (const GroupItem& g : wanted.lock)
    if (long n = groupOf(scan, g); n >= 0) state.locked.insert(n);
  for (size_t k = 0; k < kRestrictionCount; ++k)
    state.restrictions[k] = ValidRestriction(k, wanted.restrictions[k]);
  state.writeProtect = wanted.writeProtect;
  state.saveSettings = wanted.saveSettings;
  return state;
}

EditorChoices WantedByKeptState(const GroupScan& scan, const EditorChoices& current,
                                const KeptState& state) {
  EditorChoices wanted = current;
  wanted.use.clear();
  wanted.lock.clear();
  // Each group is placed anew, whichever list it was in. With 3 the only locked number, group 3
  // moves from shown to locked and group 5 from locked to shown. A group the state does not name,
  // such as one added later, ends up shown.
  for (const GroupItems* items : {&current.use, &current.lock})
    for (const GroupItem& g : *items)
      (state.locked.count(groupOf(scan, g)) ? wanted.lock : wanted.use).push_back(g);
  SortByTitle(wanted.use);
  SortByTitle(wanted.lock);
  wanted.restrictions = state.restrictions;
  wanted.writeProtect = state.writeProtect;
  wanted.saveSettings = state.saveSettings;
  return wanted;
}

void WithTemporaryUnlocks(const GroupScan& scan, const std::vector<TemporaryUnlock>& unlocks,
                          int64_t now, EditorChoices* wanted) {
  // An unlock counts only while its time is still ahead: one until 100 is over when `now` is 100.
  auto waiting = [&](const GroupItem& g) {
    const long n = groupOf(scan, g);
    return std::any_of(unlocks.begin(), unlocks.end(),
                       [&](const TemporaryUnlock& u) { return u.group == n && u.until > now; });
  };
  bool moved = false;
  // The iterator moves on only when nothing is erased, as erase already returns the next item;
  // advancing after it would skip one.
  for (auto it = wanted->lock.begin(); it != wanted->lock.end();)
    if (waiting(*it)) {
      wanted->use.push_back(*it);
      it = wanted->lock.erase(it);
      moved = true;
    } else {
      ++it;
    }
  if (moved) SortByTitle(wanted->use);
}

std::vector<UnlockWaiting> UnlocksWaiting(const GroupScan& scan, const KeptState& state, int64_t now) {
  std::vector<UnlockWaiting> waiting;
  for (size_t e = 0; e < scan.GroupEntries.size(); ++e) {
    const long n = GroupNumber(scan.GroupEntries[e]);
    for (const TemporaryUnlock& u : state.unlocks)
      if (u.group == n && u.until > now) {
        // The index is into scan.GroupEntries, with the seconds left: until 160 at 100 gives 60.
        // The break reports a group once, by its first unlock still running.
        waiting.push_back({e, u.until - now});
        break;
      }
  }
  return waiting;
}

std::optional<int64_t> NextUnlockDue(const std::vector<TemporaryUnlock>& unlocks, int64_t now) {
  // Stays empty when no unlock lies ahead. For times 90, 150 and 120 at 100, the 90 is past and
  // 120 is the result.
  std::optional<int64_t> next;
  for (const TemporaryUnlock& u : unlocks)
    if (u.until > now && (!next || u.until < *next)) next = u.until;
  return next;
}

std::string WatchLockPath(FileSystem& fs, const std::string& windowsDir) {
  return JoinPath(BackupFolder(fs, windowsDir), kWatchLockName);
}

bool TakeWatchLock(FileSystem& fs, const std::string& windowsDir, std::unique_ptr<FileLock>* lock,
                   bool* heldByAnother, std::string* err) {
  *heldByAnother = false;
  // The lock file lies in this folder, so the folder must exist first.
  if (!makeBackupFolder(fs, windowsDir, err)) return false;
  // A moment's wait: status looks at the lock by taking it for an instant.
  *lock = fs.lockExclusive(WatchLockPath(fs, windowsDir), 1000, err, heldByAnother);
  // The lock lasts as long as the caller keeps *lock. On false, *heldByAnother tells a running
  // watch from a failure.
  return *lock != nullptr;
}

std::optional<bool> WatchRuns(FileSystem& fs, const std::string& windowsDir, std::string* err) {
  const std::string path = WatchLockPath(fs, windowsDir);
  // No watch ever ran here: nothing to make.
  if (!fs.exists(path)) return false;
  bool held = false;
  std::string why;
  // Tries without waiting. Getting the lock proves that no watch holds it, and it is let go again
  // as the function returns. If it is neither had nor held by another, the answer is unknown and
  // comes back empty, with the reason in *err.
  if (std::unique_ptr<FileLock> lock = fs.lockExclusive(path, 0, &why, &held)) return false;
  if (held) return true;
  if (err) *err = why;
  return std::nullopt;
}

int64_t SecondsNow() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace pmw
