// pmwarden-ctl watch PROFILE: a process that keeps an installation as its
// profile has it. It waits on the kernel's notice of changes in the
// Windows directory (no polling: nothing runs while nothing changes); a
// change to PROGMAN.INI or PROGMAN.EXE is let settle, then the state is
// compared with the profile and, when it drifted, brought back through
// apply's own write (the drifted file kept in PMWARDEN.BAK). A state set
// through PMWarden with the password (kept_state.h) is taken as wanted
// instead, until the profile file changes; groups unlocked
// for a while are locked again when their time is up.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <sstream>

#include "companion/commands.h"
#include "companion/lock_profile.h"
#include "editor/installation_change.h"
#include "editor/kept_state.h"
#include "platform/acting_user.h"
#include "platform/directory_watch.h"
#include "platform/file_services.h"
#include "platform/text.h"
#include "platform/windows_directory.h"
#include "progman/backups.h"
#include "progman/change_record.h"
#include "progman/ini_lines.h"
#include "progman/write_protection.h"

namespace pmw {

namespace {

// A burst of writes (an editor's save, a script's loop) is answered once:
// the state is looked at when the folder has been quiet this long, and at
// the latest this long after the first change of the burst.
constexpr int64_t kQuietMilliseconds = 60;
constexpr int64_t kLongestBurstMilliseconds = 500;
// Another writer holding the installation is waited for this long at a
// time, then the look is tried again.
constexpr int kWatchLockWaitMilliseconds = 2000;

int64_t monotonicMilliseconds() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

int64_t wallMilliseconds() {
  timespec t{};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// What a watch did or refused, for the installation's record of changes.
enum class HealKind {
  Healed,          // PROGMAN.INI brought back to the state wanted
  LockedAgain,     // a group unlocked for a while locked again, its time up
  NotHealed,       // drift found, but the write failed or was refused
  ProfileRefused,  // the profile file changed into one that cannot be taken
  ProfileReloaded, // the profile file changed, and is in force now
};

struct HealRecord {
  HealKind kind;
  std::string windowsDir;
  std::string what;    // the drift, or the reason, in words (UTF-8, escaped)
  std::string backup;  // the copy of the drifted file in PMWARDEN.BAK, when one was kept
};

// Every heal and every refusal of a watch is told on standard error (the
// journal, under systemd). A heal's write is in the installation's record
// already (the shared save records it as the watch's); what it could not
// mend, and a profile it would not take, are recorded here, holding the
// installation's lock or not as the caller says. A reload is only told.
void recordHeal(const WatchSetup& s, const HealRecord& r, bool lockHeld) {
  static constexpr const char* kWords[] = {"healed", "locked again", "not healed", "profile refused",
                                           "profile reloaded"};
  s.io.err << "pmwarden-ctl watch: " << kWords[static_cast<int>(r.kind)] << ": "
           << EscapeControlCharacters(r.what);
  if (!r.backup.empty()) s.io.err << " (the file as it was kept as " << kBackupFolder << "/" << r.backup << ")";
  s.io.err << "\n" << std::flush;
  if (r.kind != HealKind::NotHealed && r.kind != HealKind::ProfileRefused) return;
  ChangeRecordEntry entry;
  entry.event = ChangeEvent::Refusal;
  entry.program = "watch";
  entry.command = "watch " + s.profilePath;
  entry.windowsDirectory = r.windowsDir;
  entry.outcome = std::string(kWords[static_cast<int>(r.kind)]) + ": " + r.what;
  std::string err;
  if (s.io.systemLog && !RecordChange(entry, s.fs, *s.io.systemLog, lockHeld, &err))
    s.io.err << "pmwarden-ctl watch: " << Printable(err) << "\n" << std::flush;
}

// What a command told on its standard error, as one record's words: its
// lines joined, without the program's name before each.
std::string toldLines(const std::ostringstream& told) {
  std::string out;
  std::istringstream lines(told.str());
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("pmwarden-ctl: ")) line.erase(0, 14);
    if (!line.empty()) out += (out.empty() ? "" : "; ") + line;
  }
  return out;
}

std::string baseName(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string folderOf(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : p.substr(0, slash);
}

// The profile's errors, as apply tells them, "" when it can be taken (its
// names are looked up against the installation when it is applied).
std::string profileRefusal(const std::string& name, const std::string& text) {
  if (!StartsLikeLockProfile(text))
    return name + " is not a PMWarden profile (it does not begin with [PMWarden], [Locked] or "
                  "[Restrictions])";
  LockProfile profile;
  std::vector<std::string> errors;
  if (ParseLockProfile(text, &profile, &errors)) return "";
  std::string why = name + ": ";
  for (size_t i = 0; i < errors.size(); ++i) why += (i ? "; " : "") + errors[i];
  return why;
}

class Watch {
 public:
  Watch(const WatchSetup& s, std::unique_ptr<FileLock> own)
      : s_(s), profileText_(s.profileText), own_(std::move(own)) {}
  int run();

 private:
  bool arm(std::string* err);
  void armWindows();
  void armBackups();
  void dropBackupsWatch();
  void handle(const std::vector<DirectoryWatch::Event>& events);
  void reloadProfile();
  void look();
  bool keepOwnLock();
  int64_t profileStamp();
  void loadNewestKept();
  void keepNewestKept();

  const WatchSetup& s_;
  std::string profileText_;
  int64_t profileSeconds_ = 0;  // the profile file's time when it was read
  DirectoryWatch watch_;
  int windowsWatch_ = -1, parentWatch_ = -1, profileWatch_ = -1, backupsWatch_ = -1;
  ino_t windowsInode_ = 0;
  bool pending_ = true, profileChanged_ = false;
  int64_t firstChange_ = 0, lastChange_ = 0;  // monotonic
  std::optional<int64_t> due_;               // wall seconds of the next unlock due
  // The newest kept state taken: an older one put back in its place (a
  // copy saved earlier) is not taken again.
  int64_t newestKept_ = 0;
  int64_t savedNewestKept_ = 0;  // as the unit's state folder has it
  // The watch's own lock (WATCH.LCK), and the folder it was taken in: a
  // folder made again at the path needs it taken again there.
  std::unique_ptr<FileLock> own_;
  ino_t ownInode_ = 0;
  bool ended_ = false;  // another watch holds the folder now
  std::string refusedKept_;  // the reason last told, told once
  bool toldBusy_ = false;     // another writer's lock told, until the lock is had again
};

int64_t Watch::profileStamp() {
  RootRights root;
  FileStamp stamp;
  return s_.fs.getStamp(s_.profilePath, &stamp, nullptr) ? stamp.seconds : 0;
}

void Watch::armWindows() {
  struct stat st {};
  if (::stat(s_.windowsDir.c_str(), &st) != 0) {
    if (windowsWatch_ >= 0) watch_.remove(windowsWatch_);
    windowsWatch_ = -1;
    dropBackupsWatch();
    return;
  }
  if (windowsWatch_ >= 0 && st.st_ino == windowsInode_) return;
  // The folder is another one at that path now (put back, or renamed
  // there): the watch follows the path, not the old folder.
  if (windowsWatch_ >= 0) watch_.remove(windowsWatch_);
  std::string err;
  windowsWatch_ = watch_.add(s_.windowsDir, DirectoryWatch::FilesChanged, &err);
  windowsInode_ = st.st_ino;
  if (windowsWatch_ < 0) s_.io.err << "pmwarden-ctl watch: cannot watch " << Printable(err) << "\n";
  dropBackupsWatch();
  armBackups();
}

void Watch::dropBackupsWatch() {
  // A folder moved away keeps its watch in the kernel until it is taken
  // off: one left on each PMWARDEN.BAK moved aside would let whoever may
  // write the folder use up root's watches, a few a second.
  // The kernel gives a folder watched twice one watch: a PMWARDEN.BAK
  // linked to the Windows directory or its parent is theirs too.
  if (backupsWatch_ >= 0 && backupsWatch_ != windowsWatch_ && backupsWatch_ != parentWatch_ &&
      backupsWatch_ != profileWatch_)
    watch_.remove(backupsWatch_);
  backupsWatch_ = -1;
}

void Watch::armBackups() {
  // The kept state (a change with the password, an unlock for a while)
  // is in PMWARDEN.BAK; made there by the first backup or kept state.
  if (backupsWatch_ >= 0) return;
  const std::string folder = BackupFolder(s_.fs, s_.windowsDir);
  if (s_.fs.isDirectory(folder)) backupsWatch_ = watch_.add(folder, DirectoryWatch::FilesChanged, nullptr);
}

bool Watch::arm(std::string* err) {
  if (!watch_.ok(err)) return false;
  armWindows();
  if (windowsWatch_ < 0) {
    *err = "cannot watch " + s_.windowsDir;
    return false;
  }
  parentWatch_ = watch_.add(folderOf(s_.windowsDir), DirectoryWatch::EntriesChanged, err);
  if (parentWatch_ < 0) return false;
  RootRights root;  // the profile is read as the caller named it: with root's rights
  profileWatch_ = watch_.add(folderOf(s_.profilePath), DirectoryWatch::FilesChanged, err);
  return profileWatch_ >= 0;
}

void Watch::handle(const std::vector<DirectoryWatch::Event>& events) {
  const std::string windowsName = baseName(s_.windowsDir), profileName = baseName(s_.profilePath);
  bool changed = false;
  for (const DirectoryWatch::Event& e : events) {
    if (e.overflow) {
      changed = profileChanged_ = true;
      armWindows();
      continue;
    }
    if (e.watch == profileWatch_ && e.name == profileName) profileChanged_ = changed = true;
    if (e.watch == parentWatch_ && e.name == windowsName) {
      armWindows();
      changed = true;
    }
    if (e.watch == windowsWatch_) {
      if (e.folderGone) {
        armWindows();
        changed = true;
      } else if (EqualsIgnoreCase(e.name, "PROGMAN.INI") || EqualsIgnoreCase(e.name, "PROGMAN.EXE")) {
        changed = true;
      } else if (EqualsIgnoreCase(e.name, kBackupFolder)) {
        dropBackupsWatch();
        armBackups();
        changed = true;
      }
    }
    if (e.watch == backupsWatch_ && e.watch != windowsWatch_) {
      if (e.folderGone) dropBackupsWatch();
      else if (EqualsIgnoreCase(e.name, kKeptStateName)) changed = true;
    }
  }
  if (!changed) return;
  const int64_t now = monotonicMilliseconds();
  if (!pending_) firstChange_ = now;
  pending_ = true;
  lastChange_ = now;
}

void Watch::reloadProfile() {
  profileChanged_ = false;
  std::string text, why;
  bool read;
  {
    RootRights root;
    read = ReadWholeFile(s_.fs, s_.profilePath, &text, &why);
  }
  const std::string name = Printable(s_.profilePath);
  if (read && text == profileText_) return;  // rewritten as it was
  std::string refusal = !read ? "cannot read the profile " + name + ": " + why
                              : profileRefusal(name, text);
  if (refusal.empty() && text.size() > (1u << 20)) refusal = name + " is longer than 1 MB";
  if (!refusal.empty()) {
    recordHeal(s_, {HealKind::ProfileRefused, s_.windowsDir,
                    refusal + "; the profile read before stays in force", ""},
               false);
    return;
  }
  profileText_ = std::move(text);
  profileSeconds_ = profileStamp();
  recordHeal(s_, {HealKind::ProfileReloaded, s_.windowsDir, name + " is in force", ""}, false);
}

bool Watch::keepOwnLock() {
  if (windowsWatch_ < 0 || windowsInode_ == ownInode_) return true;
  // The folder was removed and made again: the lock held is on a file
  // that is gone, and status would find none.
  //
  // Under the service's sandbox only the folder there at its start may be
  // written; one made again is read-only to it, and no heal could be
  // written. Ended, so that systemd starts it again on the new folder.
  struct statvfs volume {};
  if (::statvfs(s_.windowsDir.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY)) {
    s_.io.err << "pmwarden-ctl watch: the folder made again at " << Printable(s_.windowsDir)
              << " is read-only to this watch (under systemd, the service's sandbox let it write "
                 "only the folder removed); this one ends, to be started again\n";
    ended_ = true;
    return false;
  }
  std::unique_ptr<FileLock> lock;
  bool held = false;
  std::string err;
  if (TakeWatchLock(s_.fs, s_.windowsDir, &lock, &held, &err)) {
    own_ = std::move(lock);
    ownInode_ = windowsInode_;
    return true;
  }
  if (held) {
    s_.io.err << "pmwarden-ctl watch: another pmwarden-ctl watch runs on the folder made again at "
              << Printable(s_.windowsDir) << "; this one ends\n";
    ended_ = true;
    return false;
  }
  s_.io.err << "pmwarden-ctl watch: " << Printable(err) << "\n";
  return true;
}

void Watch::look() {
  pending_ = false;
  if (profileChanged_) reloadProfile();
  armWindows();
  armBackups();
  if (!keepOwnLock()) return;
  std::string err;
  bool busy = false;
  std::unique_ptr<FileLock> lock =
      LockInstallation(s_.fs, s_.windowsDir, kWatchLockWaitMilliseconds, &err, &busy);
  if (!lock) {
    if (busy) {
      // Another writer kept it for the whole wait: looked at again (its
      // own write is told by the kernel too, but a wait that ended is not).
      // Told once: a holder that never lets go would have it told every
      // two seconds, for as long as it likes.
      if (!toldBusy_)
        s_.io.err << "pmwarden-ctl watch: " << Printable(err)
                  << "; looking again every 2 seconds until it lets go (not told again)\n";
      toldBusy_ = true;
      pending_ = true;
      firstChange_ = lastChange_ = monotonicMilliseconds();
    } else {
      // The folder gone, or no lock file can be made there: looked at
      // again at the folder's next change, not before.
      s_.io.err << "pmwarden-ctl watch: " << Printable(err) << "; waiting for the folder to change\n";
    }
    return;
  }
  if (toldBusy_) s_.io.err << "pmwarden-ctl watch: the installation's lock is had again\n";
  toldBusy_ = false;
  Installation inst;
  if (!LoadInstallation(s_.fs, s_.env, s_.windowsDir, &inst, &err)) {
    // The folder gone, or PROGMAN.INI being replaced by hand: looked at
    // again at its next change.
    const std::string path = ProgmanIniPath(s_.fs, s_.windowsDir);
    s_.io.err << "pmwarden-ctl watch: cannot read " << Printable(path) << ": "
              << Printable(UnreadableReason(s_.fs, path, err)) << "; waiting for it to change\n";
    return;
  }
  std::ostringstream out, errors;
  CompanionIo quiet{out, errors, [](std::string*) { return std::optional<std::string>(); }};
  quiet.utf8Terminal = s_.io.utf8Terminal;
  // Its heals go to the record of changes as "watch PROFILE".
  quiet.systemLog = s_.io.systemLog;
  const std::vector<std::string> operands = {s_.profilePath};
  CommandContext c{quiet, s_.fs, s_.env, inst, operands, false, false, false, "", profileText_,
                   Printable(s_.profilePath)};
  c.program = "watch";

  // What is wanted: the state kept by a change with the password, while it
  // is newer than the profile, else the profile; with the groups unlocked
  // for a while shown until their time is up.
  std::optional<KeptState> kept;
  std::string refusal;
  if (s_.sealKey.empty()) {
    kept.reset();  // told at the start
  } else if (!ReadKeptState(s_.fs, s_.windowsDir, &kept, &err, &s_.sealKey)) {
    refusal = Printable(err);
  } else if (kept && kept->setAt < newestKept_) {
    refusal = Printable(KeptStatePath(s_.fs, s_.windowsDir)) + " is older than the one taken before (a copy put back)";
    kept.reset();
  }
  if (!refusal.empty() && refusal != refusedKept_)
    recordHeal(s_,
               {HealKind::NotHealed, s_.windowsDir,
                "the state kept for changes made with the password is refused: " + refusal +
                    "; the profile is in force",
                ""},
               true);
  refusedKept_ = refusal;
  if (kept) newestKept_ = std::max(newestKept_, kept->setAt);
  keepNewestKept();
  const bool keptInForce = kept && kept->setAt >= profileSeconds_;
  const int64_t now = SecondsNow();
  EditorChoices wanted;
  if (keptInForce) {
    wanted = WantedByKeptState(inst.scan, inst.choices, *kept);
  } else if (!WantedByContextProfile(c, &wanted)) {
    recordHeal(s_,
               {HealKind::NotHealed, s_.windowsDir,
                "the profile cannot be applied to this installation: " + toldLines(errors), ""},
               true);
    return;
  }
  std::vector<TemporaryUnlock> unlocks = keptInForce ? kept->unlocks : std::vector<TemporaryUnlock>{};
  WithTemporaryUnlocks(inst.scan, unlocks, now, &wanted);
  due_ = NextUnlockDue(unlocks, now);
  const bool unlockEnded =
      std::any_of(unlocks.begin(), unlocks.end(), [&](const TemporaryUnlock& u) { return u.until <= now; });

  const Protection protection = ReadProtection(s_.windowsDir, s_.fs);
  const std::vector<Finding> drift = DriftFrom(inst, protection, wanted);
  std::string words;
  for (const Finding& f : drift) words += (words.empty() ? "" : "; ") + Shown(c, f.words);
  if (!drift.empty()) {
    std::unique_ptr<FileLock> none;
    const ChangeOutcome ready =
        PrepareChange(inst, s_.fs,
                      true, kWatchLockWaitMilliseconds, &none);
    if (!ready.done()) {
      recordHeal(s_, {HealKind::NotHealed, s_.windowsDir, words + ": " + ready.words, ""}, true);
      return;
    }
    const std::vector<std::string> before = ListBackups(s_.fs, s_.windowsDir);
    bool written = false;
    const int code = WriteWanted(c, wanted, "watch", true, nullptr, &written);
    const std::vector<std::string> after = ListBackups(s_.fs, s_.windowsDir);
    std::string backup;
    for (const std::string& b : after)
      if (std::find(before.begin(), before.end(), b) == before.end()) backup = b;
    if (code == kCtlDone && written)
      recordHeal(s_, {unlockEnded ? HealKind::LockedAgain : HealKind::Healed, s_.windowsDir, words, backup},
                 true);
    else if (code != kCtlDone)
      recordHeal(s_, {HealKind::NotHealed, s_.windowsDir, words + ": " + toldLines(errors), backup}, true);
  }
  // Unlocks whose time is up are done with once their groups are locked.
  if (keptInForce && unlockEnded) {
    KeptState rest = *kept;
    std::erase_if(rest.unlocks, [&](const TemporaryUnlock& u) { return u.until <= now; });
    if (!WriteKeptState(s_.fs, s_.windowsDir, rest, s_.sealKey, &err))
      s_.io.err << "pmwarden-ctl watch: " << Printable(err) << "\n";
  }
}

// The newest kept state a watch took, kept where it outlives the watch:
// the unit's own state folder (StateDirectory=, root's alone), so that a
// copy of an older sealed state, put back while no watch ran, is refused
// at the next start too. "" outside such a unit.
std::string newestKeptPath(const Environment& env) {
  std::string dir = env.variable("STATE_DIRECTORY").value_or("");
  if (const size_t colon = dir.find(':'); colon != std::string::npos) dir.resize(colon);
  return dir.empty() || dir.front() != '/' ? "" : JoinPath(dir, "newest-kept");
}

void Watch::loadNewestKept() {
  const std::string path = newestKeptPath(s_.env);
  if (path.empty()) return;
  RootRights root;
  std::string text, err;
  if (!s_.fs.exists(path)) return;
  int64_t seconds = 0;
  const bool read = ReadWholeFile(s_.fs, path, &text, &err);
  const auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (read && code == std::errc() && end != text.data() && std::string_view(end, text.data() + text.size() - end) == "\n")
    newestKept_ = seconds;
  else
    s_.io.err << "pmwarden-ctl watch: " << Printable(path) << " cannot be read ("
              << Printable(err.empty() ? "no number" : err) << "): an older kept state put back is "
              << "refused from now on only\n";
}

void Watch::keepNewestKept() {
  const std::string path = newestKeptPath(s_.env);
  if (path.empty() || newestKept_ == savedNewestKept_) return;
  RootRights root;
  std::string err;
  if (SaveFileAtomically(s_.fs, path, std::to_string(newestKept_) + "\n", {}, &err))
    savedNewestKept_ = newestKept_;
  else
    s_.io.err << "pmwarden-ctl watch: " << Printable(err) << "\n";
}

int Watch::run() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGHUP);
  ::sigprocmask(SIG_BLOCK, &stop, nullptr);
  const int signals = ::signalfd(-1, &stop, SFD_CLOEXEC | SFD_NONBLOCK);
  std::string err;
  if (signals < 0 || !arm(&err)) {
    s_.io.err << "pmwarden-ctl watch: " << Printable(signals < 0 ? std::string("no signal descriptor") : err)
              << "; nothing watched\n";
    return kCtlRefused;
  }
  profileSeconds_ = profileStamp();
  ownInode_ = windowsInode_;
  loadNewestKept();
  savedNewestKept_ = newestKept_;
  if (s_.sealKey.empty())
    s_.io.err << "pmwarden-ctl watch: this account may not read the password's record, so changes "
                 "made with the password cannot be told from others: the profile alone is kept "
                 "(run it as root, or in the group pmwarden)\n";
  s_.io.out << "pmwarden-ctl watch: keeping " << Printable(s_.windowsDir) << " as "
            << Printable(s_.profilePath) << " has it\n"
            << std::flush;
  firstChange_ = lastChange_ = monotonicMilliseconds();
  for (;;) {
    // No timeout but a real one: the end of a burst, or an unlock falling due.
    int timeout = -1;
    if (pending_) {
      const int64_t now = monotonicMilliseconds();
      const int64_t at = std::min(lastChange_ + kQuietMilliseconds, firstChange_ + kLongestBurstMilliseconds);
      timeout = static_cast<int>(std::max<int64_t>(0, at - now));
    }
    if (due_) {
      const int64_t until = *due_ * 1000 - wallMilliseconds() + 5;
      const int t = static_cast<int>(std::clamp<int64_t>(until, 0, 24 * 3600 * 1000));
      timeout = timeout < 0 ? t : std::min(timeout, t);
    }
    pollfd fds[2] = {{watch_.descriptor(), POLLIN, 0}, {signals, POLLIN, 0}};
    const int n = ::poll(fds, 2, timeout);
    if (n < 0 && errno != EINTR) {
      s_.io.err << "pmwarden-ctl watch: cannot wait for changes: " << std::strerror(errno) << "\n";
      return kCtlRefused;
    }
    if (fds[1].revents & POLLIN) {
      signalfd_siginfo info{};
      if (::read(signals, &info, sizeof info) == sizeof info) {
        if (info.ssi_signo == SIGHUP) {
          profileChanged_ = pending_ = true;
        } else {
          s_.io.out << "pmwarden-ctl watch: ended by " << (info.ssi_signo == SIGTERM ? "SIGTERM" : "SIGINT")
                    << "\n" << std::flush;
          return kCtlDone;
        }
      }
    }
    if (fds[0].revents & POLLIN) handle(watch_.take());
    const int64_t now = monotonicMilliseconds();
    const bool settled = pending_ && (now >= lastChange_ + kQuietMilliseconds ||
                                      now >= firstChange_ + kLongestBurstMilliseconds);
    const bool fallsDue = due_ && SecondsNow() >= *due_;
    if (settled || fallsDue) look();
    if (ended_) return kCtlRefused;
  }
}

}  // namespace

