// pmwarden-ctl status [--json]: the groups, the restrictions, the write
// protection and Save Settings on Exit, as the installation has them.
#include <algorithm>
#include <cstdio>

#include "companion/commands.h"
#include "companion/lock_profile.h"

namespace pmw {

namespace {

std::string jsonOfUtf8(const std::string& utf8) {
  std::string out = "\"";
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

}  // namespace

std::string JsonString(const std::string& windows1252) { return jsonOfUtf8(Utf8FromWindows1252(windows1252)); }
std::string JsonHostString(const std::string& bytes) { return jsonOfUtf8(Utf8FromHostBytes(bytes)); }

std::string Shown(const CommandContext& c, const std::string& windows1252) {
  return Printable(c.io.utf8Terminal ? Utf8FromWindows1252(windows1252) : windows1252);
}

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

std::optional<std::string> TypedTitle(const CommandContext& c, const std::string& typed) {
  if (!c.io.utf8Terminal) return typed;
  return Windows1252FromUtf8(typed);
}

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
  if (c.asJson) {
    out << StateJson(c, StateNow(c), std::string(", \"passwordSet\": ") + (c.passwordSet ? "true" : "false"))
        << "\n";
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
  out << "\nWrite protection: "
      << (protection == Protection::Half ? "half (PROGMAN.INI and PROGMAN.EXE disagree; see check)"
          : s.WriteProtect                ? "on"
                                          : "off")
      << "\nSave Settings on Exit: " << (s.SaveSettings ? "on" : "off") << "\n";
  return kCtlDone;
}

}  // namespace pmw
