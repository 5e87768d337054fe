#include "platform/forms/timer.h"

#include "platform/forms/form.h"

namespace pmw::forms {

Timer::Timer(Form* form) : QObject(form) {
  connect(&timer_, &QTimer::timeout, this, [this, form] {
    form->dispatch([this] {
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

}  // namespace pmw::forms
