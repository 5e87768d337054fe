/*
 * Reads a UTF-8 lock profile, works out the editor choices it asks for, and writes an
 * installation's state back as such a profile. Text goes through ParseLockProfile into a
 * LockProfile, WantedByProfile resolves its names against the groups, and DriftFrom compares the
 * resulting choices with the present state. Parser and resolver gather their errors and go on, so
 * one run reports them together. Restriction keys, ranges and order come from kRestrictionKeys,
 * and groups are compared by entry, since titles may repeat.
 */
#include "companion/lock_profile.h"

#include <algorithm>
#include <map>
#include <set>

#include "companion/group_names.h"
#include "platform/text.h"
#include "progman/groups.h"

namespace pmw {

namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// None holds before the first header and again after an unknown one.
enum class Section { None, PMWarden, Locked, Restrictions };

struct KeyRule {
  const char* key;
  Section section;
  // Must stay below 10: the parser takes a value of one digit and compares it with '0' + highest.
  int highest;
  std::optional<size_t> restriction;  // its row of kRestrictionKeys, in [Restrictions]
};

// The keys each section takes: [PMWarden]'s three, then the restrictions
// in kRestrictionKeys' order.
std::vector<KeyRule> keyRules() {
  // A key added here also needs its own branch at the end of ParseLockProfile, where the last else
  // takes whatever is left as SaveSettings.
  std::vector<KeyRule> rules = {{"Exclusive", Section::PMWarden, 1, std::nullopt},
                                {"WriteProtect", Section::PMWarden, 1, std::nullopt},
                                {"SaveSettings", Section::PMWarden, 1, std::nullopt}};
  for (size_t k = 0; k < kRestrictionCount; ++k)
    rules.push_back({kRestrictionKeys[k].key, Section::Restrictions, kRestrictionKeys[k].highest, k});
  return rules;
}

std::string lineText(size_t n) { return "line " + std::to_string(n) + ": "; }

// The entry tells twins with the same title apart.
bool same(const GroupItem& a, const GroupItem& b) { return a.entry == b.entry; }

bool listed(const GroupItems& items, const GroupItem& item) {
  return std::any_of(items.begin(), items.end(), [&](const GroupItem& i) { return same(i, item); });
}

// A title that a profile line gives back unchanged, and that names this
// group alone.
bool writableAsTitle(const Installation& inst, const GroupItem& item) {
  const std::string& t = item.title;
  // The parser trims each line, skips one that begins with ";" and takes "[" for a header, so such
  // titles would not come back as names.
  if (t.empty() || trimmed(t) != t || t.front() == ';' || t.front() == '[') return false;
  for (unsigned char c : t)
    if (c < 0x20 || c == 0x7f) return false;
  // Twins give two groups here, and ProfileOf then falls back on the entry.
  std::vector<GroupItem> named = GroupsNamed(inst, t);
  return named.size() == 1 && same(named[0], item);
}

const char* protectionWord(Protection p) {
  return p == Protection::On ? "on" : p == Protection::Half ? "half set" : "off";
}

}  // namespace

bool StartsLikeLockProfile(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = trimmed(text.substr(0, end));
    // On a last line without a newline end is the text's size, and end + 1 would be past what
    // remove_prefix may take.
    text.remove_prefix(std::min(end + 1, text.size()));
    // trimmed leaves a CR in place, so it is taken off here and the blanks before it are trimmed
    // afterwards.
    if (!line.empty() && line.back() == '\r') line = trimmed(line.substr(0, line.size() - 1));
    if (line.empty() || line.front() == ';') continue;
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return false;
    const std::string name = UpperCase(trimmed(line.substr(1, line.size() - 2)));
    return name == "PMWARDEN" || name == "LOCKED" || name == "RESTRICTIONS";
  }
  return true;  // nothing but blanks and comments: a profile that asks for nothing
}

