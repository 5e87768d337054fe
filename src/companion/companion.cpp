#include "companion/companion.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <map>

#include "access/password_helper.h"
#include "access/settings_record.h"
#include "companion/commands.h"
#include "companion/duration.h"
#include "companion/permission_advice.h"
#include "companion/record_place.h"
#include "editor/installation_change.h"
#include "platform/acting_user.h"
#include "platform/file_services.h"
#include "platform/windows_directory.h"
#include "progman/backups.h"
#include "progman/change_record.h"
#include "progman/file_shape.h"
#include "progman/installation_lock.h"
#include "progman/write_protection.h"

namespace pmw {

namespace {

constexpr const char kVersion[] = "pmwarden-ctl 2.3";

// The environment with the command line's options over it.
class OptionEnvironment : public Environment {
 public:
  explicit OptionEnvironment(const Environment& base) : base_(base) {}
  std::map<std::string, std::string> overrides;
  std::optional<std::string> variable(const std::string& name) const override {
    if (auto it = overrides.find(name); it != overrides.end()) return it->second;
    return base_.variable(name);
  }
  std::string executablePath() const override { return base_.executablePath(); }
  std::string currentDirectory() const override { return base_.currentDirectory(); }

 private:
  const Environment& base_;
};

// The commands: each with its function (none for passwd, which works on
// the program's own record and no installation), how many arguments it
// takes and the words for them in a usage error, the only words it takes
// ("on|off"), whether it writes (and so takes the installation's lock),
// whether it rewrites PROGMAN.INI (never over a file that is not Program
// Manager's), and whether diff can show it.
struct Command {
  const char* name;
  int (*run)(CommandContext&);
  size_t fewest, most;
  const char* takes;
  const char* oneOf;
  bool writes, rewritesIni, shown;
};

// As many as the command line holds: a lab may lock thousands of groups at once.
constexpr size_t kAny = std::numeric_limits<size_t>::max();
constexpr Command kCommands[] = {
    {"status", RunStatus, 0, 0, nullptr, nullptr, false, false, false},
    {"check", RunCheck, 0, 1, nullptr, nullptr, false, false, false},
    {"lock", RunLock, 1, kAny, nullptr, nullptr, true, true, true},
    {"unlock", RunUnlock, 1, kAny, nullptr, nullptr, true, true, true},
    {"restrict", RunRestrict, 1, kAny, nullptr, nullptr, true, true, true},
    {"protect", RunProtect, 1, 1, "on or off", "on|off", true, true, true},
    {"backup", RunBackup, 0, 0, nullptr, nullptr, true, false, false},
    {"backups", RunBackups, 0, 0, nullptr, nullptr, false, false, false},
    // restore replaces the whole file, also one that no other command
    // would write over: that is what it is for.
    {"restore", RunRestore, 0, 1, "one backup at most", nullptr, true, false, true},
    // save-settings keeps every other byte, so it refuses only what is
    // not Program Manager's file at all, as the windows' own write does.
    {"save-settings", RunSaveSettings, 1, 1, "off (Program Manager's Save Settings on Exit)", "off",
     true, false, false},
    {"passwd", nullptr, 0, 0, nullptr, nullptr, false, false, false},
    {"apply", RunApply, 1, 1, "one profile (a file, or - for standard input)", nullptr, true, true,
     false},
    // watch runs on its own (RunWatch): it takes the lock for each heal.
    {"watch", nullptr, 1, 1, "one profile file", nullptr, false, false, false},
    // The record of changes holds no secret: whoever may read it reads it.
    {"log", RunLog, 0, 0, nullptr, nullptr, false, false, false},
};

// The longest profile read: far beyond any installation's groups.
constexpr size_t kLongestProfile = 1 << 20;

// Whether `word` is one of "a|b|c".
bool oneOf(const char* words, const std::string& word) {
  const std::string all = std::string("|") + words + "|";
  return all.find("|" + word + "|") != std::string::npos;
}

// The command line, parsed once.
struct Options {
  const Command* command = nullptr;
  std::vector<std::string> operands;
  bool asJson = false, preview = false;
  bool asProfile = false;  // status --profile, check --profile PROFILE
  bool check = false;      // apply --check
  bool remove = false;     // passwd --remove
  bool ensure = false;     // passwd --ensure
  std::string since;       // log --since TIME
  bool sinceGiven = false;
  std::string passwordFd;
  int64_t forSeconds = 0;  // unlock --for
  int waitMilliseconds = kLockWaitMilliseconds;
};

// Whether `path` names a file this process has open (/dev/fd/N, as <(...)
// gives, /dev/stdin, /proc/self/fd/N).
bool namesAnOpenFile(const std::string& path) {
  if (path.starts_with("/dev/fd/") || path == "/dev/stdin" || path.starts_with("/proc/self/fd/") ||
      path.starts_with("/proc/thread-self/fd/"))
    return true;
  if (!path.starts_with("/proc/")) return false;
  const size_t digits = path.find_first_not_of("0123456789", 6);
  return digits != 6 && digits != std::string::npos && path.compare(digits, 4, "/fd/") == 0;
}

int usage(CompanionIo& io, const std::string& why) {
  io.err << "pmwarden-ctl: " << why << "\nTry 'pmwarden-ctl --help'.\n";
  return kCtlUsage;
}

// kCtlDone with the options filled, or the code to leave with (--help and
// --version answered, or a usage error told).
int parse(const std::vector<std::string>& argsIn, OptionEnvironment& env, CompanionIo& io,
          Options* options, bool* answered) {
  std::vector<std::string> args;
  for (size_t i = 0; i < argsIn.size(); ++i) {
    const std::string& a = argsIn[i];
    if (a == "--help" || a == "--version") {
      io.out << (a == "--help" ? CompanionUsage() : std::string(kVersion) + "\n");
      *answered = true;
      return kCtlDone;
    }
    if (a == "--json") {
      options->asJson = true;
    } else if (a == "--profile") {
      options->asProfile = true;
    } else if (a == "--check") {
      options->check = true;
    } else if (a == "--remove") {
      options->remove = true;
    } else if (a == "--ensure") {
      options->ensure = true;
    } else if (a == "--since") {
      if (i + 1 == argsIn.size()) return usage(io, "--since needs a time (2026-12-25T14:00Z, 2h, 3d)");
      options->since = argsIn[++i];
      options->sinceGiven = true;
    } else if (a == "--wait") {
      const std::string seconds = i + 1 < argsIn.size() ? argsIn[++i] : "";
      if (seconds.empty() || seconds.size() > 4 ||
          seconds.find_first_not_of("0123456789") != std::string::npos)
        return usage(io, "--wait needs a number of seconds (0 to 9999)");
      options->waitMilliseconds = std::stoi(seconds) * 1000;
    } else if (a == "--windows-dir" || a == "--drives" || a == "--user") {
      if (i + 1 == argsIn.size()) return usage(io, a + " needs a value");
      env.overrides[a == "--windows-dir" ? "WINDIR"
                    : a == "--drives"    ? "PMWARDEN_DRIVES"
                                         : "PMWARDEN_USER"] = argsIn[++i];
    } else if (a == "--for") {
      const std::string length = i + 1 < argsIn.size() ? argsIn[++i] : "";
      std::optional<int64_t> seconds = ParseDuration(length);
      if (!seconds)
        return usage(io, "--for needs a length of time such as 45m, 2h, 1h30m or 90s (at most 31 days)");
      options->forSeconds = *seconds;
    } else if (a == "--password-file") {
      // Read by the program's entry.
      ++i;
    } else if (a == "--password-fd") {
      // Read by the program's entry; here only kept apart from a profile
      // on standard input.
      if (++i < argsIn.size()) options->passwordFd = argsIn[i];
    } else if (a.starts_with("--")) {
      return usage(io, "unknown option " + a);
    } else {
      args.push_back(a);
    }
  }
  if (args.empty()) return usage(io, "no command given");
  options->preview = args.front() == "diff";
  if (options->preview) args.erase(args.begin());
  if (args.empty()) return usage(io, "diff needs a command to show");
  const std::string& name = args.front();
  const Command* command = std::find_if(std::begin(kCommands), std::end(kCommands),
                                        [&](const Command& c) { return name == c.name; });
  if (command == std::end(kCommands)) return usage(io, "unknown command " + name);
  options->command = command;
  options->operands.assign(args.begin() + 1, args.end());
  const size_t n = options->operands.size();
  if (options->asProfile && name != "status" && name != "check")
    return usage(io, "--profile goes with status (print one) or check (check against one)");
  if (options->check && name != "apply" && name != "passwd")
    return usage(io, "--check goes with apply or passwd");
  if (options->remove && name != "passwd") return usage(io, "--remove goes with passwd");
  if (options->ensure && name != "passwd") return usage(io, "--ensure goes with passwd");
  // Removing where none is set writes nothing already.
  if (options->ensure && options->remove) return usage(io, "--ensure sets a password: it does not go with --remove");
  if (options->forSeconds && (name != "unlock" || options->preview))
    return usage(io, "--for goes with unlock");
  if (name == "watch" && (options->asJson || options->preview))
    return usage(io, "watch answers in text only, and diff cannot show it");
  if (options->sinceGiven && name != "log") return usage(io, "--since goes with log");
  if (options->sinceGiven && !SinceTime(options->since, nullptr))
    return usage(io, "--since takes a date and time (2026-12-25, 2026-12-25T14:00Z, "
                     "2026-12-25T15:00+01:00) or a time back from now (30m, 2h, 3d), not " +
                         Printable(options->since));
  // Their answers are for people: a script that asked for JSON is told so
  // rather than handed text.
  if (options->asJson && (name == "backup" || name == "backups" || name == "restore"))
    return usage(io, name + " answers in text only; --json goes with status, check, apply, passwd and "
                            "the commands that change the groups, the restrictions or the protection");
  if (name == "check" && n != (options->asProfile ? 1u : 0u))
    return usage(io, options->asProfile ? "check --profile takes one profile" : "check takes no arguments");
  const std::string takes = command->takes ? name + " takes " + command->takes : "";
  if (n < command->fewest)
    return usage(io, command->takes ? takes : name + " needs at least one argument");
  if (n > command->most)
    return usage(io, command->takes     ? takes
                     : command->most == 0 ? name + " takes no arguments"
                                          : name + ": too many arguments");
  if (command->oneOf && !oneOf(command->oneOf, options->operands[0])) return usage(io, takes);
  if (command->run == RunRestrict)
    for (const std::string& assignment : options->operands) {
      size_t row = 0;
      int value = 0;
      std::string why;
      if (!ParseRestriction(assignment, &row, &value, &why)) return usage(io, why);
    }
  if ((name == "apply" || name == "check") && n == 1 && options->operands[0] == "-" &&
      options->passwordFd.find_first_not_of('0') == std::string::npos && !options->passwordFd.empty())
    return usage(io, "the profile and the password cannot both come from standard input");
  if (options->preview && !command->shown)
    return usage(io, "diff shows a change: lock, unlock, restrict, protect or restore");
  return kCtlDone;
}

// The password, from the record of the pmwarden beside the companion (or
// its own); from the helper beside it when this account may not read the
// record. kCtlDone with *password, else the code to leave with.
int readPassword(const RecordPlace& place, FileSystem& fs, CompanionIo& io, Password* password) {
  RecordProblem problem;
  RecordOutcome outcome = LoadPassword(*password, place, fs, &problem);
  // A record of an earlier version carried over (an upgrade): the windows
  // program ends there, to be started again; the companion goes on with it.
  if (outcome == RecordOutcome::CarriedOver) outcome = LoadPassword(*password, place, fs, &problem);
  if (outcome != RecordOutcome::Read) {
    std::string why;
    if (LoadPasswordThroughHelper(*password, place, &why)) return kCtlDone;
    if (!why.empty()) {
      io.err << "pmwarden-ctl: the password cannot be checked: " << Printable(why) << "; nothing done\n";
      return kCtlRefused;
    }
    io.err << "pmwarden-ctl: the settings record of " << Printable(problem.file)
           << " cannot be read: " << Printable(problem.reason) << "; nothing done\n";
    return kCtlRefused;
  }
  return kCtlDone;
}

// The right password given against a record that keeps it in the clear:
// stored again as a verifier where the record can be written (check says
// so where it cannot). The record is root's to write, also while root
// works on a user's folder with the user's rights. True when it was stored.
bool keepAsVerifier(const Password& password, const std::string& given, const RecordPlace& place,
                    FileSystem& fs) {
  if (!password.keptInClear() || password.checkedByHelper()) return false;
  RootRights programFile;
  return StoreGivenPasswordAsVerifier(place, fs, given, nullptr) == VerifierUpgrade::Stored;
}

// A wrong password, in the record of the installation (`windowsDir`, ""
// for none) and the system log; one that cannot be recorded is told.
void recordRefusal(const std::string& command, const std::string& windowsDir, FileSystem& fs,
                   CompanionIo& io) {
  std::string why;
  if (!RecordRefusedPassword("pmwarden-ctl", command, windowsDir, fs, *io.systemLog, &why))
    io.err << "pmwarden-ctl: the wrong password could not be recorded: " << Printable(why) << "\n";
}

// kCtlDone once the password was given right (at once when none is set),
// with *right the password given; else the code to leave with. Each wrong
// one is recorded as refused on the way to `command`. `tried` entries were
// tried already (passwd --ensure's new one): three in all end it. A right
// one kept in the clear is stored again as a verifier unless `mayWrite` is
// false (a --check writes nothing).
int askPassword(const Password& password, const RecordPlace& place, FileSystem& fs, CompanionIo& io,
                const std::string& command, const std::string& windowsDir,
                std::string* right = nullptr, int tried = 0, bool mayWrite = true) {
  if (password.empty()) return kCtlDone;
  for (int attempt = tried; attempt < 3; ++attempt) {
    std::string why;
    std::optional<std::string> typed = io.readPassword(&why);
    if (!typed) {
      // After a wrong one, the end of the input is no password missing.
      io.err << "pmwarden-ctl: "
             << (!why.empty()         ? why
                 : attempt == 0       ? "a password is set and none was given"
                 : attempt == tried   ? "another password is set, and the current one was not given"
                                      : "no other password was given")
             << "\n";
      return kCtlPassword;
    }
    // Typed letters are upper case, as in the windows.
    const std::string given = UpperCase(*typed);
    std::string unanswered;
    if (password.matches(given, &unanswered)) {
      if (right) *right = given;
      if (mayWrite) keepAsVerifier(password, given, place, fs);
      return kCtlDone;
    }
    if (!unanswered.empty()) {
      io.err << "pmwarden-ctl: the password cannot be checked: " << Printable(unanswered)
             << "; nothing done\n";
      return kCtlRefused;
    }
    io.err << "pmwarden-ctl: Invalid Password.\n";
    recordRefusal(command, windowsDir, fs, io);
  }
  return kCtlPassword;
}

// The words of the Change Password window when its two entries differ.
constexpr const char kPasswordsDiffer[] = "Passwords do not match.  Enter them again.";

// The new password, typed twice as in the Change Password window: a typo
// never becomes the password. Three pairs that differ end it. kCtlDone
// with *password, else the code to leave with (each reason told).
int askNewPassword(CompanionIo& io, std::string* password) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string why;
    io.prompt = "New password (at most 10 characters): ";
    std::optional<std::string> first = io.readPassword(&why);
    std::optional<std::string> retry;
    if (first) {
      io.prompt = "Verify new password: ";
      retry = io.readPassword(&why);
    }
    if (!first || !retry) {
      io.err << "pmwarden-ctl: "
             << (!why.empty()   ? why
                 : attempt == 0 ? (first ? "the new password was given once, not twice"
                                         : "no new password was given")
                                : "the new passwords did not match")
             << "; nothing written\n";
      return kCtlRefused;
    }
    if (!TypedPassword(*first, password, &why)) {
      io.err << "pmwarden-ctl: " << why << "; nothing written\n";
      return kCtlRefused;
    }
    std::string again;
    if (TypedPassword(*retry, &again, nullptr) && again == *password) {
      // Two empty entries match, and would remove the password: that
      // has a word of its own, so that a slip of Enter cannot do it.
      if (password->empty()) {
        io.err << "pmwarden-ctl: the new password is empty; to remove the password, use "
                  "passwd --remove; nothing written\n";
        return kCtlRefused;
      }
      return kCtlDone;
    }
    io.err << "pmwarden-ctl: " << kPasswordsDiffer << "\n";
  }
  io.err << "pmwarden-ctl: the new passwords did not match three times; nothing written\n";
  return kCtlRefused;
}

