/*
 * Turns two versions of PROGMAN.INI's lines into an entry saying what changed, stores entries, and
 * reads stored ones back. DescribeChange scans both versions and compares their locked entries,
 * restrictions and Save Settings; RecordChange then completes the entry, sends its one-line
 * summary to the system log and hands it to writeToFile, which appends its JSON form under the
 * installation's lock. RecordFileChange and RecordRefusedPassword build their entries and end in
 * RecordChange too. ChangeRecordJson and ParseChangeRecordJson are a pair: a member added to one
 * needs its counterpart in the other. The time functions are likewise a pair, though the parser
 * takes more forms than IsoTime writes.
 */
#include "progman/change_record.h"

#include <pwd.h>
#include <unistd.h>

#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#include "platform/file_services.h"
#include "platform/host_paths.h"
#include "platform/text.h"
#include "progman/backups.h"
#include "progman/group_order.h"
#include "progman/ini_lines.h"
#include "progman/installation_lock.h"

namespace pmw {

namespace {

// These words are stored in the record and matched by protectionNamed, so changing one makes the
// lines already written lose that value when read.
const char* protectionWord(Protection p) {
  return p == Protection::On ? "on" : p == Protection::Half ? "half" : "off";
}

// An unknown word gives nullopt, which leaves the protection unset in the parsed entry instead of
// rejecting the whole line.
std::optional<Protection> protectionNamed(const std::string& word) {
  if (word == "on") return Protection::On;
  if (word == "off") return Protection::Off;
  if (word == "half") return Protection::Half;
  return std::nullopt;
}

// ---- what a change did, from the lines ----

IniLineStore storeOf(const std::vector<std::string>& lines) {
  // The two vectors are filled in step: line i of one is the upper-cased line i of the other, so
  // an index means the same line in both.
  IniLineStore store;
  store.IniLines = lines;
  for (const std::string& line : lines) store.IniLinesUpper.push_back(UpperCase(line));
  return store;
}

// The entries ("3=C:\X.GRP") of the locked groups of `lines`; no group
// file is read.
std::multiset<std::string> lockedEntries(FileSystem& fs, const IniLineStore& store, GroupScan* scan) {
  GroupTitleReader reader(fs, DriveMap(), "");
  // This has to be set before ScanGroups runs, since it is what keeps the scan to the lines alone.
  reader.ReadsTitles = false;
  GroupItems use, lock;
  ScanGroups(store, reader, *scan, use, lock);
  std::multiset<std::string> out;
  // A lock item refers to its group by index into the scan's GroupEntries, so the text is fetched
  // from there. A multiset keeps duplicates: the same entry locked on two lines counts twice.
  for (const GroupItem& item : lock) out.insert(scan->GroupEntries.at(item.entry));
  return out;
}

// Every row's value passes through ValidRestriction for that row, before and after alike, so the
// two arrays compare like with like. Position k means row k of kRestrictionKeys throughout the
// entry.
std::array<int, kRestrictionCount> restrictionsOf(const IniLineStore& store) {
  std::array<int, kRestrictionCount> values{};
  for (size_t k = 0; k < kRestrictionCount; ++k)
    values[k] = ValidRestriction(k, ReadKeyValue(store, "[Restrictions]", kRestrictionKeys[k].upper));
  return values;
}

// Each entry of `a` that `b` lacks (as many times as it lacks it).
std::vector<std::string> without(const std::multiset<std::string>& a, std::multiset<std::string> b) {
  std::vector<std::string> out;
  for (const std::string& entry : a)
    if (auto at = b.find(entry); at != b.end()) b.erase(at);
    else out.push_back(entry);
  return out;
}

// The title of each entry `titles` knows, looked up once for all the
// groups a change names (a lab locks thousands at once).
class TitleOfEntry {
 public:
  // A null scan leaves the map empty, so every lookup falls back to the key. The loop stops at the
  // shorter of the two vectors, and empty titles are skipped so that they fall back as well.
  // emplace does not replace, which is how the first title wins for a repeated entry.
  explicit TitleOfEntry(const GroupScan* titles) {
    if (!titles) return;
    for (size_t i = 0; i < titles->GroupEntries.size() && i < titles->GroupTitles.size(); ++i)
      if (!titles->GroupTitles[i].empty()) titles_.emplace(titles->GroupEntries[i], titles->GroupTitles[i]);
  }
  std::string operator()(const std::string& entry) const {
    if (auto at = titles_.find(entry); at != titles_.end()) return at->second;
    // With no title known, an entry numbered 3 becomes "Group3"; one for which GroupNumber gives a
    // negative number is shown as its whole text.
    const long n = GroupNumber(entry);
    return n >= 0 ? "Group" + std::to_string(n) : entry;
  }