// The profile is filled as far as lines can be read even when others fail, so it may be used only
// when this returns true.
bool ParseLockProfile(std::string_view text, LockProfile* profile, std::vector<std::string>* errors) {
  *profile = LockProfile{};
  errors->clear();
  const std::vector<KeyRule> rules = keyRules();
  std::map<std::string, size_t> seen;  // key (upper case) -> its line
  Section section = Section::None;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a BOM, as Windows editors write
  size_t n = 0;
  // The count goes up in the loop header so that every continue still counts its line, blank and
  // comment lines included.
  for (size_t at = 0; at <= text.size(); ++n) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(at, end - at);
    at = end + 1;
    // Ends the loop after a final newline: for "a\n" the first pass sets at to 2, the text's size,
    // and the second finds an empty rest.
    if (end == text.size() && raw.empty()) break;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    const size_t number = n + 1;
    std::string_view line = trimmed(raw);
    if (line.empty() || line.front() == ';') continue;
    // Only a name under [Locked] needs this; for headers and keys a failed conversion is ignored.
    std::optional<std::string> windows1252 = Windows1252FromUtf8(line);
    if (line.front() == '[') {
      if (line.back() != ']') {
        errors->push_back(lineText(number) + "a section header ends in ]");
        continue;
      }
      const std::string name = UpperCase(trimmed(line.substr(1, line.size() - 2)));
      // A section may come more than once: its lines add to what came before, and seen still
      // catches a key repeated across them.
      section = name == "PMWARDEN"       ? Section::PMWarden
                : name == "LOCKED"       ? Section::Locked
                : name == "RESTRICTIONS" ? Section::Restrictions
                                         : Section::None;
      if (section == Section::None)
        errors->push_back(lineText(number) + "unknown section " + std::string(line) +
                          " (the sections are [PMWarden], [Locked] and [Restrictions])");
      continue;
    }
    // The mark "[none]" limits this message to one for the whole text. It cannot clash with a key,
    // since keys are stored in upper case.
    if (section == Section::None) {
      // Reported once for the section itself, or here when no section came yet.
      if (seen.emplace("[none]", number).second)
        errors->push_back(lineText(number) + "outside [PMWarden], [Locked] or [Restrictions]");
      continue;
    }
    if (section == Section::Locked) {
      if (!windows1252) {
        errors->push_back(lineText(number) + "\"" + std::string(line) +
                          "\" is not UTF-8 text of characters that a group title can hold");
        continue;
      }
      // The whole line is the name, so a "=" or a later ";" belongs to the title. Repeated names
      // are kept here and merged in WantedByProfile.
      profile->locked.push_back({*windows1252, std::string(line), number});
      continue;
    }
    const size_t eq = line.find('=');
    const std::string key(trimmed(line.substr(0, eq == std::string_view::npos ? 0 : eq)));
    const std::string value(eq == std::string_view::npos ? "" : trimmed(line.substr(eq + 1)));
    if (eq == std::string_view::npos || key.empty()) {
      errors->push_back(lineText(number) + "expected KEY=VALUE, found \"" + std::string(line) + "\"");
      continue;
    }
    // The section has to match too, so NoRun under [PMWarden] is an unknown key.
    auto rule = std::find_if(rules.begin(), rules.end(), [&](const KeyRule& r) {
      return r.section == section && EqualsIgnoreCase(r.key, key);
    });
    if (rule == rules.end()) {
      errors->push_back(lineText(number) + "unknown key " + key +
                        (section == Section::PMWarden
                             ? " in [PMWarden] (the keys are Exclusive, WriteProtect and SaveSettings)"
                             : " in [Restrictions] (the keys are " + RestrictionKeyNames() + ")"));
      continue;
    }
    // The key counts as seen before its value is checked, so a second line for it is reported even
    // when the first had a bad value.
    if (auto [it, fresh] = seen.emplace(UpperCase(rule->key), number); !fresh) {
      errors->push_back(lineText(number) + rule->key + " is given twice (first on line " +
                        std::to_string(it->second) + ")");
      continue;
    }
    // With highest 4, "0" to "4" pass, while "5", "04", "+1" and an empty value fail.
    if (value.size() != 1 || value[0] < '0' || value[0] > '0' + rule->highest) {
      errors->push_back(lineText(number) + rule->key + "=" + value + ": expected " +
                        (rule->highest == 1 ? "0 or 1" : "0 to " + std::to_string(rule->highest)));
      continue;
    }
    const int v = value[0] - '0';
    // A restriction that is never given keeps its empty optional, which WantedByProfile tells
    // apart from a given 0.
    if (rule->restriction)
      profile->restrictions[*rule->restriction] = v;
    else if (EqualsIgnoreCase(rule->key, "Exclusive"))
      profile->exclusive = v == 1;
    else if (EqualsIgnoreCase(rule->key, "WriteProtect"))
      profile->writeProtect = v == 1;
    else
      profile->saveSettings = v == 1;
  }
  return errors->empty();
}