// What passwd did, or with --check would do: for a script (--json) or
// for people.
// keptAsVerifier: the record was written, the password the same, stored
// as a verifier in place of an earlier version's clear one.
void tellPasswordDone(CompanionIo& io, bool asJson, bool changed, bool setBefore, bool setAfter,
                      const std::string& words, bool keptAsVerifier = false) {
  if (asJson)
    io.out << "{\"changed\": " << (changed ? "true" : "false") << ", \"passwordSet\": "
           << (setAfter ? "true" : "false") << ", \"passwordWasSet\": " << (setBefore ? "true" : "false")
           << ", \"keptAsVerifier\": " << (keptAsVerifier ? "true" : "false") << "}\n";
  else
    io.out << words << "\n";
}

// pmwarden-ctl passwd [--remove | --ensure] [--check]: the password of the
// record at `place` set, changed or removed, with the dialogs' rules. It
// touches no Windows directory.
int changePassword(FileSystem& fs, CompanionIo& io, const Password& current,
                   const RecordPlace& place, bool remove, bool ensure, bool check, bool asJson) {
  io.prompt = "Password: ";
  std::string old, password;
  const std::string command = remove ? "passwd --remove" : ensure ? "passwd --ensure" : "passwd";
  if (ensure) {
    // The new one first: where it is the password already, which is so
    // on every run after the one that set it, nothing more is asked,
    // nothing is written and no refusal is recorded. Only where it is
    // not is the current one asked, and a rotation records no refusal.
    if (int code = askNewPassword(io, &password); code != kCtlDone) {
      io.passwordDone();
      return code;
    }
    if (!current.empty()) {
      std::string unanswered;
      if (current.matches(password, &unanswered)) {
        io.passwordDone();
        const bool kept = !check && keepAsVerifier(current, password, place, fs);
        tellPasswordDone(io, asJson, false, true, true,
                         kept ? "The password is already the one given; it is kept as a verifier "
                                "from now on, no longer as earlier versions kept it."
                              : "The password is already the one given; nothing written.",
                         kept);
        return kCtlDone;
      }
      if (!unanswered.empty()) {
        io.passwordDone();
        io.err << "pmwarden-ctl: the password cannot be checked: " << Printable(unanswered)
               << "; nothing done\n";
        return kCtlRefused;
      }
      // The new one counts as the first of the three tries. It is
      // recorded as refused only when no right one follows: whoever gives
      // the current one next learns nothing from it, and whoever does not
      // has tried one more wrong password.
      const int code = askPassword(current, place, fs, io, command, "", &old, 1, !check);
      if (code != kCtlDone) {
        io.passwordDone();
        if (code == kCtlPassword) recordRefusal(command, "", fs, io);
        return code;
      }
    }
  } else {
    if (int code = askPassword(current, place, fs, io, command, "", &old, 0, !check); code != kCtlDone)
      return code;
    if (remove && current.empty()) {
      io.passwordDone();
      tellPasswordDone(io, asJson, false, false, false, "No password is set; nothing written.");
      return kCtlDone;
    }
    if (!remove)
      if (int code = askNewPassword(io, &password); code != kCtlDone) {
        io.passwordDone();
        return code;
      }
  }
  io.passwordDone();
  if (check) {
    tellPasswordDone(io, asJson, true, !current.empty(), !password.empty(),
                     password.empty()   ? "The password would be removed; nothing written."
                     : current.empty()  ? "The password would be set; nothing written."
                                        : "The password would be changed; nothing written.");
    return kCtlChanges;
  }
  // Only while the record still opens with the password given: a change
  // made meanwhile by another program is never written over unknowingly.
  std::string why;
  PasswordChange change = ChangeStoredPassword(place, fs, old, password, &why);
  if (change != PasswordChange::Stored) {
    // Said of a program that is root's, as the packages install it; not
    // of any other that cannot be written.
    struct stat program {};
    const bool roots = ::stat(place.programFile.c_str(), &program) == 0 && program.st_uid == 0;
    io.err << "pmwarden-ctl: Unable to change password: " << Printable(why)
           << (change == PasswordChange::NotStored && ::geteuid() != 0 && roots
                   ? " (installed by a package, only root may change it)"
                   : "")
           << "; nothing written\n";
    return kCtlRefused;
  }
  tellPasswordDone(io, asJson, true, !current.empty(), !password.empty(),
                   password.empty() ? "The password is removed." : "The password is changed.");
  // The program's own record belongs to no installation: the system log
  // alone keeps it.
  ChangeRecordEntry entry;
  entry.program = "pmwarden-ctl";
  entry.command = command;
  entry.outcome = password.empty() ? "password removed" : "password changed";
  RecordChange(entry, fs, *io.systemLog, false, nullptr);
  return kCtlDone;
}

