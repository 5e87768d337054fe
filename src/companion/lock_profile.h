// A lock profile: the whole wanted state of an installation, in
// PROGMAN.INI's own style, UTF-8:
//
//   [PMWarden]
//   Exclusive=1        every group not under [Locked] shown, every
//                      restriction not named 0 (0, the default: left as is)
//   WriteProtect=1     absent: left as is
//   SaveSettings=0     Save Settings on Exit; absent: left as is
//   [Locked]
//   Games              a title, without regard to case, or an entry (Group7)
//   [Restrictions]
//   NoRun=1            NoRun, NoClose, NoSaveSettings, NoFileMenu 0 or 1,
//   EditLevel=2        EditLevel 0 to 4
//
// Section and key names are taken without regard to case; a line that
// begins with ";" is a comment.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "companion/finding.h"
#include "editor/installation.h"
#include "progman/progman_settings.h"
#include "progman/write_protection.h"

namespace pmw {

struct LockProfile {
  struct Name {
    std::string text;  // Windows-1252, as titles are
    std::string asWritten;
    size_t line = 0;
  };
  std::vector<Name> locked;
  bool exclusive = false;
  std::array<std::optional<int>, kRestrictionCount> restrictions;
  std::optional<bool> writeProtect;
  std::optional<bool> saveSettings;
};

// Whether the text begins as a profile does: its first line that is not
// blank or a comment is [PMWarden], [Locked] or [Restrictions]. Any other
// file (one named by mistake, or a link to a file the caller may not
// read) is refused whole, without a line of it quoted back.
bool StartsLikeLockProfile(std::string_view text);

// False with every error, each "line N: ...", when the text is no
// profile; nothing is then to be written.
bool ParseLockProfile(std::string_view text, LockProfile* profile, std::vector<std::string>* errors);

// The choices that bring the installation to the profile; false with
// every name that names no group, or two.
bool WantedByProfile(const Installation& inst, const LockProfile& profile, EditorChoices* wanted,
                     std::vector<std::string>* errors);

// The installation's state as a profile that WantedByProfile takes to the
// state it is in; false with the reason when a group cannot be named.
bool ProfileOf(const Installation& inst, Protection protection, std::string* text, std::string* err);

// Each way the installation differs from `wanted`, as check finds it
// ("profileDrift", the group or key, the words in Windows-1252 as the
// titles in them).
std::vector<Finding> DriftFrom(const Installation& inst, Protection protection, const EditorChoices& wanted);

// The restriction keys in words, from the table: "NoRun, NoClose, ... and
// EditLevel"; and the values each takes, "NoRun, ... or NoFileMenu =0 or
// 1, or EditLevel=0 to 4".
std::string RestrictionKeyNames();
std::string RestrictionKeysExpected();

// Whether writing `plan` would change nothing Program Manager goes by,
// the state being the profile's already (no drift): its group lines only
// in another order, or restriction keys it lacks added at 0, their
// default.
bool WritesNothingOfWeight(const PlannedChange& plan);

}  // namespace pmw