int RunWatch(const WatchSetup& setup) {
  // One watch an installation: a second would race the first to every heal.
  std::string err;
  std::unique_ptr<FileLock> own;
  bool held = false;
  if (!TakeWatchLock(setup.fs, setup.windowsDir, &own, &held, &err)) {
    setup.io.err << "pmwarden-ctl watch: "
                 << (held ? "another pmwarden-ctl watch runs on " + Printable(setup.windowsDir) +
                                " (it holds " + Printable(WatchLockPath(setup.fs, setup.windowsDir)) + ")"
                          : Printable(err))
                 << "; not started\n";
    return kCtlRefused;
  }
  if (const std::string refusal = profileRefusal(Printable(setup.profilePath), setup.profileText);
      !refusal.empty()) {
    setup.io.err << "pmwarden-ctl: " << refusal << "; not started\n";
    return kCtlRefused;
  }
  // Whoever may write the profile decides what is kept: said at the start
  // when that is more than its owner (root, under the service).
  {
    RootRights root;
    struct stat st {};
    for (const std::string& path : {setup.profilePath, folderOf(setup.profilePath)})
      if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 022) && !(S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)))
        setup.io.err << "pmwarden-ctl watch: others than its owner may write " << Printable(path)
                     << ", and so decide what this watch keeps\n";
  }
  Watch watch(setup, std::move(own));
  return watch.run();
}

}  // namespace pmw