 private:
  std::unordered_map<std::string, std::string> titles_;  // the first title of each entry
};

// ---- JSON, written ----

void appendEscaped(std::string& out, const std::string& utf8) {
  out += '"';
  // The loop variable is unsigned so that bytes from 0x80 up, the parts of longer UTF-8
  // characters, compare above 0x20 and are copied unchanged. With a signed char they would be
  // negative and be taken for control characters.
  for (unsigned char c : utf8) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          static const char hex[] = "0123456789abcdef";
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// Builds one object by appending, so members come out in the order of the calls. Nothing checks
// for a key given twice.
class JsonObjectWriter {
 public:
  void string(const char* key, const std::string& utf8) {
    name(key);
    appendEscaped(text_, utf8);
  }
  // The value goes in without quotes or escaping, so it must already be valid JSON: a number, true
  // or false, or the result of titlesJson or restrictionsJson.
  void raw(const char* key, const std::string& value) {
    name(key);
    text_ += value;
  }
  std::string done() { return text_ + "}"; }

 private:
  void name(const char* key) {
    // The text starts as "{", so a size above 1 means a member is already there and a comma is
    // due.
    text_ += text_.size() > 1 ? ", " : "";
    appendEscaped(text_, key);
    text_ += ": ";
  }
  std::string text_ = "{";
};

std::string titlesJson(const std::vector<std::string>& titles) {
  std::string out = "[";
  for (size_t i = 0; i < titles.size(); ++i) {
    if (i) out += ", ";
    // Titles are held as Windows-1252, while the record is UTF-8; the parser converts them back.
    appendEscaped(out, Utf8FromWindows1252(titles[i]));
  }
  return out + "]";
}

// The values are stored under their key names, not by position, so lines already written still
// read correctly if the rows of kRestrictionKeys are reordered.
std::string restrictionsJson(const std::array<int, kRestrictionCount>& values) {
  std::string out = "{";
  for (size_t k = 0; k < kRestrictionCount; ++k) {
    if (k) out += ", ";
    appendEscaped(out, kRestrictionKeys[k].key);
    out += ": " + std::to_string(values[k]);
  }
  return out + "}";
}

// ---- JSON, read back (the shapes the writer above makes) ----

struct JsonValue {
  // `kind` says which of the fields below holds the value; the others keep their defaults. Null is
  // the starting kind, so reading a null needs no assignment.
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool boolean = false;
  int64_t number = 0;
  std::string text;
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> members;
};

// A recursive-descent reader with one position, `at_`, that only moves forward. It holds a
// reference to the text, which must outlive it. After a failure the output may be partly filled,
// so callers must discard it.
class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : s_(text) {}
  bool document(JsonValue* out) {
    if (!value(out, 0)) return false;
    space();
    // Anything but white space after the value fails the line, so two objects run together on one
    // line are refused.
    return at_ == s_.size();
  }

 private:
  void space() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\r' || s_[at_] == '\n'))
      ++at_;
  }
  bool literal(const char* word) {
    const std::string w(word);
    // compare cuts the length at the end of the text, so a word broken off there simply does not
    // match. The position moves only on a match, which lets value() try one word after another.
    if (s_.compare(at_, w.size(), w) != 0) return false;
    at_ += w.size();
    return true;
  }
  // The code comes from four hex digits, so it is at most 0xffff and three bytes are the longest
  // form needed. For example 0xe9 gives 0xc0 | 3 and 0x80 | 0x29, the bytes c3 a9.
  static void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xc0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
      out += static_cast<char>(0xe0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  bool string(std::string* out) {
    if (at_ >= s_.size() || s_[at_] != '"') return false;
    ++at_;
    while (at_ < s_.size()) {
      const char c = s_[at_++];
      if (c == '"') return true;
      // The writer escapes every control character: one raw in a line was
      // put there by another hand, and `log --json` would pass it to the
      // terminal as it is.
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
      if (c != '\\') {
        *out += c;
        continue;
      }
      if (at_ >= s_.size()) return false;
      const char e = s_[at_++];
      switch (e) {
        case '"': case '\\': case '/': *out += e; break;
        case 'n': *out += '\n'; break;
        case 'r': *out += '\r'; break;
        case 't': *out += '\t'; break;
        case 'b': *out += '\b'; break;
        case 'f': *out += '\f'; break;
        case 'u': {
          // All four digits must be there before the loop reads them, because the loop does not
          // check the end itself.
          if (at_ + 4 > s_.size()) return false;
          uint32_t code = 0;
          for (int i = 0; i < 4; ++i) {
            const char h = s_[at_++];
            code <<= 4;
            if (h >= '0' && h <= '9') code |= h - '0';
            else if (h >= 'a' && h <= 'f') code |= h - 'a' + 10;
            else if (h >= 'A' && h <= 'F') code |= h - 'A' + 10;
            else return false;
          }
          appendUtf8(*out, code);
          break;
        }
        default: return false;
      }
    }
    // The text ended before the closing quote, as in a line cut short.
    return false;
  }
  bool value(JsonValue* out, int depth) {
    // Bounds the recursion, so a line of nothing but opening brackets cannot exhaust the stack.
    // The writer's own lines reach depth 2 at most: the object, a list in it, a title in the list.
    if (depth > 8) return false;
    space();
    if (at_ >= s_.size()) return false;
    const char c = s_[at_];
    if (c == '"') {
      out->kind = JsonValue::String;
      return string(&out->text);
    }
    if (c == '{' || c == '[') {
      const bool object = c == '{';
      out->kind = object ? JsonValue::Object : JsonValue::Array;
      ++at_;
      space();
      // The empty container is settled here because the loop below demands an item first. For the
      // same reason a comma right before the closing bracket is refused.
      if (at_ < s_.size() && s_[at_] == (object ? '}' : ']')) return ++at_, true;
      for (;;) {
        JsonValue item;
        std::string key;
        if (object) {
          space();
          if (!string(&key)) return false;
          space();
          if (at_ >= s_.size() || s_[at_++] != ':') return false;
        }
        if (!value(&item, depth + 1)) return false;
        // A key that appears twice keeps its last value.
        if (object) out->members[key] = std::move(item);
        else out->items.push_back(std::move(item));
        space();
        if (at_ >= s_.size()) return false;
        const char next = s_[at_++];
        if (next == (object ? '}' : ']')) return true;
        if (next != ',') return false;
      }
    }
    if (literal("true")) return out->kind = JsonValue::Bool, out->boolean = true, true;
    if (literal("false")) return out->kind = JsonValue::Bool, true;
    if (literal("null")) return true;
    const size_t from = at_;
    if (at_ < s_.size() && s_[at_] == '-') ++at_;
    while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') ++at_;
    // Refuses an empty number, a lone minus, and anything over 18 characters, which keeps stoll
    // within 64 bits. Only whole numbers are read: of 1.5 the 1 is taken, and the caller then
    // fails on the point where it expects a comma or bracket.
    if (at_ == from || at_ - from > 18 || (at_ - from == 1 && s_[from] == '-')) return false;
    out->kind = JsonValue::Number;
    out->number = std::stoll(s_.substr(from, at_ - from));
    return true;
  }
  const std::string& s_;
  size_t at_ = 0;
};

// ---- who and when ----

std::string userNamed(uid_t uid) {
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
    return found->pw_name;
  return "";
}

// The record's own text, bounded: the oldest lines go first, and a line
// that does not end (none the save routine leaves) is dropped.
std::string boundedRecord(std::string text, const std::string& line) {
  // Cuts back to just after the last newline, or to nothing if there is none: "a\nbc" becomes
  // "a\n". Without this the new entry would be glued to the broken line and neither could be read.
  if (!text.empty() && text.back() != '\n') text.erase(text.rfind('\n') == std::string::npos
                                                           ? 0
                                                           : text.rfind('\n') + 1);
  text += line + "\n";
  size_t cut = 0;
  // Whole lines are dropped from the front until the rest fits. If the text is 56 bytes over the
  // bound and the oldest line takes 80, that one line goes and the result is 24 bytes under.
  while (text.size() - cut > kChangeRecordBound) {
    const size_t end = text.find('\n', cut);
    // Stops at the last line, so the new entry is kept even if it alone exceeds the bound.
    if (end == std::string::npos || end + 1 == text.size()) break;
    cut = end + 1;
  }
  return text.substr(cut);
}

bool writeToFile(const ChangeRecordEntry& entry, FileSystem& fs, bool lockHeld, std::string* err) {
  const std::string& windowsDir = entry.windowsDirectory;
  // Declared at function level so that the lock object lives until the save has returned. Reading,
  // appending and rewriting must happen under one lock: otherwise two writers could start from the
  // same text and the later save would lose the earlier one's line.
  std::unique_ptr<FileLock> lock;
  if (!lockHeld) {
    lock = LockInstallation(fs, windowsDir, kChangeRecordLockWaitMilliseconds, err);
    if (!lock) return false;
  }
  const std::string folder = BackupFolder(fs, windowsDir);
  FileAttributes ini;
  const bool iniKnown = fs.getAttributes(ProgmanIniPath(fs, windowsDir), &ini, nullptr);
  if (!fs.isDirectory(folder)) {
    // As the backups make it: no more open than the Windows directory.
    FileAttributes windows;
    // The owner's bits are always added so that the folder can be used: 0755 stays 0755, 0555
    // becomes 0755. Bits above 0777 are dropped, and if the Windows directory cannot be examined
    // the folder is the owner's alone.
    const uint32_t mode =
        fs.getAttributes(windowsDir, &windows, nullptr) ? (windows.mode & 0777) | 0700 : 0700;
    if (!fs.makeDirectory(folder, mode, err)) return false;
  }
  const std::string path = ChangeRecordPath(fs, windowsDir);
  std::string text;
  // A missing file counts as an empty record, but one that exists and cannot be read is a failure.
  // Going on would replace the whole history with a single line.
  if (fs.exists(path) && !ReadWholeFile(fs, path, &text, err)) return false;
  SaveOptions options;
  // Its owner is PROGMAN.INI's, and nobody else reads it.
  FileAttributes attributes;
  attributes.mode = 0600;
  if (iniKnown) {
    attributes.owner = ini.owner;
    attributes.group = ini.group;
  }
  options.newFileAttributes = attributes;
  return SaveFileAtomically(fs, path, boundedRecord(std::move(text), ChangeRecordJson(entry)), options,
                            err);
}

std::string restrictionChanges(const ChangeRecordEntry& e) {
  std::string out;
  // Without both sides there is nothing to compare, as with a refused password, and the empty
  // result adds nothing to the summary.
  if (!e.restrictionsBefore || !e.restrictionsAfter) return out;
  for (size_t k = 0; k < kRestrictionCount; ++k)
    if ((*e.restrictionsBefore)[k] != (*e.restrictionsAfter)[k])
      out += std::string(out.empty() ? "" : ", ") + kRestrictionKeys[k].key + " " +
             std::to_string((*e.restrictionsBefore)[k]) + " -> " +
             std::to_string((*e.restrictionsAfter)[k]);
  return out;
}

// The titles of a line for people: the first few of a lab's thousands,
// and how many more (the JSON line keeps them all), so that the system
// log's line stays within what syslog passes whole.
constexpr size_t kTitlesTold = 20;
// With 23 titles the first 20 are quoted and " and 3 more" follows.
std::string quotedTitles(const std::vector<std::string>& titles) {
  std::string out;
  for (size_t i = 0; i < titles.size() && i < kTitlesTold; ++i)
    out += std::string(out.empty() ? "" : ", ") + "\"" + Utf8FromWindows1252(titles[i]) + "\"";
  if (titles.size() > kTitlesTold) out += " and " + std::to_string(titles.size() - kTitlesTold) + " more";
  return out;
}

// Days from 1970-01-01 to a date of the Gregorian calendar, negative before it. The month and day
// must already be valid, since nothing is checked here.
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Counts years from March, so January and February belong to the year before and a leap day
  // falls at the year's end, where it shifts no other month.
  y -= m <= 2;
  // Division truncates towards zero, so negative years are shifted first to round down. January of
  // year 0 needs this: its year is -1 here, which belongs in era -1 as year 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // The fraction gives the days before each month counted from March: 0 for March, 31 for April,
  // 61 for May.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days. For 1970-01-01 the era is 4 and the day within it 135080;
  // 4 * 146097 + 135080 is 719468, so the result is 0.
  return era * 146097 + doe - 719468;
}

}  // namespace

