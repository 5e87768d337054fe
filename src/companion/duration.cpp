/*
 * Converts typed lengths to seconds in one left-to-right pass over number and unit pairs, and
 * words seconds or clock times for people; the three functions share no state.
 */
#include "companion/duration.h"

#include <ctime>

namespace pmw {

std::optional<int64_t> ParseDuration(const std::string& text) {
  int64_t total = 0;
  size_t at = 0;
  const std::string units = "hms";
  size_t nextUnit = 0;  // units come in order, each once
  if (text.empty()) return std::nullopt;
  while (at < text.size()) {
    size_t digits = at;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    // Every number needs a unit after it, so "90" fails. Seven digits at most keep stoll and the
    // total far from overflow: 9999999h is about 3.6e10 seconds.
    if (digits == at || digits - at > 7 || digits == text.size()) return std::nullopt;
    // Searching from nextUnit refuses repeats and wrong order: in "30m1h" the m moves it to 2,
    // where h is no longer found.
    const size_t unit = units.find(text[digits], nextUnit);
    if (unit == std::string::npos) return std::nullopt;
    const int64_t value = std::stoll(text.substr(at, digits - at));
    total += value * (unit == 0 ? 3600 : unit == 1 ? 60 : 1);
    nextUnit = unit + 1;
    at = digits + 1;
  }
  if (total <= 0 || total > kLongestUnlockSeconds) return std::nullopt;
  return total;
}

std::string DurationText(int64_t seconds) {
  auto counted = [](int64_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
  };
  if (seconds < 600) {
    if (seconds < 60) return counted(seconds, "second");
    const int64_t m = seconds / 60, s = seconds % 60;
    return counted(m, "minute") + (s ? " " + counted(s, "second") : "");
  }
  // Rounded up, so 601 seconds gives 11 minutes and 3599 gives 1 hour.
  const int64_t minutes = (seconds + 59) / 60;
  const int64_t h = minutes / 60, m = minutes % 60;
  if (h == 0) return counted(m, "minute");
  return counted(h, "hour") + (m ? " " + counted(m, "minute") : "");
}

std::string LocalTimeText(int64_t secondsSince1970) {
  const std::time_t t = static_cast<std::time_t>(secondsSince1970);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

}  // namespace pmw
