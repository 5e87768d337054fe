// The help window for PMWARDEN.HLP: shows one topic, its title above its
// text, with a Contents button that leads to topic 1 from every topic.
// Links written in a topic as [words](#N) open topic N.
#pragma once

#include <QString>
#include <functional>

#include "platform/help.h"

class QDialog;
class QTextBrowser;

namespace pmw::forms {

class WindowHelpViewer : public HelpViewer {
 public:
  WindowHelpViewer();
  ~WindowHelpViewer() override;

  void showTopic(const HelpTopic& topic) override;

  // Opens another topic by context; set by whoever knows the help file.
  std::function<void(int)> openContext;

  // The window, once a topic has been shown (for tests and screenshots).
  QDialog* window() const { return window_; }
  int shownContext() const { return context_; }

 private:
  void makeWindow();
  QDialog* window_ = nullptr;
  QTextBrowser* browser_ = nullptr;
  int context_ = 0;
};

// The topic as the help window shows it: HTML with the links made live.
QString HelpTopicHtml(const HelpTopic& topic);

}  // namespace pmw::forms