ChangeRecordEntry DescribeChange(FileSystem& fs, const std::vector<std::string>& linesBefore,
                                 const std::vector<std::string>& linesAfter, const GroupScan* titles,
                                 Protection before, Protection after) {
  ChangeRecordEntry entry;
  const IniLineStore was = storeOf(linesBefore), now = storeOf(linesAfter);
  GroupScan scanWas, scanNow;
  const std::multiset<std::string> lockedWas = lockedEntries(fs, was, &scanWas);
  const std::multiset<std::string> lockedNow = lockedEntries(fs, now, &scanNow);
  // A group whose line is gone or new is neither locked nor unlocked.
  std::multiset<std::string> inBoth;
  {
    std::multiset<std::string> after(scanNow.GroupEntries.begin(), scanNow.GroupEntries.end());
    // Each match uses up one occurrence, so an entry is in `inBoth` as often as both versions hold
    // it. Whole entries are compared: a group whose number or path changed counts as one line gone
    // and one new.
    for (const std::string& e : scanWas.GroupEntries)
      if (auto at = after.find(e); at != after.end()) {
        after.erase(at);
        inBoth.insert(e);
      }
  }
  const TitleOfEntry titleOf(titles);
  // Locked now and not before, then the reverse below. The test against `inBoth` keeps a newly
  // added group that arrives locked out of the list.
  for (const std::string& e : without(lockedNow, lockedWas))
    if (inBoth.count(e)) entry.locked.push_back(titleOf(e));
  for (const std::string& e : without(lockedWas, lockedNow))
    if (inBoth.count(e)) entry.unlocked.push_back(titleOf(e));
  entry.restrictionsBefore = restrictionsOf(was);
  entry.restrictionsAfter = restrictionsOf(now);
  // Only the value 1 counts as on; any other result of the lookup is off.
  entry.saveSettingsBefore = ReadKeyValue(was, "[Settings]", "SAVESETTINGS") == 1;
  entry.saveSettingsAfter = ReadKeyValue(now, "[Settings]", "SAVESETTINGS") == 1;
  entry.protectionBefore = before;
  entry.protectionAfter = after;
  return entry;
}

