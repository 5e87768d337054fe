// Starting programs and restarting Windows. Programs are started directly,
// never through a shell, so no text in a command line is ever interpreted
// as shell syntax.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/acting_user.h"
#include "platform/application.h"
#include "platform/environment.h"

namespace pmw {

constexpr unsigned kEwRestartWindows = 66;

// The blank-separated words of a command line (runs of blanks count once).
std::vector<std::string> SplitCommandWords(const std::string& commandLine);

// Starts the program named by the first word (looked up on PATH) with the
// other words as its arguments, detached from our terminal. The show code
// is accepted and not used. Returns a value above 31 on success, 2 when
// the program was not found, 0 for any other failure, as Windows does.
// `started` receives the child's process id when given.
int WinExec(const std::string& commandLine, int show, pid_t* started = nullptr);

// A child's environment: `base` ("NAME=value" entries) with each entry of
// `extra` added, in place of any variable of the same name.
std::vector<std::string> MergeEnvironment(const std::vector<std::string>& base,
                                          const std::vector<std::string>& extra);

// The environment of a program started for the owner of a Windows
// directory that root works on with the owner's rights, made afresh as
// sudo's env_reset makes one. Root's variables hold root's secrets (CI
// tokens, cloud keys) and name root's files; none is the owner's to see.
// Of `caller` ("NAME=value") it keeps only what names the display, the
// terminal and the language (DISPLAY, TERM, COLORTERM, LANG, LANGUAGE,
// LC_*, TZ) and the installation (WINDIR, WINEPREFIX). XAUTHORITY is kept
// only where `ownerMay(path, R_OK)` says the owner may read the file:
// root's cookie is root's to hand out, and a file the owner cannot read
// only hides the owner's own ~/.Xauthority. WAYLAND_DISPLAY is kept,
// made absolute against the caller's XDG_RUNTIME_DIR (a folder of root's
// that is not passed on), only where `ownerMay(socket, W_OK)` says the
// owner may connect. HOME, USER, LOGNAME and SHELL are the owner's from
// the account database (none without an `owner` entry), and PATH is
// kOwnersPath. A name given twice counts once, its first value.
constexpr char kOwnersPath[] = "/usr/local/bin:/usr/bin:/bin";
std::vector<std::string> OwnersEnvironment(
    const std::vector<std::string>& caller, const std::optional<AccountEntry>& owner,
    const std::function<bool(const std::string& path, int access)>& ownerMay);

// Starts `arguments[0]` (looked up on PATH unless it holds a "/") with the
// other arguments exactly as given: none split, none cut, no shell. Each
// of `extraEnvironment` ("NAME=value") is added to the child's
// environment, replacing a variable of that name. Returns as WinExec.
// It runs with the caller's own rights, also while root works on a user's
// Windows directory with that user's rights.
int StartProgram(const std::vector<std::string>& arguments,
                 const std::vector<std::string>& extraEnvironment = {}, pid_t* started = nullptr);
// StartProgram for a program that lives in the Windows directory (the
// installer's uninstall program). While root works there with its owner's
// rights, the program is the owner's: it gets those rights alone, for
// good, the OwnersEnvironment (with `extraEnvironment` over it), looked
// up on its PATH, in a session of its own, and no descriptor but 0 to 2
// (/dev/null).
// Otherwise it is the caller's own and starts as StartProgram does.
int StartProgramAsOwner(const std::vector<std::string>& arguments,
                        const std::vector<std::string>& extraEnvironment = {});

// A descriptor (close-on-exec, above 2) that writes where `fd` does and
// cannot read, for a program of another user: a copy of `fd` when it is
// open for writing only; a terminal open for reading too, opened again
// for writing only; else /dev/null (a file open for reading too, a
// closed descriptor). -1 with errno when none can be had.
int WritingOnlyDescriptor(int fd);

// In a child between fork and exec: closes every descriptor above 2 but
// `keep` (-1 for none), so that nothing the parent holds or its caller
// left open reaches a program of another user. Only system calls, safe
// after fork. `way` is for tests: kBest takes close_range where the
// kernel has it, else the list in /proc/self/fd, else every number below
// the descriptor limit. False when it could not be done.
enum class CloseWay { kBest, kListed, kEveryNumber };
bool CloseDescriptorsAbove2(int keep, CloseWay way = CloseWay::kBest);

// Asks for a restart of Windows by running $PMWARDEN_RESTART_COMMAND and
// waiting for it. While root works on a user's Windows directory with its
// owner's rights, the command runs as StartProgramAsOwner's programs do,
// with standard output and error handed on by WritingOnlyDescriptor: what
// it restarts is the owner's, and Wine refuses a prefix that is not its
// user's. Otherwise it runs with the caller's own rights and environment.
// Exit status 0 means Windows accepted: the application is ended with
// exit code 0 and the result is 1 (callers return at once). Any other
// outcome is a refusal: 0. With the variable unset the restart is
// accepted: Windows must now be restarted by hand. *report, when given,
// gets what the caller is to tell: that, or why the restart was refused
// (the command's exit status or signal, or why it could not be started);
// "" when there is nothing to tell.
int ExitWindows(unsigned code, int reserved, const Environment& env, Application& app,
                std::string* report = nullptr);

// How often a refused restart is asked for again, and how long to wait in
// between: a refusal comes from the restart command, and asking again at
// once, for ever, would only spin. The windows wait without blocking
// their event loop.
struct RestartPolicy {
  int attempts = 5;
  std::chrono::milliseconds pause{1000};
  std::function<void(std::chrono::milliseconds)> wait = [](std::chrono::milliseconds pause) {
    std::this_thread::sleep_for(pause);
  };
};

// Asks for a restart until Windows accepts or the attempts run out
// (false); each attempt's report goes to `tell`.
bool RestartWindowsRetrying(const RestartPolicy& policy, const Environment& env, Application& app,
                            const std::function<void(const std::string&)>& tell);

}  // namespace pmw
