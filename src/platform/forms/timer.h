// A timer of a form: disabled or enabled, an interval in milliseconds, and
// a handler that runs through the form's dispatch at every interval.
#pragma once

#include <QTimer>
#include <chrono>
#include <functional>

namespace pmw::forms {

class Form;

class Timer : public QObject {
 public:
  explicit Timer(Form* form);

  void setInterval(int milliseconds);
  int interval() const { return timer_.interval(); }
  void setEnabled(bool enabled);
  bool enabled() const { return timer_.isActive(); }

  std::function<void()> onTimer;

 private:
  QTimer timer_;
};

// Waits without blocking the event loop: windows are drawn and timers run
// meanwhile (the caller keeps its own window from being used).
void WaitWithoutBlocking(std::chrono::milliseconds pause);

}  // namespace pmw::forms