std::string ChangeRecordPath(FileSystem& fs, const std::string& windowsDir) {
  return ResolveName(fs, BackupFolder(fs, windowsDir), kChangeRecordName);
}

bool RecordChange(const ChangeRecordEntry& given, FileSystem& fs, SystemLog& log, bool lockHeld,
                  std::string* err) {
  ChangeRecordEntry entry = given;
  // Filled in on a copy, so the caller's entry stays as it was.
  if (entry.time.empty()) entry.time = IsoTime(static_cast<int64_t>(std::time(nullptr)));
  // A uid already given is kept together with its user name, even an empty one. A negative uid
  // replaces both, so a name set without a uid is overwritten.
  if (entry.uid < 0) {
    // The real user: root working with a folder owner's rights is root.
    entry.uid = ::getuid();
    entry.user = userNamed(static_cast<uid_t>(entry.uid));
  }
  // The system log comes first, before anything that can fail or wait for the lock, so the entry
  // is told there even when the file cannot be written.
  log.write(entry.event == ChangeEvent::RefusedPassword ? SystemLogKind::RefusedPassword
                                                        : SystemLogKind::Change,
            ChangeRecordSummary(entry));
  if (entry.windowsDirectory.empty()) return true;
  std::string why;
  if (writeToFile(entry, fs, lockHeld, &why)) return true;
  if (err) *err = "the record " + ChangeRecordPath(fs, entry.windowsDirectory) + " could not be written: " + why;
  return false;
}

