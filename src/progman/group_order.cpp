#include "progman/group_order.h"

#include <algorithm>
#include <unordered_set>

#include "platform/profile_string.h"
#include "platform/text.h"

namespace pmw {

long GroupNumber(const std::string& entry) {
  // As Program Manager reads its profile: blanks between the key and "="
  // are no part of the key ("Group1 = ..." is Group1).
  size_t end = entry.find('=');
  if (end == std::string::npos) return -1;
  size_t digits = end;
  while (digits > 0 && (entry[digits - 1] == ' ' || entry[digits - 1] == '\t')) --digits;
  if (digits == 0 || digits > 9) return -1;
  long number = 0;
  for (size_t i = 0; i < digits; ++i) {
    if (entry[i] < '0' || entry[i] > '9') return -1;
    number = number * 10 + (entry[i] - '0');
  }
  return number;
}

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Where the value of the line that holds the key Order starts (the key
// read as every key is, ProfileKeyOf), or npos for any other line.
size_t orderValueStart(const std::string& line) {
  if (!LineHoldsKey(line, "ORDER")) return std::string::npos;
  return line.find('=') + 1;
}

std::vector<long> sorted(std::vector<long> numbers) {
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// In a sorted list: thousands of groups are looked up in thousands.
bool contains(const std::vector<long>& sortedNumbers, long n) {
  return std::binary_search(sortedNumbers.begin(), sortedNumbers.end(), n);
}

}  // namespace

std::string OrderLineFor(const std::string& line, const std::vector<long>& lockedNumbers,
                         const std::vector<long>& unlockedNumbers) {
  size_t start = orderValueStart(line);
  if (start == std::string::npos) return line;
  const std::vector<long> locked = sorted(lockedNumbers), unlocked = sorted(unlockedNumbers);
  std::string out = line.substr(0, start);
  std::unordered_set<long> present;
  size_t at = start;
  while (at < line.size()) {
    size_t word = at;
    while (word < line.size() && isBlank(line[word])) ++word;
    size_t end = word;
    while (end < line.size() && !isBlank(line[end])) ++end;
    std::string token = line.substr(word, end - word);
    long n = token.empty() ? -1 : GroupNumber(token + "=");
    // A locked group's number goes, with the blanks before it; so does one
    // that no group line has (Wine's Program Manager waits for its group
    // for ever).
    if (n >= 0 && (contains(locked, n) || !contains(unlocked, n))) {
      at = end;
      continue;
    }
    if (n >= 0) present.insert(n);
    out += line.substr(at, end - at);
    at = end;
  }
  // Numbers that come back are added at the end in ascending order, as
  // Program Manager numbers new groups, whatever order the lists had.
  for (long n : unlocked)
    if (!present.count(n) && !contains(locked, n)) {
      if (!isBlank(out.back())) out += ' ';
      out += std::to_string(n);
      present.insert(n);
    }
  return out;
}

void WriteOrderLine(IniLineStore& store, const GroupScan& scan, const GroupItems& use,
                    const GroupItems& lock) {
  long h = FindHeader(store, "[SETTINGS]");
  if (h < 0) return;
  auto numbers = [&](const GroupItems& items) {
    std::vector<long> out;
    for (const GroupItem& item : items)
      if (item.entry < scan.GroupEntries.size())
        if (long n = GroupNumber(scan.GroupEntries[item.entry]); n >= 0) out.push_back(n);
    return out;
  };
  const std::vector<long> locked = numbers(lock), unlocked = numbers(use);
  const size_t end = SectionEnd(store, h);
  for (size_t i = static_cast<size_t>(h) + 1; i < end; ++i) {
    if (orderValueStart(store.IniLines[i]) == std::string::npos) continue;
    store.IniLines[i] = OrderLineFor(store.IniLines[i], locked, unlocked);
    return;
  }
}

}  // namespace pmw