int runCommand(const std::vector<std::string>& argsIn, const Environment& baseEnv, FileSystem& fs,
               CompanionIo& io) {
  OptionEnvironment env(baseEnv);
  Options options;
  bool answered = false;
  if (int code = parse(argsIn, env, io, &options, &answered); code != kCtlDone || answered) return code;

  // The profile is read as the caller named it, before root takes the
  // rights of the Windows directory's owner.
  std::string profileText, profileName;
  const bool watching = std::string(options.command->name) == "watch";
  const bool takesProfile = options.command->run == RunApply || options.asProfile || watching;
  if (watching && !options.operands.empty() && options.operands[0] == "-")
    return usage(io, "watch reads its profile again when it changes: give a file, not -");
  if (takesProfile && !options.operands.empty()) {
    profileName = options.operands[0];
    std::string why;
    std::optional<std::string> text;
    if (profileName == "-") {
      profileName = "(standard input)";
      text = io.readStandardInput(kLongestProfile, &why);
    } else {
      text.emplace();
      if (!ReadWholeFile(fs, profileName, &*text, &why)) text.reset();
      else if (text->size() > kLongestProfile) {
        text.reset();
        why = "it is longer than 1 MB";
      }
    }
    if (!text) {
      io.err << "pmwarden-ctl: cannot read the profile " << Printable(profileName) << ": "
             << Printable(why);
      // A process substitution's /dev/fd/N is a link into the process,
      // which no file of ours is opened through.
      if (namesAnOpenFile(profileName))
        io.err << ". Give it on standard input instead, as - (pmwarden-ctl "
               << options.command->name << (options.asProfile ? " --profile" : "") << " - < FILE)";
      io.err << "; nothing done\n";
      return kCtlRefused;
    }
    profileText = std::move(*text);
  }

  Password password;
  const RecordPlace place = CompanionRecordPlace(env.executablePath(), fs);
  const bool windowsBeside = WindowsProgramBeside(env.executablePath(), fs);
  if (int code = readPassword(place, fs, io, &password); code != kCtlDone) return code;
  if (!options.command->run && !watching)
    return changePassword(fs, io, password, place, options.remove, options.ensure, options.check,
                          options.asJson);
  // Root works on a user's folder with that user's rights from here on;
  // the record above was read with root's.
  std::string windowsDir, refusal;
  ActingRefusal kind = ActingRefusal::Other;
  if (!ActAsOwnerOf(GetWindowsDirectory(env, fs) + "/", env.variable("PMWARDEN_USER").value_or(""),
                    env.currentDirectory(), &windowsDir, &refusal, &kind)) {
    if (kind == ActingRefusal::SeveralCanChange)
      io.err << "pmwarden-ctl: " << Printable(refusal)
             << ", or name the user to work as with --user USER; nothing done\n";
    else if (kind == ActingRefusal::NoFolder)
      io.err << "pmwarden-ctl: " << Printable(refusal)
             << ". Give the Windows directory with --windows-dir DIR (or $WINDIR); nothing done\n";
    else
      io.err << "pmwarden-ctl: " << Printable(refusal) << "; nothing done\n";
    return kCtlRefused;
  }
  // status and check show nothing that PROGMAN.INI does not: a monitoring
  // job needs no secret. Every other command asks for the password.
  const bool reads = !options.command->writes && !options.preview && !options.check && !watching;
  if (!reads)
    if (int code = askPassword(password, place, fs, io, options.command->name, windowsDir);
        code != kCtlDone)
      return code;
  io.passwordDone();
  if (watching) {
    std::string profilePath = profileName;
    if (!profilePath.starts_with("/")) profilePath = env.currentDirectory() + "/" + profilePath;
    return RunWatch(WatchSetup{io, fs, env, windowsDir, profilePath, std::move(profileText), password.sealKey()});
  }

  // One writer at a time, from reading the file to the last write.
  std::unique_ptr<FileLock> lock;
  if (options.command->writes && !options.preview && !options.check) {
    std::string err;
    lock = LockInstallation(fs, windowsDir, options.waitMilliseconds, &err);
    if (!lock) {
      io.err << "pmwarden-ctl: " << Printable(err);
      if (IsPermissionDenied(err))
        if (const std::string advice = PermissionAdvice(ResolveName(fs, windowsDir, kLockFileName), true);
            !advice.empty())
          io.err << ": " << advice;
      io.err << "; nothing written\n";
      return kCtlRefused;
    }
  }

  Installation inst;
  std::string err;
  // A PROGMAN.INI gone from a folder that holds its copies is one more
  // file for restore to put back, and for backups to compare with.
  const bool copiesOnly = (options.command->run == RunRestore || options.command->run == RunBackups) &&
                          !fs.exists(ProgmanIniPath(fs, windowsDir)) &&
                          !ListBackups(fs, windowsDir).empty();
  if (options.command->run == RunLog) {
    // The record is read as it is, PROGMAN.INI or not.
    inst.windowsDir = windowsDir;
  } else if (copiesOnly) {
    inst.windowsDir = windowsDir;
    // PROGMAN.EXE still tells whether the file that is gone was protected:
    // the copy put back is protected as it was.
    inst.choices.writeProtect = ReadProtection(windowsDir, fs) != Protection::Off;
  } else if (!LoadInstallation(fs, env, windowsDir, &inst, &err, options.command->run == RunCheck)) {
    const std::string path = ProgmanIniPath(fs, windowsDir);
    const std::string reason = UnreadableReason(fs, path, err);
    io.err << "pmwarden-ctl: cannot read " << Printable(path) << ": " << Printable(reason);
    // The folder is the right one: its rights are what stands in the way.
    if (IsPermissionDenied(reason)) {
      const std::string advice = PermissionAdvice(path, false);
      io.err << (advice.empty() ? std::string(". See who owns the folders on the way and the file, and their "
                                              "modes (ls -ld), and mend them (chmod, chown), or run as an "
                                              "account that may read it (as root: --user USER)")
                                : ": " + advice)
             << "; nothing done\n";
      return kCtlRefused;
    }
    // Gone from beside its copies: the installation is this one.
    if (!fs.exists(path) && !ListBackups(fs, windowsDir).empty())
      io.err << ". Its copies are kept in " << kBackupFolder << ": pmwarden-ctl backups lists "
             << "them, and pmwarden-ctl restore puts one back; nothing done\n";
    else
      io.err << ". Give the Windows directory with --windows-dir DIR (or $WINDIR); nothing done\n";
    return kCtlRefused;
  }
  // A file that is not Program Manager's, or one a save would not keep
  // whole, is never written over.
  // The lock is held since before the file was read.
  if (options.command->rewritesIni && !options.preview) {
    std::unique_ptr<FileLock> none;
    const ChangeOutcome ready =
        PrepareChange(inst, fs, true, options.waitMilliseconds, &none);
    if (!ready.done()) {
      io.err << "pmwarden-ctl: " << ready.words << "\n";
      return kCtlRefused;
    }
  }
  CommandContext context{io,
                         fs,
                         env,
                         inst,
                         options.operands,
                         options.asJson,
                         options.preview,
                         !password.empty(),
                         password.keptInClear() ? place.programFile : "",
                         std::move(profileText),
                         std::move(profileName),
                         options.check,
                         options.asProfile,
                         options.forSeconds,
                         password.sealKey(),
                         options.since};
  context.windowsBeside = windowsBeside;
  return options.command->run(context);
}

}  // namespace