// The state after the change is read from disk during this call, so call it once the change is in
// place. The text and protection before it must have been taken by the caller beforehand, as they
// can no longer be found here.
bool RecordFileChange(const std::string& windowsDir, const std::string& textBefore,
                      Protection protectionBefore, const GroupScan* titles, const std::string& program,
                      const std::string& command, const std::string& outcome, FileSystem& fs,
                      SystemLog& log, bool lockHeld, std::string* err) {
  std::string now;
  ReadWholeFile(fs, ProgmanIniPath(fs, windowsDir), &now, nullptr);
  ChangeRecordEntry entry = DescribeChange(fs, SplitIniText(textBefore), SplitIniText(now), titles,
                                           protectionBefore, ReadProtection(windowsDir, fs));
  entry.program = program;
  entry.command = command;
  entry.windowsDirectory = windowsDir;
  entry.outcome = outcome;
  return RecordChange(entry, fs, log, lockHeld, err);
}

bool RecordRefusedPassword(const std::string& program, const std::string& command,
                           const std::string& windowsDir, FileSystem& fs, SystemLog& log,
                           std::string* err) {
  ChangeRecordEntry entry;
  entry.event = ChangeEvent::RefusedPassword;
  entry.program = program;
  entry.command = command;
  entry.windowsDirectory = windowsDir;
  entry.outcome = "wrong password";
  // Passes false for `lockHeld`, so the lock is taken while writing; this is for callers that do
  // not hold it. The before and after values stay unset and are left out of the line.
  return RecordChange(entry, fs, log, false, err);
}

