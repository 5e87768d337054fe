/*
 * Reads a help text into topics keyed by context number and shows the one asked for. WinHelp loads
 * the file, parses it and looks up the context, in that order; the viewer is called only when all
 * three succeed. The file is read and parsed anew at each call.
 */
#include "platform/help.h"

#include <sstream>

#include "platform/file_services.h"
#include "platform/text.h"

namespace pmw {

namespace {
constexpr const char kSignature[] = "PMWARDEN HELP 1";
}

bool ParseHelpFile(const std::string& content, HelpFile* out, std::string* err) {
  out->topics.clear();
  std::istringstream in(content);
  std::string line;
  bool signed_ = false;
  HelpTopic* current = nullptr;
  while (std::getline(in, line)) {
    // Lines may end in CR LF; a CR left on would make the signature comparison fail.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!signed_) {
      if (line != kSignature) {
        if (err) *err = "This is not a PMWarden help file.";
        return false;
      }
      signed_ = true;
      continue;
    }
    if (line.starts_with("@topic ")) {
      std::istringstream head(line.substr(7));
      int context = 0;
      if (!(head >> context)) {
        if (err) *err = "The help file has a topic without a number.";
        return false;
      }
      std::string title;
      // "@topic 2 The intro window" gives context 2 and title "The intro window"; "@topic 5" gives
      // an empty title.
      std::getline(head >> std::ws, title);
      // A repeated number starts its topic afresh, so the last one wins. Map entries do not move,
      // so `current` stays valid as topics are added.
      current = &out->topics[context];
      *current = HelpTopic{context, title, ""};
      continue;
    }
    if (current) current->text += line + "\n";
  }
  // Only content without a single line gets here unsigned.
  if (!signed_) {
    if (err) *err = "This is not a PMWarden help file.";
    return false;
  }
  return true;
}

bool WinHelp(FileSystem& fs, HelpViewer& viewer, const std::string& helpFile, int context,
             std::string* err) {
  std::string content, why;
  HelpFile help;
  if (!ReadWholeFile(fs, helpFile, &content, &why)) {
    if (err) *err = "Cannot open the help file.\r\r" + why;
    return false;
  }
  if (!ParseHelpFile(content, &help, &why)) {
    if (err) *err = why + "\r\r" + helpFile;
    return false;
  }
  auto topic = help.topics.find(context);
  if (topic == help.topics.end()) {
    if (err) *err = "The help file has no topic for context " + std::to_string(context) + ".";
    return false;
  }
  viewer.showTopic(topic->second);
  return true;
}

}  // namespace pmw
