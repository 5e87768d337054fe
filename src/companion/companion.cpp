#include "companion/companion.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

#include "access/settings_record.h"
#include "editor/apply_settings.h"
#include "platform/acting_user.h"
#include "platform/dos_paths.h"
#include "platform/file_services.h"
#include "platform/help.h"
#include "platform/text.h"
#include "platform/windows_directory.h"
#include "progman/backups.h"
#include "progman/group_order.h"
#include "progman/installation_lock.h"
#include "progman/unified_diff.h"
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

// Message boxes become lines on standard error; the first button answers.
class StreamMessages : public MessageService {
 public:
  explicit StreamMessages(std::ostream& err) : err_(err) {}
  ModalResult show(const Message& message) override {
    std::string text = message.text;
    std::replace(text.begin(), text.end(), '\r', ' ');
    err_ << "pmwarden-ctl: " << text << "\n";
    for (Button b : ButtonsInOrder(message.buttons))
      if (b != kButtonHelp) return ResultOf(b);
    return ModalResult::OK;
  }

 private:
  std::ostream& err_;
};

class NoHelp : public HelpViewer {
 public:
  void showTopic(const HelpTopic&) override {}
};

struct Installation {
  std::string windowsDir;
  IniLineStore store;
  ProgmanSettings settings;
  GroupScan scan;
  EditorChoices choices;  // as the file is now
};

const char* const kRestrictionKeys[] = {"NoRun", "NoClose", "NoSaveSettings", "NoFileMenu",
                                        "EditLevel"};

std::string json(const std::string& bytes) {
  std::string out = "\"";
  for (unsigned char c : Utf8FromWindows1252(bytes)) {
    if (c == '"' || c == '\\') out += '\\', out += static_cast<char>(c);
    else if (c < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", c);
      out += code;
    } else out += static_cast<char>(c);
  }
  return out + "\"";
}

// Text for a terminal: a title cannot forge a line of the output or
// drive the terminal.
std::string printable(const std::string& bytes) { return EscapeControlCharacters(bytes); }

// The group items whose titles equal `title` without regard to case.
std::vector<GroupItem> matching(const GroupItems& items, const std::string& title) {
  std::vector<GroupItem> found;
  for (const GroupItem& item : items)
    if (EqualsIgnoreCase(item.title, title)) found.push_back(item);
  return found;
}

}  // namespace