std::string ChangeRecordJson(const ChangeRecordEntry& e) {
  JsonObjectWriter w;
  w.string("time", e.time);
  w.string("event", e.event == ChangeEvent::RefusedPassword ? "refused-password"
                    : e.event == ChangeEvent::Refusal      ? "refused"
                                                           : "change");
  w.string("program", e.program);
  w.string("command", Utf8FromHostBytes(e.command));
  w.raw("uid", std::to_string(e.uid));
  w.string("user", Utf8FromHostBytes(e.user));
  if (!e.windowsDirectory.empty()) w.string("windowsDirectory", Utf8FromHostBytes(e.windowsDirectory));
  // For a change both lists are written even when empty, which tells "no group locked" apart from
  // an event where the question does not arise.
  if (e.event == ChangeEvent::Change) {
    w.raw("locked", titlesJson(e.locked));
    w.raw("unlocked", titlesJson(e.unlocked));
  }
  if (e.restrictionsBefore) w.raw("restrictionsBefore", restrictionsJson(*e.restrictionsBefore));
  if (e.restrictionsAfter) w.raw("restrictionsAfter", restrictionsJson(*e.restrictionsAfter));
  if (e.protectionBefore) w.string("protectionBefore", protectionWord(*e.protectionBefore));
  if (e.protectionAfter) w.string("protectionAfter", protectionWord(*e.protectionAfter));
  if (e.saveSettingsBefore) w.raw("saveSettingsBefore", *e.saveSettingsBefore ? "true" : "false");
  if (e.saveSettingsAfter) w.raw("saveSettingsAfter", *e.saveSettingsAfter ? "true" : "false");
  if (!e.outcome.empty()) w.string("outcome", e.outcome);
  return w.done();
}