bool WantedByProfile(const Installation& inst, const LockProfile& profile, EditorChoices* wanted,
                     std::vector<std::string>* errors) {
  errors->clear();
  GroupItems toLock;
  for (const LockProfile::Name& name : profile.locked) {
    std::vector<GroupItem> found = GroupsNamed(inst, name.text);
    if (found.size() == 1) {
      // One group named by its title and again by its entry is locked once, without an error.
      if (!listed(toLock, found[0])) toLock.push_back(found[0]);
      continue;
    }
    // The message is built in UTF-8, so it quotes asWritten and not text, which is Windows-1252.
    std::string why = lineText(name.line) + "\"" + name.asWritten + "\" ";
    if (found.empty()) {
      why += "names no group; the groups are:";
      for (const GroupItems* items : {&inst.choices.use, &inst.choices.lock})
        for (const GroupItem& g : *items) why += " \"" + Utf8FromWindows1252(g.title) + "\"";
    } else {
      why += "names " + std::to_string(found.size()) + " groups:";
      for (const GroupItem& g : found) why += " " + EntryName(inst, g);
      why += "; name one by its entry (for example " + EntryName(inst, found[0]) + ")";
    }
    errors->push_back(why);
  }
  // Tested only after every name is looked up, so all bad names are reported, and *wanted is still
  // untouched when this fails.
  if (!errors->empty()) return false;

  *wanted = inst.choices;
  // Both lists are refilled from inst below, each group going into exactly one of them.
  wanted->use.clear();
  wanted->lock.clear();
  for (const GroupItems* items : {&inst.choices.use, &inst.choices.lock})
    for (const GroupItem& g : *items) {
      // Without Exclusive a locked group stays locked though the profile does not name it; with
      // Exclusive=1 only the named ones are locked.
      const bool lock = listed(toLock, g) || (!profile.exclusive && items == &inst.choices.lock);
      (lock ? wanted->lock : wanted->use).push_back(g);
    }
  SortByTitle(wanted->use);
  SortByTitle(wanted->lock);
  // If EditLevel is 2 in the choices and the profile leaves it out, Exclusive=1 makes it 0, and
  // otherwise the 2 copied from inst.choices stands.
  for (size_t k = 0; k < profile.restrictions.size(); ++k)
    if (profile.restrictions[k] || profile.exclusive)
      wanted->restrictions[k] = profile.restrictions[k].value_or(0);
  if (profile.writeProtect) wanted->writeProtect = *profile.writeProtect;
  // Copied even when empty, which replaces any value from inst.choices; DriftFrom then makes no
  // comparison for it.
  wanted->saveSettings = profile.saveSettings;
  return true;
}

// The text is built in a local string, so *text is unchanged when a group cannot be named.
bool ProfileOf(const Installation& inst, Protection protection, std::string* text, std::string* err) {
  // Exclusive=1 makes every group left out count as shown, so only the locked ones need listing.
  // The folder's name is escaped because a line break in it would end the comment and be read as
  // profile text.
  std::string out =
      "; The state of " + EscapeControlCharacters(Utf8FromHostBytes(inst.windowsDir)) +
      " as a PMWarden profile.\n; pmwarden-ctl apply takes it as it is.\n[PMWarden]\nExclusive=1\n";
  if (protection == Protection::Half)
    out += "; The write protection is half set: apply makes it whole.\n";
  out += std::string("WriteProtect=") + (inst.settings.WriteProtect ? "1" : "0") + "\n";
  // Only 1 counts as on; any other number is written as 0, by the same test that DriftFrom uses.
  out += std::string("SaveSettings=") + (inst.settings.SaveSettings == 1 ? "1" : "0") + "\n";
  out += "\n[Locked]\n";
  for (const GroupItem& g : inst.choices.lock) {
    if (writableAsTitle(inst, g)) {
      out += Utf8FromWindows1252(g.title) + "\n";
      continue;
    }
    const std::string entry = EntryName(inst, g);
    std::vector<GroupItem> named = GroupsNamed(inst, entry);
    // An entry can fail as well: it may be "", or be the title of another group, which GroupsNamed
    // finds first.
    if (entry.empty() || named.size() != 1 || !same(named[0], g)) {
      *err = "the locked group \"" + EscapeControlCharacters(Utf8FromWindows1252(g.title)) +
             "\" can be named neither by its title nor by its entry";
      return false;
    }
    // The title is a comment for people; the entry on the next line is what names the group.
    out += "; " + EscapeControlCharacters(Utf8FromWindows1252(g.title)) + "\n" + entry + "\n";
  }
  out += "\n[Restrictions]\n";
  for (size_t k = 0; k < kRestrictionCount; ++k)
    out += std::string(kRestrictionKeys[k].key) + "=" + std::to_string(inst.choices.restrictions[k]) + "\n";
  *text = out;
  return true;
}

