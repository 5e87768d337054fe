/*
 * Passes Qt timeouts to a handler through the form's dispatch, and offers a wait that runs a
 * nested event loop.
 */
#include "platform/forms/timer.h"

#include <QEventLoop>

#include "platform/forms/form.h"

namespace pmw::forms {

Timer::Timer(Form* form) : QObject(form) {
  connect(&timer_, &QTimer::timeout, this, [this, form] {
    form->dispatch([this] {
      // Tested at each tick, so the handler may be set or cleared while the timer runs.
      if (onTimer) onTimer();
    });
  });
}

void Timer::setInterval(int milliseconds) { timer_.setInterval(milliseconds); }

void Timer::setEnabled(bool enabled) {
  if (enabled)
    timer_.start();
  else
    timer_.stop();
}

void WaitWithoutBlocking(std::chrono::milliseconds pause) {
  QEventLoop loop;
  QTimer::singleShot(pause, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace pmw::forms