bool ParseChangeRecordJson(const std::string& line, ChangeRecordEntry* out) {
  // Everything is gathered in `e` and moved to `out` only at the end, so a refused line leaves the
  // caller's entry untouched. Unknown members are ignored.
  JsonValue doc;
  if (!JsonReader(line).document(&doc) || doc.kind != JsonValue::Object) return false;
  // Returns a pointer into `doc`, valid as long as `doc` is, or null when the member is missing or
  // is not a string. Optional text of the wrong kind is thus treated as absent.
  auto text = [&](const char* key) -> const std::string* {
    auto it = doc.members.find(key);
    return it != doc.members.end() && it->second.kind == JsonValue::String ? &it->second.text : nullptr;
  };
  const std::string* time = text("time");
  const std::string* event = text("event");
  // Time and a known event are the only members a line must have. The time is taken as text and
  // not checked to be a date.
  if (!time || !event || (*event != "change" && *event != "refused-password" && *event != "refused"))
    return false;
  ChangeRecordEntry e;
  e.time = *time;
  e.event = *event == "change"    ? ChangeEvent::Change
            : *event == "refused" ? ChangeEvent::Refusal
                                  : ChangeEvent::RefusedPassword;
  for (auto [key, field] : {std::pair{"program", &e.program}, std::pair{"command", &e.command},
                            std::pair{"user", &e.user}, std::pair{"windowsDirectory", &e.windowsDirectory},
                            std::pair{"outcome", &e.outcome}})
    if (const std::string* t = text(key)) *field = *t;
  if (auto it = doc.members.find("uid"); it != doc.members.end() && it->second.kind == JsonValue::Number)
    e.uid = it->second.number;
  // A member that is not a list has no items and so adds nothing. A title with no Windows-1252
  // form is kept in UTF-8 rather than lost.
  for (auto [key, field] : {std::pair{"locked", &e.locked}, std::pair{"unlocked", &e.unlocked}})
    if (auto it = doc.members.find(key); it != doc.members.end())
      for (const JsonValue& item : it->second.items)
        if (item.kind == JsonValue::String)
          field->push_back(Windows1252FromUtf8(item.text).value_or(item.text));
  for (auto [key, field] : {std::pair{"restrictionsBefore", &e.restrictionsBefore},
                            std::pair{"restrictionsAfter", &e.restrictionsAfter}})
    if (auto it = doc.members.find(key); it != doc.members.end() && it->second.kind == JsonValue::Object) {
      std::array<int, kRestrictionCount> values{};
      // A restriction missing from the object, or not a number, reads as 0, while a missing object
      // leaves the whole array unset.
      for (size_t k = 0; k < kRestrictionCount; ++k)
        if (auto v = it->second.members.find(kRestrictionKeys[k].key);
            v != it->second.members.end() && v->second.kind == JsonValue::Number)
          values[k] = static_cast<int>(v->second.number);
      *field = values;
    }
  for (auto [key, field] : {std::pair{"protectionBefore", &e.protectionBefore},
                            std::pair{"protectionAfter", &e.protectionAfter}})
    if (const std::string* t = text(key)) *field = protectionNamed(*t);
  for (auto [key, field] : {std::pair{"saveSettingsBefore", &e.saveSettingsBefore},
                            std::pair{"saveSettingsAfter", &e.saveSettingsAfter}})
    if (auto it = doc.members.find(key); it != doc.members.end() && it->second.kind == JsonValue::Bool)
      *field = it->second.boolean;
  *out = std::move(e);
  return true;
}