std::vector<Finding> DriftFrom(const Installation& inst, Protection protection, const EditorChoices& wanted) {
  std::vector<Finding> drift;
  auto add = [&](std::string group, std::string key, std::string words) {
    drift.push_back({"profileDrift", std::move(group), std::move(key), std::move(words)});
  };
  // Wanted choices from WantedByProfile hold each group in one of the two lists, so this loop and
  // the next together test each group once.
  for (const GroupItem& g : wanted.lock)
    if (!listed(inst.choices.lock, g))
      add(EntryName(inst, g), "",
          "\"" + g.title + "\" (" + EntryName(inst, g) + ") is shown; the profile locks it");
  for (const GroupItem& g : wanted.use)
    if (listed(inst.choices.lock, g))
      add(EntryName(inst, g), "",
          "\"" + g.title + "\" (" + EntryName(inst, g) + ") is locked; the profile shows it");
  for (size_t k = 0; k < kRestrictionCount; ++k) {
    const int now = inst.settings.Restrictions[k];
    const int want = wanted.restrictions[k];
    if (now != want)
      add("", kRestrictionKeys[k].key,
          std::string(kRestrictionKeys[k].key) + "=" + std::to_string(now) + "; the profile has " +
              kRestrictionKeys[k].key + "=" + std::to_string(want));
  }
  // Half equals neither On nor Off, so a half set protection is drift whichever of the two is
  // wanted.
  const Protection after = wanted.writeProtect ? Protection::On : Protection::Off;
  if (protection != after)
    add("", "WriteProtect",
        std::string("The write protection of PROGMAN.INI is ") + protectionWord(protection) +
            "; the profile has it " + protectionWord(after));
  if (wanted.saveSettings && *wanted.saveSettings != (inst.settings.SaveSettings == 1))
    add("", "SaveSettings",
        std::string("SaveSettings=") + (inst.settings.SaveSettings == 1 ? "1" : "0") +
            " (Save Settings on Exit); the profile has SaveSettings=" + (*wanted.saveSettings ? "1" : "0"));
  return drift;
}

std::string RestrictionKeyNames() {
  std::string out;
  for (size_t k = 0; k < kRestrictionCount; ++k)
    out += std::string(k == 0 ? "" : k + 1 == kRestrictionCount ? " and " : ", ") + kRestrictionKeys[k].key;
  return out;
}

std::string RestrictionKeysExpected() {
  // The keys grouped by their range, in the table's order: "NoRun, NoClose
  // or NoFileMenu =0 or 1, or EditLevel=0 to 4".
  std::vector<std::pair<int, std::vector<const char*>>> byRange;
  for (const RestrictionKey& k : kRestrictionKeys) {
    auto range =
        std::find_if(byRange.begin(), byRange.end(), [&](const auto& r) { return r.first == k.highest; });
    // insert may move the vector's storage, so the iterator it returns has to replace the old one.
    if (range == byRange.end()) range = byRange.insert(byRange.end(), {k.highest, {}});
    range->second.push_back(k.key);
  }
  std::string out;
  for (size_t r = 0; r < byRange.size(); ++r) {
    const auto& [highest, keys] = byRange[r];
    if (r > 0) out += ", or ";
    for (size_t i = 0; i < keys.size(); ++i)
      out += std::string(i == 0 ? "" : i + 1 == keys.size() ? " or " : ", ") + keys[i];
    // Several keys get a blank before "=", a single key none: "A or B =0 or 1", but "C=0 to 4".
    out += std::string(keys.size() > 1 ? " " : "") + "=" +
           (highest == 1 ? "0 or 1" : "0 to " + std::to_string(highest));
  }
  return out;
}

// Lines are matched as a multiset: order does not matter, but repeats count, so a line that stands
// twice in now must stand twice in after.
bool WritesNothingOfWeight(const PlannedChange& plan) {
  std::multiset<std::string> extra(plan.after.begin(), plan.after.end());
  for (const std::string& line : plan.now) {
    auto it = extra.find(line);
    if (it == extra.end()) return false;  // a line of the file changed or went
    extra.erase(it);
  }
  // What remains was added by the plan. The comparison is exact, so a restriction key with a value
  // other than its default makes the answer false.
  for (const std::string& line : extra) {
    const bool filled = line.empty() || line == "[Restrictions]" ||
                        std::any_of(std::begin(kRestrictionKeys), std::end(kRestrictionKeys),
                                    [&](const RestrictionKey& k) { return line == k.defaultLine; });
    if (!filled) return false;
  }
  return true;
}

}  // namespace pmw
