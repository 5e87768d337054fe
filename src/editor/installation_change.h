// A change of an installation, as both programs make it: the lock, the
// check that PROGMAN.INI is still the file that was read, the refusal of
// a file a save would damage, the plan, the save under the protection
// asked (with its backup), and PROGMAN.INI read again to see that it
// holds what was asked. What happened comes back as a status for the
// caller's decisions and as words for the user.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "editor/apply_settings.h"
#include "editor/installation.h"
#include "editor/kept_state.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/system_log.h"
#include "progman/installation_lock.h"

namespace pmw {

enum class ChangeStatus {
  Written,           // saved under the protection asked, and read again as asked
  AlreadySo,         // the file and its protection are as asked: nothing written
  Busy,              // another program kept the installation's lock for the whole wait
  NotLocked,         // the lock cannot be had at all (its file cannot be made)
  ChangedOnDisk,     // PROGMAN.INI is no longer the file that was read
  Refused,           // a save would damage the file, or it is not Program Manager's
  ProgmanExeFailed,  // PROGMAN.EXE cannot take the protection asked: nothing written
  NotSaved,          // the save failed: nothing written
  ProtectionNotSet,  // saved, but the protection could not be set or removed
  ReadBackDiffers,   // saved, but read again the file does not hold what was asked
};

struct ChangeOutcome {
  ChangeStatus status = ChangeStatus::Written;
  // Why, for the user (the host's reason, the refusal, the lock's
  // holder); "" when written or already so.
  std::string words;
  // ReadBackDiffers: each way the file read again differs from what was
  // asked, in Windows-1252 (titles as the file has them).
  std::vector<std::string> differences;
  // ProtectionNotSet: the words are PROGMAN.EXE's (the windows' box of
  // old), not those of PROGMAN.INI's attribute.
  bool progmanExeFailed = false;
  // PROGMAN.INI is as asked, but the state could not be kept for a
  // running watch (which would then undo it): why.
  std::string keptStateError;
  // Written, but the record of the change could not be (why); the change
  // stands.
  std::string recordFailure;
  bool done() const { return status == ChangeStatus::Written || status == ChangeStatus::AlreadySo; }
};

// Who makes a change, for its record (progman/change_record.h).
struct ChangeWitness {
  std::string program;  // "pmwarden", "pmwarden-ctl", "watch"
  std::string command;  // what was asked, as the record tells it
  SystemLog& log;
};

// What a change made with the password tells a running `pmwarden-ctl
// watch` (kept_state.h): the state it set, to be kept, with the groups it
// unlocks for a while. The watch's own repairs keep nothing.
struct KeptChange {
  std::vector<TemporaryUnlock> unlocks;  // groups shown until a time
  int64_t now = 0;                       // seconds since 1970
  std::string sealKey;                   // Password::sealKey of the password given
};

// Holding the lock, once PROGMAN.INI holds `wanted` (saved, or already
// so): the kept state brought to `keep`. Unlocks still waiting for groups
// that stay shown are carried over; a group the change locks loses its.
bool KeepChange(const Installation& in, const EditorChoices& wanted, const KeptChange& keep,
                FileSystem& fs, std::string* err);

// Before anything is planned: takes the installation's lock into *lock
// unless the caller holds it already (`lockHeldSinceRead`, which also
// knows the file to be the one read), else checks that PROGMAN.INI is
// still the file read; then refuses a file a save would damage. Written
// when the change may go on.
ChangeOutcome PrepareChange(const Installation& in, FileSystem& fs, bool lockHeldSinceRead,
                            int lockWaitMilliseconds, std::unique_ptr<FileLock>* lock);

// Holding the lock, for a plan ApplyAndPlan made on `in`'s store and
// settings: saves it under the protection asked, then reads PROGMAN.INI
// again (the group lines, not the group files) and compares it with
// `wanted`. Whatever was written is recorded when a witness is given;
// with `keep`, the kept state after the save (KeepChange).
ChangeOutcome SaveChange(Installation& in, PlannedChange&& plan,
                         const EditorChoices& wanted, FileSystem& fs, const Environment& env,
                         const ChangeWitness* witness = nullptr, const KeptChange* keep = nullptr);

// The whole change: PrepareChange, the plan, and SaveChange when the plan
// changes anything (AlreadySo, with the store as it was, when not).
ChangeOutcome ChangeInstallation(Installation& in, const EditorChoices& wanted,
                                 FileSystem& fs, const Environment& env, bool lockHeldSinceRead,
                                 int lockWaitMilliseconds, const ChangeWitness* witness = nullptr,
                                 const KeptChange* keep = nullptr);

}  // namespace pmw
