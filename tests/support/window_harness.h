// What the window tests share: a Qt application on the offscreen platform
// (made by the test program's main), a Windows installation of the test's
// own in a temporary folder, and a way to work a modal window while it is
// shown, as a user would.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/program_state.h"
#include "fixtures/group_file.h"
#include "platform/forms/form.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace pmw::test {

// <root>/WINDOWS holds PROGMAN.INI and the group files, C: is <root>, and
// <root>/PMWARDEN/pmwarden is the program's own file with a fresh record.
class WindowsInstallation {
 public:
  WindowsInstallation();

  // A group file <root>/<relative> titled `title`.
  void group(const std::string& relative, const std::string& title);
  // PROGMAN.INI made of these lines (CR LF ends).
  void progmanIni(const std::vector<std::string>& lines);
  // Runs the start-up loading into state, as the intro window's creation does.
  void load();

  std::string programFile() const { return root.file("PMWARDEN/pmwarden"); }
  std::string progmanIniPath() const { return root.file("WINDOWS/PROGMAN.INI"); }

  TempDir root;
  HostFileSystem fs;
  TestServices test{fs};
  Services services = test.services();
  ProgramState state;
};

// Shows `form` modally; once it is on the screen and active, runs `user`,
// which should end with the form closed. A form still open 5 seconds
// after `user` is closed with Cancel and the test fails.
ModalResult RunModal(forms::Form& form, const std::function<void()>& user);

// Runs `user` once `form` is shown modally and active, from inside the
// flow that showed it: for windows that the program itself opens. Each
// call answers one showing. A form not shown within 5 seconds, or not
// shown by the end of the test (WindowTest), fails the test.
void WhenShown(forms::Form& form, std::function<void()> user);

// Fails the running test for every WhenShown still waiting, and stops
// their waits; the number of them.
int FailPendingShowings();

// The base of the window tests: a showing waited for and never seen
// fails the test that waited for it.
class WindowTest : public ::testing::Test {
 protected:
  void TearDown() override;
};

// Closes, with a failure, every modal form still open when it fires:
// a flow that waits for a window nobody answers ends instead of hanging.
class Watchdog {
 public:
  explicit Watchdog(int milliseconds = 15000);
  ~Watchdog();

 private:
  class QTimer* timer_;
};

// Lets the event loop run until `done` holds, for at most 2 seconds.
bool WaitFor(const std::function<bool()>& done);

}  // namespace pmw::test
