// pmwarden-ctl status [--json]: the groups, the restrictions, the write
// protection and Save Settings on Exit, as the installation has them.
#include <algorithm>
#include <cstdio>

#include "companion/commands.h"
#include "companion/duration.h"
#include "companion/lock_profile.h"
#include "editor/kept_state.h"
#include "progman/group_order.h"

namespace pmw {

namespace {

// Prints the installation's state in three forms: a profile, one JSON object, or lines for a
// reader. RunStatus picks the form, joins the loaded installation with the unlocks in the kept
// state and with whether a watch runs, and writes nothing to the installation. StateNow and
// StateJson carry the state itself and are usable by other commands. Titles are held in
// Windows-1252 and paths in the host's bytes, so each goes through its own conversion to UTF-8
// before the shared JSON escaping here.
std::string jsonOfUtf8(const std::string& utf8) {
  std::string out = "\"";
  // Unsigned, because with a signed char the bytes of a multibyte UTF-8 character would be
  // negative and fall into the control character branch.
  for (unsigned char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", c);
      out += code;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The groups unlocked for a while, as the kept state has them, each with
// its group as the installation has it now (none when its line is gone).
struct ShownForAWhile {
  // Points into the choices of the context's installation, so it holds only while those lists stay
  // as they are.
  const GroupItem* group = nullptr;
  TemporaryUnlock unlock;
};

// An empty list may mean no unlocks, no kept state or a failed read; the caller tells the last by
// the text in `err`.
std::vector<ShownForAWhile> shownForAWhile(const CommandContext& c, std::string* err) {
  std::optional<KeptState> kept;
  std::vector<ShownForAWhile> out;
  // Checked with the password's key where this account may read its
  // record: a state no watch would take is told as such.
  if (!ReadKeptState(c.fs, c.inst.windowsDir, &kept, err, c.sealKey.empty() ? nullptr : &c.sealKey) || !kept)
    return out;
  for (const TemporaryUnlock& u : kept->unlocks) {
    ShownForAWhile s{nullptr, u};
    // Both lists are searched, since an unlocked group may be in use now or locked again already.
    // The match is by group number, not title.
    for (const GroupItems* items : {&c.inst.choices.use, &c.inst.choices.lock})
      for (const GroupItem& g : *items)
        if (GroupNumber(c.inst.scan.GroupEntries[g.entry]) == u.group) s.group = &g;
    out.push_back(s);
  }
  return out;
}

}  // namespace

std::string JsonString(const std::string& windows1252) { return jsonOfUtf8(Utf8FromWindows1252(windows1252)); }
std::string JsonHostString(const std::string& bytes) { return jsonOfUtf8(Utf8FromHostBytes(bytes)); }

std::string Shown(const CommandContext& c, const std::string& windows1252) {
  return Printable(c.io.utf8Terminal ? Utf8FromWindows1252(windows1252) : windows1252);
}

// Tabs and line ends are copied as they are and only the pieces between them go through Shown:
// "a\tb\n" is shown as "a", a tab, "b" and a line end.
std::string ShownLines(const CommandContext& c, const std::string& windows1252) {
  std::string out;
  size_t at = 0;
  while (at < windows1252.size()) {
    size_t end = windows1252.find_first_of("\t\n", at);
    if (end == std::string::npos) end = windows1252.size();
    out += Shown(c, windows1252.substr(at, end - at));
    if (end < windows1252.size()) out += windows1252[end];
    at = end + 1;
  }
  return out;
}

// The reverse of Shown: on a terminal that is not UTF-8 the bytes typed are taken as Windows-1252
// already.
std::optional<std::string> TypedTitle(const CommandContext& c, const std::string& typed) {
  if (!c.io.utf8Terminal) return typed;
  return Windows1252FromUtf8(typed);
}

// Settings come from the installation as loaded, but the protection is read from disk at each
// call, so a call after a write can see a new protection beside old settings.
InstallationState StateNow(const CommandContext& c) {
  const Installation& inst = c.inst;
  InstallationState now;
  now.shown = inst.choices.use;
  now.locked = inst.choices.lock;
  std::copy(inst.settings.Restrictions.begin(), inst.settings.Restrictions.end(), now.restrictions.begin());
  now.writeProtect = inst.settings.WriteProtect == 1;
  now.protection = ReadProtection(inst.windowsDir, c.fs);
  now.saveSettings = inst.settings.SaveSettings == 1;
  return now;
}

// `more` goes in unescaped before the closing brace: it must be empty or start with a comma and be
// valid JSON. The items' entries index this context's scan, so `state` must come from the same
// one.
std::string StateJson(const CommandContext& c, const InstallationState& state, const std::string& more) {
  const Installation& inst = c.inst;
  auto titles = [](const GroupItems& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + JsonString(items[i].title);
    return out + "]";
  };
  std::string out = "{\"windowsDirectory\": " + JsonHostString(inst.windowsDir) + ", \"groups\": [";
  bool first = true;
  for (const GroupItems* items : {&state.shown, &state.locked})
    for (const GroupItem& item : *items) {
      // Whether a group is locked is told by which list it is in, found by comparing the list's
      // address.
      out += std::string(first ? "" : ", ") + "{\"title\": " + JsonString(item.title) +
             ", \"entry\": " + JsonString("Group" + inst.scan.GroupEntries[item.entry]) +
             ", \"locked\": " + (items == &state.locked ? "true" : "false") + "}";
      first = false;
    }
  out += "], \"locked\": " + titles(state.locked) + ", \"shown\": " + titles(state.shown) +
         ", \"restrictions\": {";
  for (size_t k = 0; k < kRestrictionCount; ++k)
    out += std::string(k ? ", " : "") + "\"" + kRestrictionKeys[k].key +
           "\": " + std::to_string(state.restrictions[k]);
  const Protection p = state.protection;
  return out + "}, \"writeProtect\": " + (state.writeProtect ? "true" : "false") + ", \"protection\": \"" +
         (p == Protection::On     ? "on"
          : p == Protection::Half ? "half"
                                  : "off") +
         "\", \"saveSettings\": " + (state.saveSettings ? "true" : "false") + more + "}";
}

int RunStatus(CommandContext& c) {
  const Installation& inst = c.inst;
  const ProgmanSettings& s = inst.settings;
  std::ostream& out = c.io.out;
  if (c.asProfile) {
    std::string text, err;
    if (!ProfileOf(inst, ReadProtection(inst.windowsDir, c.fs), &text, &err)) {
      c.io.err << "pmwarden-ctl: " << Printable(err) << "; no profile printed\n";
      return kCtlRefused;
    }
    // The profile is UTF-8 already, as apply reads it.
    out << (c.asJson ? "{\"profile\": " + JsonHostString(text) + "}\n" : text);
    return kCtlDone;
  }
  std::string keptError, watchError;
  const std::vector<ShownForAWhile> unlocks = shownForAWhile(c, &keptError);
  const std::optional<bool> watching = WatchRuns(c.fs, inst.windowsDir, &watchError);
  // Taken once, so that each unlock is measured against the same moment.
  const int64_t now = SecondsNow();
  if (c.asJson) {
    // "temporaryUnlocks": [{"title", "entry", "until" (seconds since
    // 1970), "secondsLeft" (0 once due)}], "watchRunning": true, false,
    // or null when it cannot be told.
    std::string more = std::string(", \"passwordSet\": ") + (c.passwordSet ? "true" : "false") +
                       ", \"temporaryUnlocks\": [";
    for (size_t i = 0; i < unlocks.size(); ++i) {
      const ShownForAWhile& u = unlocks[i];
      // A group whose line is gone has a null title, and its entry is made from the number in the
      // kept state. An unlock until 1000 seen at 1060 has 0 seconds left, not -60.
      more += std::string(i ? ", " : "") + "{\"title\": " + (u.group ? JsonString(u.group->title) : "null") +
              ", \"entry\": " +
              (u.group ? JsonString("Group" + inst.scan.GroupEntries[u.group->entry])
                       : JsonString("Group" + std::to_string(u.unlock.group))) +
              ", \"until\": " + std::to_string(u.unlock.until) +
              ", \"secondsLeft\": " + std::to_string(std::max<int64_t>(0, u.unlock.until - now)) + "}";
    }
    more += std::string("], \"watchRunning\": ") + (!watching ? "null" : *watching ? "true" : "false");
    out << StateJson(c, StateNow(c), more) << "\n";
    return kCtlDone;
  }
  out << "Windows directory: " << Printable(inst.windowsDir) << "\nGroups:\n";
  for (const GroupItems* items : {&inst.choices.use, &inst.choices.lock})
    for (const GroupItem& item : *items)
      out << (items == &inst.choices.lock ? "  locked  " : "  in use  ") << Shown(c, item.title)
          << "  (Group" << Shown(c, inst.scan.GroupEntries[item.entry]) << ")\n";
  out << "Restrictions:";
  for (size_t k = 0; k < kRestrictionCount; ++k)
    out << " " << kRestrictionKeys[k].key << "=" << s.Restrictions[k];
  const Protection protection = ReadProtection(inst.windowsDir, c.fs);
  // Half is tested first, because the WriteProtect setting alone would give a plain on or off
  // while the two files disagree.
  out << "\nWrite protection: "
      << (protection == Protection::Half ? "half (PROGMAN.INI and PROGMAN.EXE disagree; see check)"
          : s.WriteProtect                ? "on"
                                          : "off")
      << "\nSave Settings on Exit: " << (s.SaveSettings ? "on" : "off") << "\n";
  if (watching && *watching) out << "Watch: pmwarden-ctl watch runs on this installation\n";
  // Told on standard error without failing the command: the rest of the status still stands.
  if (!keptError.empty())
    c.io.err << "pmwarden-ctl: the state kept for pmwarden-ctl watch cannot be read: " << Printable(keptError)
             << "\n";
  if (unlocks.empty()) return kCtlDone;
  out << "Unlocked for a while:\n";
  bool overdue = false;
  for (const ShownForAWhile& u : unlocks) {
    out << "  " << (u.group ? Shown(c, u.group->title) : "(a group gone from PROGMAN.INI)") << "  (Group"
        << (u.group ? Shown(c, inst.scan.GroupEntries[u.group->entry]) : std::to_string(u.unlock.group)) << ")  ";
    // An unlock due this very second counts as run out, as it does for the watch, which takes
    // until <= now as ended.
    if (u.unlock.until > now) {
      out << DurationText(u.unlock.until - now) << " left, locked again at " << LocalTimeText(u.unlock.until) << "\n";
    } else {
      out << "its time ran out at " << LocalTimeText(u.unlock.until) << "\n";
      overdue = true;
    }
  }
  // The empty case comes first, since `watching` may be dereferenced only when it holds an answer.
  if (!watching)
    out << "Whether pmwarden-ctl watch runs to lock them again cannot be told: " << Printable(watchError) << "\n";
  else if (!*watching)
    out << "No pmwarden-ctl watch runs on this installation: nothing locks them again"
        << (overdue ? " (a watch locks those whose time ran out as it starts)" : " until one runs") << ".\n";
  return kCtlDone;
}

}  // namespace pmw
