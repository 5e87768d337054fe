// The application object as the core sees it: title and help file,
// termination requested for later or an end at once, and the general error
// report for failures that no routine handles itself. A window toolkit
// builds on this; the core and its tests use it as it is.
#pragma once

#include <string>

#include "platform/message_box.h"

namespace pmw {

class Application {
 public:
  explicit Application(MessageService& messages) : messages_(messages) {}
  virtual ~Application() = default;

  void setTitle(const std::string& title) { title_ = title; }
  const std::string& title() const { return title_; }
  void setHelpFile(const std::string& path) { helpFile_ = path; }
  const std::string& helpFile() const { return helpFile_; }

  // Asks the program to end when its message loop next runs.
  virtual void terminate() { terminationRequested_ = true; }
  bool terminationRequested() const { return terminationRequested_; }

  // Ends the program at once with `exitCode`. Routines that call it return
  // straight away; the entry leaves with the code.
  virtual void endNow(int exitCode) {
    ended_ = true;
    exitCode_ = exitCode;
  }
  bool ended() const { return ended_; }
  int exitCode() const { return exitCode_; }
  // The code with which the program is to end when it ends normally
  // (termination requested, its main window closed).
  void setExitCode(int exitCode) { exitCode_ = exitCode; }

  // Minimizes every window of the program, and brings them back.
  virtual void minimize() { minimized_ = true; }
  virtual void restore() { minimized_ = false; }
  bool minimized() const { return minimized_; }

  // The general error report: the failure's message in a box, and the
  // program goes on.
  virtual void reportError(const std::string& text) {
    ShowMessage(messages_, MessageKind::Error, text, kButtonOK);
  }

  MessageService& messages() { return messages_; }

 private:
  MessageService& messages_;
  std::string title_;
  std::string helpFile_;
  bool terminationRequested_ = false;
  bool ended_ = false;
  bool minimized_ = false;
  int exitCode_ = 0;
};

}  // namespace pmw