std::string Utf8FromWindows1252(const std::string& bytes) {
  static const char16_t kHigh[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string out;
  for (unsigned char c : bytes) {
    unsigned code = c < 0x80 ? c : c < 0xA0 ? kHigh[c - 0x80] : c;
    if (code < 0x80) out += static_cast<char>(code);
    else if (code < 0x800) {
      out += static_cast<char>(0xC0 | code >> 6);
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | code >> 12);
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

std::string CompanionUsage() {
  return "Usage: pmwarden-ctl [OPTION...] COMMAND [ARGUMENT...]\n"
         "PMWarden for scripts: Program Manager's locks, restrictions and write protection\n"
         "in a Windows 3.x installation, guarded by the password of the pmwarden beside it.\n"
         "\n"
         "Commands:\n"
         "  status [--json]          the groups, the five restrictions, write protection, SaveSettings\n"
         "  lock TITLE...            hide these groups (titles without regard to case)\n"
         "  unlock TITLE...          show these groups again\n"
         "  restrict KEY=VALUE...    NoRun, NoClose, NoSaveSettings, NoFileMenu (0 or 1), EditLevel (0-4)\n"
         "  protect on|off           the write protection of PROGMAN.INI\n"
         "  diff COMMAND ARGUMENT... what COMMAND would write, as a unified diff; nothing written\n"
         "  backup                   keep a dated copy of PROGMAN.INI in PMWARDEN.BAK\n"
         "  restore [BACKUP]         put a copy back (the newest without BACKUP)\n"
         "  check                    find what is wrong with the installation\n"
         "\n"
         "Options:\n"
         "  --windows-dir DIR        the Windows directory (else $WINDIR, the Wine prefix, the current folder)\n"
         "  --drives LIST            DOS drives, as PMWARDEN_DRIVES: C=/srv/dos/c;D=/mnt/cdrom\n"
         "  --password-fd N          read the password from file descriptor N (one line)\n"
         "  --wait SECONDS           how long to wait for another writer (10)\n"
         "  --user USER              run as root: work on the Windows directory as USER\n"
         "                           (else $PMWARDEN_USER, else as whoever controls it)\n"
         "  --help, --version\n"
         "\n"
         "When a password is set it is asked on the terminal, without echo, or read from\n"
         "--password-fd; never from an argument or the environment. Three wrong entries end it.\n"
         "\n"
         "Run as root on a Windows directory that another user controls, it works there\n"
         "with that user's rights; one that others than its owner may write is refused.\n"
         "Writers take turns (PMWARDEN.LCK beside PROGMAN.INI): each waits for another to\n"
         "finish, 10 seconds unless --wait says otherwise, then gives up.\n"
         "\n"
         "Exit codes: 0 done, or nothing to change; 1 refused or failed, nothing written;\n"
         "2 usage; 3 diff: something would change, check: findings; 4 the password wrong\n"
         "or not given.\n";
}

namespace {

int runCommand(const std::vector<std::string>& argsIn, const Environment& baseEnv, FileSystem& fs,
               CompanionIo& io);

}  // namespace

int RunCompanion(const std::vector<std::string>& args, const Environment& env, FileSystem& fs,
                 CompanionIo& io) {
  int code = runCommand(args, env, fs, io);
  // A failure as another user's may come from that user's rights alone.
  if (code != kCtlDone && code != kCtlUsage)
    if (std::optional<AccountIds> acting = ActingAccount())
      io.err << "pmwarden-ctl: (root worked on this Windows directory with the rights of "
             << acting->name << ", who controls it)\n";
  return code;
}

namespace {

int runCommand(const std::vector<std::string>& argsIn, const Environment& baseEnv, FileSystem& fs,
               CompanionIo& io) {
  OptionEnvironment env(baseEnv);
  std::vector<std::string> args;
  bool asJson = false;
  int waitMilliseconds = kLockWaitMilliseconds;
  auto usage = [&](const std::string& why) {
    io.err << "pmwarden-ctl: " << why << "\nTry 'pmwarden-ctl --help'.\n";
    return kCtlUsage;
  };
  for (size_t i = 0; i < argsIn.size(); ++i) {
    const std::string& a = argsIn[i];
    if (a == "--help") {
      io.out << CompanionUsage();
      return kCtlDone;
    }
    if (a == "--version") {
      io.out << kVersion << "\n";
      return kCtlDone;
    }
    if (a == "--json") {
      asJson = true;
    } else if (a == "--wait") {
      const std::string seconds = i + 1 < argsIn.size() ? argsIn[++i] : "";
      if (seconds.empty() || seconds.size() > 4 ||
          seconds.find_first_not_of("0123456789") != std::string::npos)
        return usage("--wait needs a number of seconds (0 to 9999)");
      waitMilliseconds = std::stoi(seconds) * 1000;
    } else if (a == "--windows-dir" || a == "--drives" || a == "--user") {
      if (i + 1 == argsIn.size()) return usage(a + " needs a value");
      env.overrides[a == "--windows-dir" ? "WINDIR"
                    : a == "--drives"    ? "PMWARDEN_DRIVES"
                                         : "PMWARDEN_USER"] = argsIn[++i];
    } else if (a == "--password-fd") {
      ++i;  // taken by the program's entry, which reads the descriptor
    } else if (a.starts_with("--")) {
      return usage("unknown option " + a);
    } else {
      args.push_back(a);
    }
  }
  if (args.empty()) return usage("no command given");

  bool preview = args.front() == "diff";
  if (preview) args.erase(args.begin());
  if (args.empty()) return usage("diff needs a command to show");
  const std::string command = args.front();
  const std::vector<std::string> operands(args.begin() + 1, args.end());
  static const char* const kCommands[] = {"status", "lock",   "unlock",  "restrict", "protect",
                                          "backup", "restore", "check"};
  if (std::find(std::begin(kCommands), std::end(kCommands), command) == std::end(kCommands))
    return usage("unknown command " + command);
  if ((command == "lock" || command == "unlock" || command == "restrict") && operands.empty())
    return usage(command + " needs at least one argument");
  if (command == "protect" && (operands.size() != 1 || (operands[0] != "on" && operands[0] != "off")))
    return usage("protect takes on or off");
  if ((command == "status" || command == "backup" || command == "check") && !operands.empty())
    return usage(command + " takes no arguments");
  if (command == "restore" && operands.size() > 1) return usage("restore takes one backup at most");
  if (preview && (command == "status" || command == "check" || command == "backup"))
    return usage("diff shows a change: lock, unlock, restrict, protect or restore");

  StreamMessages messages(io.err);
  Application app(messages);
  NoHelp help;
  Services services{fs, messages, app, env, help};

  // The windows program's password, from the record of the pmwarden beside us.
  const std::string programDir = DirectoryPart(env.executablePath(), '/');
  const std::string programFile = programDir + "pmwarden";
  if (!fs.exists(programFile)) {
    io.err << "pmwarden-ctl: there is no pmwarden beside pmwarden-ctl (" << programFile
           << "): its settings record holds the password\n";
    return kCtlRefused;
  }
  Password password;
  LoadPassword(password, RecordPlace{programDir, programFile}, services);
  if (app.ended()) {
    // The record of an earlier version was carried over (an upgrade): the
    // windows program ends there, to be started again; we go on with it.
    Application again(messages);
    Services fresh{fs, messages, again, env, help};
    LoadPassword(password, RecordPlace{programDir, programFile}, fresh);
    if (again.ended() || again.terminationRequested()) return kCtlRefused;
  } else if (app.terminationRequested()) {
    return kCtlRefused;
  }
  // Root works on a user's folder with that user's rights from here on;
  // the record above was read with root's.
  std::string windowsDir, refusal;
  if (!ActAsOwnerOf(GetWindowsDirectory(env, fs) + "/", env.variable("PMWARDEN_USER").value_or(""),
                    env.currentDirectory(), &windowsDir, &refusal)) {
    io.err << "pmwarden-ctl: " << printable(refusal)
           << (refusal.starts_with("refusing") ? ", or name the user to work as with --user USER" : "")
           << "; nothing done\n";
    return kCtlRefused;
  }
  if (!password.empty()) {
    bool accepted = false;
    for (int attempt = 0; attempt < 3 && !accepted; ++attempt) {
      std::string why;
      std::optional<std::string> typed = io.readPassword(&why);
      if (!typed) {
        io.err << "pmwarden-ctl: " << (why.empty() ? "a password is set and none was given" : why)
               << "\n";
        return kCtlPassword;
      }
      // Typed letters are upper case, as in the windows.
      accepted = password.matches(UpperCase(*typed));
      if (!accepted) io.err << "pmwarden-ctl: Invalid Password.\n";
    }
    if (!accepted) return kCtlPassword;
  }
  io.passwordDone();

  // One writer at a time, from reading the file to the last write.
  const bool writes = !preview && command != "status" && command != "check";
  std::unique_ptr<FileLock> lock;
  if (writes) {
    std::string err;
    lock = LockInstallation(fs, windowsDir, waitMilliseconds, &err);
    if (!lock) {
      io.err << "pmwarden-ctl: " << err << "; nothing written\n";
      return kCtlRefused;
    }
  }

  Installation inst;
  inst.windowsDir = windowsDir;
  if (!LoadProgmanIni(inst.store, inst.settings, inst.windowsDir, services)) return kCtlRefused;
  FileAttributes attributes;
  inst.settings.WriteProtect =
      fs.getAttributes(ProgmanIniPath(fs, inst.windowsDir), &attributes, nullptr) &&
      attributes.readOnly();
  GroupTitleReader reader(fs, DriveMap::FromEnvironment(env, fs, inst.windowsDir), inst.windowsDir);
  ScanGroups(inst.store, reader, inst.scan, inst.choices.use, inst.choices.lock);
  SortByTitle(inst.choices.use);
  SortByTitle(inst.choices.lock);
  const ProgmanSettings& s = inst.settings;
  inst.choices.noRun = s.NoRun == 1;
  inst.choices.noClose = s.NoClose == 1;
  inst.choices.noSaveSettings = s.NoSaveSettings == 1;
  inst.choices.noFileMenu = s.NoFileMenu == 1;
  inst.choices.editLevel = s.EditLevel >= 0 && s.EditLevel <= 4 ? s.EditLevel : 0;
  inst.choices.writeProtect = s.WriteProtect == 1;

  if (command == "status") {
    const int16_t values[] = {s.NoRun, s.NoClose, s.NoSaveSettings, s.NoFileMenu, s.EditLevel};
    if (asJson) {
      io.out << "{\"windowsDirectory\": " << json(inst.windowsDir) << ", \"groups\": [";
      bool first = true;
      for (const GroupItems* items : {&inst.choices.use, &inst.choices.lock})
        for (const GroupItem& item : *items) {
          io.out << (first ? "" : ", ") << "{\"title\": " << json(item.title)
                 << ", \"entry\": " << json("Group" + inst.scan.GroupEntries[item.entry])
                 << ", \"locked\": " << (items == &inst.choices.lock ? "true" : "false") << "}";
          first = false;
        }
      io.out << "], \"restrictions\": {";
      for (int k = 0; k < 5; ++k)
        io.out << (k ? ", " : "") << "\"" << kRestrictionKeys[k] << "\": " << values[k];
      io.out << "}, \"writeProtect\": " << (s.WriteProtect ? "true" : "false")
             << ", \"saveSettings\": " << (s.SaveSettings ? "true" : "false")
             << ", \"passwordSet\": " << (password.empty() ? "false" : "true") << "}\n";
      return kCtlDone;
    }
    io.out << "Windows directory: " << printable(inst.windowsDir) << "\nGroups:\n";
    for (const GroupItems* items : {&inst.choices.use, &inst.choices.lock})
      for (const GroupItem& item : *items)
        io.out << (items == &inst.choices.lock ? "  locked  " : "  in use  ") << printable(item.title)
               << "  (Group" << printable(inst.scan.GroupEntries[item.entry]) << ")\n";
    io.out << "Restrictions:";
    for (int k = 0; k < 5; ++k) io.out << " " << kRestrictionKeys[k] << "=" << values[k];
    io.out << "\nWrite protection: " << (s.WriteProtect ? "on" : "off")
           << "\nSave Settings on Exit: " << (s.SaveSettings ? "on" : "off") << "\n";
    return kCtlDone;
  }

  if (command == "backup") {
    std::string name, err;
    if (!BackupProgmanIni(fs, inst.windowsDir, &name, &err)) {
      io.err << "pmwarden-ctl: " << err << "\n";
      return kCtlRefused;
    }
    io.out << "Kept " << kBackupFolder << "/" << name << "\n";
    return kCtlDone;
  }

  if (command == "check") {
    std::vector<std::string> findings;
    for (size_t i = 0; i < inst.scan.GroupTitles.size(); ++i)
      if (inst.scan.GroupTitles[i].starts_with("[ERROR"))
        findings.push_back("Group" + inst.scan.GroupEntries[i] +
                           ": the group file is missing or unreadable; restore it or remove the line");
    std::map<long, int> groupNumbers;
    std::map<std::string, int> groupFiles;
    for (const std::string& entry : inst.scan.GroupEntries) {
      ++groupNumbers[GroupNumber(entry)];
      ++groupFiles[UpperCase(entry.substr(entry.find('=') + 1))];
    }
    for (const auto& [n, count] : groupNumbers)
      if (count > 1) findings.push_back("Group" + std::to_string(n) + ": " + std::to_string(count) +
                                        " group lines have this number; renumber all but one");
    for (const auto& [file, count] : groupFiles)
      if (count > 1) findings.push_back(file + ": " + std::to_string(count) +
                                        " group lines name this file; remove all but one");
    std::string order = FindKeyText(inst.store, "[SETTINGS]", "ORDER");
    if (order != kNullText) {
      std::map<long, int> listed;
      std::istringstream words(order);
      for (std::string w; words >> w;) ++listed[GroupNumber(w + "=")];
      for (const auto& [n, count] : listed) {
        if (n < 0) continue;
        bool locked = false;
        for (const GroupItem& item : inst.choices.lock)
          locked = locked || GroupNumber(inst.scan.GroupEntries[item.entry]) == n;
        if (count > 1) findings.push_back("Order=: " + std::to_string(n) + " is listed " +
                                          std::to_string(count) + " times; list it once");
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
    std::string exe = ResolveName(fs, inst.windowsDir, "PROGMAN.EXE"), content;
    if (ReadWholeFile(fs, exe, &content, nullptr)) {
      size_t at = kMessageRecord * kProgmanRecordSize + kMessageByte;
      bool harmless = content.compare(at, kStartText.size(), kStartText) == 0;
      if (s.WriteProtect && !harmless)
        findings.push_back("PROGMAN.INI is read-only but PROGMAN.EXE warns of it; run "
                           "pmwarden-ctl protect off, then protect on");
      if (!s.WriteProtect && harmless)
        findings.push_back("PROGMAN.EXE carries the harmless text but PROGMAN.INI is writable; run "
                           "pmwarden-ctl protect on, then protect off");
    }
    if (s.SaveSettings)
      findings.push_back("[Settings] SaveSettings=1: Program Manager saves over the locks on exit; "
                         "turn Save Settings on Exit off");
    if (password.empty())
      findings.push_back("No password is set: anyone on this host can undo the locks with "
                         "pmwarden-ctl or pmwarden; set one in the lock editor's Password menu");
    for (const std::string& f : findings) io.out << printable(f) << "\n";
    if (findings.empty()) io.out << "No problems found.\n";
    return findings.empty() ? kCtlDone : kCtlChanges;
  }

  if (command == "restore") {
    std::vector<std::string> backups = ListBackups(fs, inst.windowsDir);
    std::string name = operands.empty() ? (backups.empty() ? "" : backups.back()) : operands[0];
    if (name.empty() || std::find(backups.begin(), backups.end(), name) == backups.end()) {
      io.err << "pmwarden-ctl: " << (name.empty() ? "there is no backup" : "there is no backup " + name)
             << " in " << BackupFolder(fs, inst.windowsDir) << "\n";
      return kCtlRefused;
    }
    if (preview) {
      std::string now, then;
      ReadWholeFile(fs, ProgmanIniPath(fs, inst.windowsDir), &now, nullptr);
      ReadWholeFile(fs, JoinPath(BackupFolder(fs, inst.windowsDir), name), &then, nullptr);
      std::string diff = UnifiedDiff(SplitIniText(now), SplitIniText(then), "PROGMAN.INI (now)",
                                     "PROGMAN.INI (" + name + ")");
      io.out << diff;
      return diff.empty() ? kCtlDone : kCtlChanges;
    }
    UnprotectProgmanIni(inst.windowsDir, services);
    std::string restored, err;
    bool ok = RestoreProgmanBackupCopy(fs, inst.windowsDir, name, &restored, &err);
    if (inst.choices.writeProtect) ProtectProgmanIni(inst.windowsDir, services);
    if (!ok) {
      io.err << "pmwarden-ctl: " << err << "\n";
      return kCtlRefused;
    }
    io.out << "Restored " << kBackupFolder << "/" << restored << "\n";
    return kCtlDone;
  }

  EditorChoices wanted = inst.choices;
  if (command == "lock" || command == "unlock") {
    GroupItems& from = command == "lock" ? wanted.use : wanted.lock;
    GroupItems& to = command == "lock" ? wanted.lock : wanted.use;
    for (const std::string& title : operands) {
      std::vector<GroupItem> found = matching(from, title);
      if (found.size() == 1) {
        to.push_back(found[0]);
        from.erase(std::find_if(from.begin(), from.end(),
                                [&](const GroupItem& i) { return i.entry == found[0].entry; }));
        continue;
      }
      if (!matching(to, title).empty() && found.empty()) continue;  // already so
      std::vector<GroupItem> all = matching(wanted.use, title), locked = matching(wanted.lock, title);
      all.insert(all.end(), locked.begin(), locked.end());
      if (found.size() > 1) {
        io.err << "pmwarden-ctl: \"" << printable(title) << "\" names " << found.size() << " groups:";
        for (const GroupItem& g : found) io.err << " Group" << printable(inst.scan.GroupEntries[g.entry]);
        io.err << "; nothing written\n";
      } else {
        io.err << "pmwarden-ctl: no group is titled \"" << printable(title) << "\"; the groups are:";
        for (const GroupItems* items : {&inst.choices.use, &inst.choices.lock})
          for (const GroupItem& g : *items) io.err << " \"" << printable(g.title) << "\"";
        io.err << "; nothing written\n";
      }
      return kCtlRefused;
    }
    SortByTitle(wanted.use);
    SortByTitle(wanted.lock);
  } else if (command == "restrict") {
    for (const std::string& assignment : operands) {
      size_t eq = assignment.find('=');
      std::string key = assignment.substr(0, eq);
      const char* const* known = std::find_if(std::begin(kRestrictionKeys), std::end(kRestrictionKeys),
                                              [&](const char* k) { return EqualsIgnoreCase(k, key); });
      std::string value = eq == std::string::npos ? "" : assignment.substr(eq + 1);
      int max = known != std::end(kRestrictionKeys) && std::string(*known) == "EditLevel" ? 4 : 1;
      if (known == std::end(kRestrictionKeys) || value.size() != 1 || value[0] < '0' ||
          value[0] > '0' + max) {
        io.err << "pmwarden-ctl: " << printable(assignment)
               << ": expected NoRun, NoClose, NoSaveSettings or NoFileMenu =0 or 1, or EditLevel=0 to 4; "
                  "nothing written\n";
        return kCtlRefused;
      }
      int v = value[0] - '0';
      std::string k = *known;
      if (k == "NoRun") wanted.noRun = v;
      if (k == "NoClose") wanted.noClose = v;
      if (k == "NoSaveSettings") wanted.noSaveSettings = v;
      if (k == "NoFileMenu") wanted.noFileMenu = v;
      if (k == "EditLevel") wanted.editLevel = v;
    }
  } else if (command == "protect") {
    wanted.writeProtect = operands[0] == "on";
  }

  if (preview) {
    io.out << PreviewChanges(inst.store, inst.scan, inst.settings, wanted, inst.windowsDir, fs,
                             "PROGMAN.INI (after " + command + ")");
    return PlanChanges(inst.store, inst.scan, inst.settings, wanted, inst.windowsDir, fs)
                   .changesNothing()
               ? kCtlDone
               : kCtlChanges;
  }
  // Asked for what is already so: nothing to write (a script can run the
  // same profile again and again).
  if (PlanChanges(inst.store, inst.scan, inst.settings, wanted, inst.windowsDir, fs).changesNothing()) {
    io.out << "PROGMAN.INI is already so; nothing written.\n";
    return kCtlDone;
  }
  std::string err;
  if (!ApplySettings(inst.store, inst.scan, inst.settings, wanted, inst.windowsDir, services, &err)) {
    io.err << "pmwarden-ctl: " << err << "; nothing written\n";
    return kCtlRefused;
  }
  io.out << "PROGMAN.INI written.\n";
  return kCtlDone;
}

}  // namespace

}  // namespace pmw