std::string CompanionUsage() {
  return "Usage: pmwarden-ctl [OPTION...] COMMAND [ARGUMENT...]\n"
         "PMWarden for scripts: Program Manager's locks, restrictions and write protection\n"
         "in a Windows 3.x installation, guarded by the password of the pmwarden beside it.\n"
         "\n"
         "Commands:\n"
         "  status [--json]          the groups, the restrictions, write protection, SaveSettings\n"
         "  status --profile         the same as a profile, which apply takes as it is\n"
         "  apply [--check] PROFILE  bring the installation to a profile's whole state, in one write\n"
         "                           (PROFILE a file, or - for standard input; --check: show the\n"
         "                           unified diff, write nothing, exit 3 when anything would change)\n"
         "  lock GROUP...            hide these groups: each by its title (without regard\n"
         "                           to case) or by its entry, e.g. Group3 (for twin titles)\n"
         "  unlock GROUP...          show these groups again\n"
         "  unlock --for TIME GROUP...\n"
         "                           show them for a while (45m, 2h, 1h30m, 90s): a running\n"
         "                           watch locks them again when the time is up\n"
         "  restrict KEY=VALUE...    NoRun, NoClose, NoSaveSettings, NoFileMenu (0 or 1), EditLevel (0-4)\n"
         "  protect on|off           the write protection of PROGMAN.INI\n"
         "  diff COMMAND ARGUMENT... what COMMAND would write, as a unified diff; nothing written\n"
         "  backup                   keep a dated copy of PROGMAN.INI in PMWARDEN.BAK\n"
         "  backups                  list the copies, newest first: name, time, what differs from now\n"
         "  restore [BACKUP]         put a copy back in place of the whole file, a damaged one too\n"
         "                           (BACKUP as backups names it, or a path in PMWARDEN.BAK;\n"
         "                           without it the newest that differs from PROGMAN.INI now,\n"
         "                           going on back from the copy of the file as it is)\n"
         "  check                    find what is wrong with the installation\n"
         "  check --profile PROFILE  the same, and each way it differs from PROFILE\n"
         "  save-settings off        turn Program Manager's Save Settings on Exit off\n"
         "  passwd                   set or change the password: the old one (when set), then\n"
         "                           the new one twice, each one line (A-Z as typed, at most 10)\n"
         "  passwd --ensure          make the password the one given, for scripts: the new one\n"
         "                           twice first, and where it is the password already nothing\n"
         "                           more is asked and nothing written; else the current one\n"
         "                           (when one is set) after them\n"
         "  passwd --remove          remove the password (the old one is asked)\n"
         "  passwd --check ...       ask as passwd does, write nothing; exit 3 when it would change\n"
         "  watch PROFILE            run until stopped, keeping the installation as PROFILE has\n"
         "                           it: each drift is healed within moments (the drifted file\n"
         "                           kept in PMWARDEN.BAK); a change made with the password is\n"
         "                           kept until the profile file changes\n"
         "  log [--since TIME]       the record of changes and refused passwords, oldest first\n"
         "                           (PMWARDEN.BAK/CHANGES.LOG; TIME 2026-12-25T14:00Z, an\n"
         "                           offset +01:00, or back from now: 30m, 2h, 3d; --json: the\n"
         "                           lines as kept, one JSON object a line)\n"
         "\n"
         "Options:\n"
         "  --windows-dir DIR        the Windows directory (else $WINDIR, the Wine prefix, the current folder)\n"
         "  --drives LIST            DOS drives, as PMWARDEN_DRIVES: C=/srv/dos/c;D=/mnt/cdrom\n"
         "  --password-fd N          read the password from file descriptor N (one line)\n"
         "  --password-file FILE     read it from FILE (one line; one that others may read is\n"
         "                           refused); under systemd, $CREDENTIALS_DIRECTORY/password\n"
         "                           is read when neither is given\n"
         "  --wait SECONDS           how long to wait for another writer (10)\n"
         "  --user USER              run as root: work on the Windows directory as USER\n"
         "                           (else $PMWARDEN_USER, else as whoever controls it)\n"
         "  --json                   answer as JSON: status its state; check {\"findings\"}, each\n"
         "                           {\"kind\", \"group\", \"key\", \"message\"}; a changing command\n"
         "                           {\"changed\", \"before\", \"after\", \"diff\", \"passwordSet\"};\n"
         "                           log its lines as kept; passwd {\"changed\", \"passwordSet\",\n"
         "                           \"passwordWasSet\", \"keptAsVerifier\"}; backup, backups and\n"
         "                           restore answer in text only\n"
         "  --help, --version\n"
         "\n"
         "When a password is set, every command but status, check and log asks for it: on the\n"
         "terminal, without echo, or from --password-fd; never from an argument or the\n"
         "environment. Three wrong entries end it. watch asks for it once, at its start.\n"
         "\n"
         "Run as root on a Windows directory that another user controls, it works there\n"
         "with that user's rights; one that others than its owner may write is refused.\n"
         "Writers take turns (PMWARDEN.LCK beside PROGMAN.INI): each waits for another to\n"
         "finish, 10 seconds unless --wait says otherwise, then gives up.\n"
         "\n"
         "Exit codes: 0 done, or nothing to change; 1 refused or failed, nothing written;\n"
         "2 usage; 3 diff, apply --check or passwd --check: something would change,\n"
         "check: findings; 4 the password wrong or not given; 5 PROGMAN.INI written,\n"
         "but its write protection not as asked.\n";
}

int RunCompanion(const std::vector<std::string>& args, const Environment& env, FileSystem& fs,
                 CompanionIo& io) {
  int code = runCommand(args, env, fs, io);
  // A failure as another user's may come from that user's rights alone.
  if (code == kCtlRefused)
    if (std::optional<AccountIds> acting = ActingAccount())
      io.err << "pmwarden-ctl: (root worked on this Windows directory with the rights of "
             << acting->name << ", who controls it)\n";
  return code;
}

}  // namespace pmw
