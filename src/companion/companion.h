// pmwarden-ctl: PMWarden for scripts. The same core as the windows: the
// groups, restrictions and write protection read and written as the lock
// editor does, guarded by the windows program's own password (the settings
// record of the `pmwarden` installed beside it).
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/system_log.h"
#include "platform/text.h"

namespace pmw {

// Exit codes.
constexpr int kCtlDone = 0;      // done, or in sync
constexpr int kCtlRefused = 1;   // refused or failed, nothing written
constexpr int kCtlUsage = 2;
constexpr int kCtlChanges = 3;   // diff: something would change; check: findings
constexpr int kCtlPassword = 4;  // the password wrong, or none given
// PROGMAN.INI written, but not all as asked: its protection, or the file
// read again does not hold what was written.
constexpr int kCtlHalfDone = 5;

struct CompanionIo {
  std::ostream& out;
  std::ostream& err;
  // One password entry, or nothing when there is none to read (the end of
  // the descriptor, no terminal), with *why set when there is a reason to
  // tell. Never from an argument or the environment.
  std::function<std::optional<std::string>(std::string* why)> readPassword;
  // Called once the password is no longer needed: its source is closed,
  // so that no file can reach the descriptor afterwards (as
  // /proc/self/fd/N would).
  std::function<void()> passwordDone = [] {};
  // The terminal's text is UTF-8 (the locale says so): titles, which are
  // Windows-1252, are converted to it and from it; otherwise they pass as
  // the bytes they are. Host paths always pass as their bytes.
  bool utf8Terminal = true;
  // All of standard input (a profile given as "-"), at most `longest`
  // bytes; nothing with *why when it cannot be read or is longer.
  std::function<std::optional<std::string>(size_t longest, std::string* why)> readStandardInput =
      [](size_t, std::string* why) -> std::optional<std::string> {
    *why = "there is no standard input";
    return std::nullopt;
  };
  // What the terminal asks, before each readPassword.
  std::string prompt = "Password: ";
  // Where each change and each wrong password is told besides the
  // installation's CHANGES.LOG (tests keep the lines).
  SystemLog* systemLog = &TheHostSystemLog();
};

// Runs one command line (without the program's own name). `env` gives the
// environment and the companion's own path; the record is that of
// `pmwarden` in the same folder, or the companion's own without one.
int RunCompanion(const std::vector<std::string>& args, const Environment& env, FileSystem& fs,
                 CompanionIo& io);

// The usage text of --help.
std::string CompanionUsage();

}  // namespace pmw