std::string ChangeRecordSummary(const ChangeRecordEntry& e) {
  std::string out = e.event == ChangeEvent::RefusedPassword ? "refused password: "
                    : e.event == ChangeEvent::Refusal      ? "refused: "
                                                           : "change: ";
  out += e.program + " " + Utf8FromHostBytes(e.command) + " by " +
         (e.user.empty() ? "uid " + std::to_string(e.uid)
                         : Utf8FromHostBytes(e.user) + " (uid " + std::to_string(e.uid) + ")");
  if (!e.windowsDirectory.empty()) out += " in " + Utf8FromHostBytes(e.windowsDirectory);
  // The parts are collected first so that the separators come out right: ": " before the first, ";
  // " before the others. A locked group and an outcome end as `: locked "Games"; written`, and
  // with no parts nothing is added.
  std::vector<std::string> what;
  if (!e.locked.empty()) what.push_back("locked " + quotedTitles(e.locked));
  if (!e.unlocked.empty()) what.push_back("unlocked " + quotedTitles(e.unlocked));
  if (const std::string r = restrictionChanges(e); !r.empty()) what.push_back(r);
  if (e.protectionBefore && e.protectionAfter && *e.protectionBefore != *e.protectionAfter)
    what.push_back(std::string("protection ") + protectionWord(*e.protectionBefore) + " -> " +
                   protectionWord(*e.protectionAfter));
  if (e.saveSettingsBefore && e.saveSettingsAfter && *e.saveSettingsBefore != *e.saveSettingsAfter)
    what.push_back(std::string("Save Settings ") + (*e.saveSettingsBefore ? "on" : "off") + " -> " +
                   (*e.saveSettingsAfter ? "on" : "off"));
  if (!e.outcome.empty()) what.push_back(e.outcome);
  for (size_t i = 0; i < what.size(); ++i) out += (i ? "; " : ": ") + what[i];
  // Escaping comes last, over the joined line, so the command, user, directory, titles and outcome
  // all pass through it.
  return EscapeControlCharacters(out);
}

std::string IsoTime(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm utc {};
  ::gmtime_r(&t, &utc);
  char text[32];
  // The Z is literal and holds because gmtime_r breaks the time down in UTC, whatever the local
  // zone. Zero gives "1970-01-01T00:00:00Z".
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

bool ParseIsoTime(const std::string& s, int64_t* seconds) {
  // Reads exactly `n` digits at `at`, refusing signs and spaces, and checks the length itself. The
  // value is set only on success.
  auto digits = [&](size_t at, size_t n, int* value) {
    if (at + n > s.size()) return false;
    int v = 0;
    for (size_t i = at; i < at + n; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      v = v * 10 + (s[i] - '0');
    }
    *value = v;
    return true;
  };
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The size is checked before the separators are looked at, so indexes 4 and 7 are within the
  // text.
  if (!digits(0, 4, &year) || s.size() < 10 || s[4] != '-' || !digits(5, 2, &month) || s[7] != '-' ||
      !digits(8, 2, &day))
    return false;
  size_t at = 10;
  if (at < s.size() && (s[at] == 'T' || s[at] == ' ')) {
    if (!digits(at + 1, 2, &hour) || at + 3 >= s.size() || s[at + 3] != ':' ||
        !digits(at + 4, 2, &minute))
      return false;
    // Steps over "T14:47", six characters; the optional ":27" below takes three more. `at` then
    // stands where the zone would begin.
    at += 6;
    if (at < s.size() && s[at] == ':') {
      if (!digits(at + 1, 2, &second)) return false;
      at += 3;
    }
  }
  int offset = 0;
  if (at < s.size()) {
    if (s[at] == 'Z' && at + 1 == s.size()) {
      ++at;
    } else if ((s[at] == '+' || s[at] == '-') && s.size() == at + 6 && s[at + 3] == ':') {
      int oh = 0, om = 0;
      if (!digits(at + 1, 2, &oh) || !digits(at + 4, 2, &om) || oh > 23 || om > 59) return false;
      // The offset is subtracted at the end, since a zone ahead of UTC reaches a clock time
      // earlier: 14:47+01:00 is 3600 seconds less than 14:47Z, that is 13:47Z.
      offset = (s[at] == '+' ? 1 : -1) * (oh * 3600 + om * 60);
      at = s.size();
    } else {
      return false;
    }
  }
  // February has 29 here, and the leap-year test below refuses the 29th in other years: 2000 has
  // one, 1900 has not.
  static const int kDaysIn[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The month is checked before it is used as an index into the table. A leap second, written as
  // 60, is refused.
  if (month < 1 || month > 12 || day < 1 || day > kDaysIn[month - 1] ||
      (month == 2 && day == 29 && !leap) || hour > 23 || minute > 59 || second > 59)
    return false;
  *seconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
  return true;
}

}  // namespace pmw
