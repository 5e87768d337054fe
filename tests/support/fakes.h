// Test forms of the platform services: surroundings given by the test,
// message boxes answered by script, help topics recorded.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/folder_chooser.h"
#include "platform/help.h"
#include "platform/message_box.h"
#include "platform/services.h"
#include "platform/system_log.h"

namespace pmw::test {

class FakeEnvironment : public Environment {
 public:
  std::map<std::string, std::string> variables;
  std::string executable = "/nonexistent/pmwarden";
  std::string current = "/";

  std::optional<std::string> variable(const std::string& name) const override;
  std::string executablePath() const override { return executable; }
  std::string currentDirectory() const override { return current; }
};

// Records every box shown and answers with the next scripted result, or
// with the box's first button when the script has run out.
class ScriptedMessages : public MessageService {
 public:
  std::vector<Message> shown;
  std::deque<ModalResult> answers;

  void setNextAnswer(ModalResult result) { answers.push_back(result); }
  ModalResult show(const Message& message) override;
  std::vector<std::string> texts() const;
};

// Keeps the lines a program sends to the system log.
class RecordingSystemLog : public SystemLog {
 public:
  struct Line {
    SystemLogKind kind;
    std::string text;
  };
  std::vector<Line> lines;
  void write(SystemLogKind kind, const std::string& text) override { lines.push_back({kind, text}); }
};

// Answers each folder chooser with the next scripted folder (nothing,
// as a Cancel, when the script has run out), and records what was asked.
class ScriptedFolders : public FolderChooser {
 public:
  std::vector<FolderRequest> asked;
  std::deque<std::optional<std::string>> answers;

  void setNextFolder(std::optional<std::string> folder) { answers.push_back(std::move(folder)); }
  std::optional<std::string> chooseFolder(const FolderRequest& request) override;
};

class RecordingHelpViewer : public HelpViewer {
 public:
  std::vector<HelpTopic> topics;
  void showTopic(const HelpTopic& topic) override { topics.push_back(topic); }
};

// One set of services for a test, over any file system.
struct TestServices {
  explicit TestServices(FileSystem& fs) : files(fs), app(messages) {}
  FileSystem& files;
  FakeEnvironment env;
  ScriptedMessages messages;
  Application app;
  RecordingHelpViewer help;
  RecordingSystemLog log;
  ScriptedFolders folders;
  Services services() { return Services{files, messages, app, env, help, log, folders}; }
};

}  // namespace pmw::test
