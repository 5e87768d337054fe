// One thing check found wrong: what kind of thing it is, what it is
// about, and what to do, in words. Scripts decide by the kind and the
// group or key; people read the words.
#pragma once

#include <string>

namespace pmw {

struct Finding {
  // A word for scripts, as check --json gives it: "groupFileUnreadable",
  // "saveSettingsOn", "profileDrift", ...
  std::string kind;
  // The group line it is about, by its entry ("Group3"), and the key
  // ("Order", "SaveSettings", "NoRun", ...); each "" when it names none.
  std::string group;
  std::string key;
  // The finding as check prints it, in Windows-1252 as PROGMAN.INI holds
  // the names in it.
  std::string words;
};

}  // namespace pmw
