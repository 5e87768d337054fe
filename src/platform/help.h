// The help engine. PMWARDEN.HLP is a plain text file of topics, one for
// each help context:
//
//   PMWARDEN HELP 1
//   @topic 1 Contents
//   text of the topic ...
//   @topic 2 The intro window
//   ...
//
// Lines before the first "@topic" other than the signature are ignored.
#pragma once

#include <map>
#include <string>

#include "platform/file_system.h"
#include "platform/message_box.h"

namespace pmw {

struct HelpTopic {
  int context = 0;
  std::string title;
  std::string text;
};

struct HelpFile {
  std::map<int, HelpTopic> topics;
};

bool ParseHelpFile(const std::string& content, HelpFile* out, std::string* err);

// Shows a topic: a help window, or a terminal.
class HelpViewer {
 public:
  virtual ~HelpViewer() = default;
  virtual void showTopic(const HelpTopic& topic) = 0;
};

// Opens `helpFile` at `context`. A missing or unreadable file, or a context
// it does not hold, is false with the text for the windows' error box.
bool WinHelp(FileSystem& fs, HelpViewer& viewer, const std::string& helpFile, int context,
             std::string* err);

}  // namespace pmw
