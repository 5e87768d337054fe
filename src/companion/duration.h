// Lengths of time as pmwarden-ctl takes and tells them: unlock --for 45m,
// 2h, 1h30m or 90s; "12 minutes left"; a deadline in the host's local time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pmw {

// The longest --for taken: a temporary unlock of more than a month is a
// slip of the keyboard, not a plan.
constexpr int64_t kLongestUnlockSeconds = 31 * 24 * 3600;

// Hours, minutes and seconds, each at most once and in that order
// ("1h30m", "90s"); nothing when the text is no such length, or is 0.
std::optional<int64_t> ParseDuration(const std::string& text);

// "2 hours 5 minutes", "1 minute", "40 seconds": whole minutes from ten
// minutes up, seconds below.
std::string DurationText(int64_t seconds);

// "2026-12-25 15:30:00" in the host's local time.
std::string LocalTimeText(int64_t secondsSince1970);

}  // namespace pmw
