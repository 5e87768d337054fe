// The state last set through PMWarden with the password, kept with the
// installation (PMWARDEN.BAK/WANTED.TXT) so that `pmwarden-ctl watch`
// takes it as wanted rather than undoing it, and the groups unlocked for
// a while with the time each is to be locked again. A change of the
// profile file puts the profile back in force.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "editor/apply_settings.h"
#include "platform/file_system.h"

namespace pmw {

constexpr const char kKeptStateName[] = "WANTED.TXT";

// A group shown until `until` (seconds since 1970), then locked again.
struct TemporaryUnlock {
  long group = -1;  // the number of its group line (Group5 is 5)
  int64_t until = 0;
  bool operator==(const TemporaryUnlock&) const = default;
};

struct KeptState {
  int64_t setAt = 0;     // when it was set, seconds since 1970
  std::set<long> locked;  // the numbers of the group lines locked
  std::array<int, kRestrictionCount> restrictions{};
  bool writeProtect = false;
  std::optional<bool> saveSettings;
  std::vector<TemporaryUnlock> unlocks;
  bool operator==(const KeptState&) const = default;
};

std::string KeptStatePath(FileSystem& fs, const std::string& windowsDir);

// The file ends in a seal (Password::sealKey): whoever can write the
// folder, Windows' own File Manager too, can write the file, but only a
// holder of the password (who may read the record) can seal it.
//
// *state empty when none is kept; false with the reason when the file
// cannot be read, is not one of ours, or (with `sealKey`) its seal is not
// that key's: a watch then says so and keeps to its profile. Without a
// key the seal is not checked (for showing, never for acting on).
bool ReadKeptState(FileSystem& fs, const std::string& windowsDir, std::optional<KeptState>* state,
                   std::string* err, const std::string* sealKey = nullptr);
// Through the one save routine, PMWARDEN.BAK made when missing, sealed
// with `sealKey` (refused without one).
bool WriteKeptState(FileSystem& fs, const std::string& windowsDir, const KeptState& state,
                    const std::string& sealKey, std::string* err);

// The text of the file without its seal, and back; exposed for tests.
std::string KeptStateText(const KeptState& state);
bool ParseKeptState(const std::string& text, KeptState* state, std::string* err);

// The state `wanted` sets on the groups of `scan`.
KeptState KeptStateOf(const GroupScan& scan, const EditorChoices& wanted, int64_t now);

// The choices that bring an installation (its scan and its choices now) to
// the kept state: each group locked when its number is, the others shown.
EditorChoices WantedByKeptState(const GroupScan& scan, const EditorChoices& current,
                                const KeptState& state);

// The groups unlocked for a while and not yet due moved to the shown list.
void WithTemporaryUnlocks(const GroupScan& scan, const std::vector<TemporaryUnlock>& unlocks,
                          int64_t now, EditorChoices* wanted);

// The groups of `scan` unlocked for a while and not yet due, in the
// scan's order, each with the seconds left: what the lock editor shows.
struct UnlockWaiting {
  size_t entry = 0;  // as GroupItem::entry
  int64_t secondsLeft = 0;
};
std::vector<UnlockWaiting> UnlocksWaiting(const GroupScan& scan, const KeptState& state, int64_t now);

// The earliest time after `now` at which an unlock falls due; nothing when
// none is waiting.
std::optional<int64_t> NextUnlockDue(const std::vector<TemporaryUnlock>& unlocks, int64_t now);

// A running `pmwarden-ctl watch` holds this file's lock for its whole run.
constexpr const char kWatchLockName[] = "WATCH.LCK";
std::string WatchLockPath(FileSystem& fs, const std::string& windowsDir);
// The watch's own lock, taken for its whole run (PMWARDEN.BAK made when
// missing); false with *heldByAnother when another watch has it.
bool TakeWatchLock(FileSystem& fs, const std::string& windowsDir, std::unique_ptr<FileLock>* lock,
                   bool* heldByAnother, std::string* err);
// Whether a watch runs on the installation now; nothing, with the reason,
// when that cannot be told (the lock file cannot be opened).
std::optional<bool> WatchRuns(FileSystem& fs, const std::string& windowsDir, std::string* err);

// The seconds since 1970, now.
int64_t SecondsNow();

}  // namespace pmw
