/*
 * Builds a temporary Windows folder tree for a test and works modal forms from inside their own
 * event loop. RunModal and WhenShown both note the form's activation count first, then poll until
 * it has risen, so an earlier showing is not taken for the awaited one. WhenShown has to be called
 * before the flow that opens the form blocks; its waits sit in one process-wide list, which settle
 * trims and FailPendingShowings empties. Watchdog ignores that list and looks at the top-level
 * forms themselves.
 */
#include "support/window_harness.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <vector>
#include <QTimer>
#include <memory>
#include <thread>

#include "access/settings_record.h"
#include "app/startup_reading.h"

namespace pmw::test {

WindowsInstallation::WindowsInstallation() {
  root.mkdir("WINDOWS");
  auto record = InitialSettingsRecord();
  // The settings record begins at offset 2048, directly behind the filler bytes.
  root.write("PMWARDEN/pmwarden",
             std::string(2048, '\x7f') + std::string(record.begin(), record.end()));
  test.env.variables["WINDIR"] = root.file("WINDOWS");
  test.env.executable = programFile();
}

void WindowsInstallation::group(const std::string& relative, const std::string& title) {
  fixtures::GroupSpec layout;
  layout.title = title;
  layout.items = {{"Item", "ITEM.EXE", ""}};
  root.write(relative, fixtures::MakeGroupFile(layout));
}

void WindowsInstallation::progmanIni(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  root.write("WINDOWS/PROGMAN.INI", text);
}

void WindowsInstallation::load() { ReadFile(state, services); }

bool WaitFor(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  // The condition is tested before the clock, so one that already holds returns true without
  // running any events.
  while (!done()) {
    if (clock.elapsed() > 2000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

namespace {

// The showings asked for and not yet seen, each with its timer.
struct Pending {
  std::string form;
  QPointer<QTimer> timer;
};
std::vector<Pending>& pendingShowings() {
  static std::vector<Pending> pending;
  return pending;
}

void settle(QTimer* timer) {
  auto& pending = pendingShowings();
  // Entries whose timer died with its form go too, since their QPointer has turned null.
  std::erase_if(pending, [timer](const Pending& p) { return p.timer == timer || !p.timer; });
  timer->stop();
  // This runs inside the timer's own timeout, so the deletion has to wait for the event loop.
  timer->deleteLater();
}

}  // namespace

void WhenShown(forms::Form& form, std::function<void()> user) {
  QPointer<forms::Form> f(&form);
  int before = form.activations();
  auto* timer = new QTimer(&form);
  timer->setInterval(5);
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  pendingShowings().push_back({form.objectName().toStdString(), timer});
  QObject::connect(timer, &QTimer::timeout, &form, [f, before, user, timer, clock] {
    // With before at 2, a form still visible from that activation does not count; it takes a
    // third.
    bool shown = f->isVisible() && f->showingModally() && f->activations() > before;
    if (!shown && clock->elapsed() < 5000) return;
    // Stopped before events are processed, or a nested event loop could fire the timer again and
    // run user twice.
    settle(timer);
    if (!shown) {
      ADD_FAILURE() << f->objectName().toStdString() << " was not shown";
      return;
    }
    // The activation handler runs just after the activation itself.
    QApplication::processEvents();
    if (f->isVisible()) user();
  });
  timer->start();
}

int FailPendingShowings() {
  auto& pending = pendingShowings();
  int failed = 0;
  for (const Pending& p : pending) {
    if (!p.timer) continue;
    ADD_FAILURE() << p.form << " was waited for but never shown";
    p.timer->stop();
    p.timer->deleteLater();
    ++failed;
  }
  // With the list empty a second call returns 0, so what TearDown reported is not reported again
  // when the test ends.
  pending.clear();
  return failed;
}

void WindowTest::TearDown() { FailPendingShowings(); }

Watchdog::Watchdog(int milliseconds) : timer_(new QTimer) {
  timer_->setSingleShot(true);
  QObject::connect(timer_, &QTimer::timeout, [] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* form = dynamic_cast<forms::Form*>(w);
      if (!form || !form->showingModally()) continue;
      ADD_FAILURE() << form->objectName().toStdString() << " was left open";
      form->setModalResult(ModalResult::Cancel);
    }
  });
  timer_->start(milliseconds);
}

Watchdog::~Watchdog() { delete timer_; }

ModalResult RunModal(forms::Form& form, const std::function<void()>& user) {
  QPointer<forms::Form> f(&form);
  int before = form.activations();
  // A timer, not a posted call: posted calls made while this one runs
  // (the form's own) must still be delivered inside it.
  QTimer::singleShot(1, &form, [f, before, user] {
    bool active = WaitFor([&] { return f && f->isVisible() && f->activations() > before; });
    EXPECT_TRUE(active) << "the form was not shown and activated";
    // The activation handler runs just after the activation itself.
    QApplication::processEvents();
    if (f && f->isVisible()) user();
    QTimer::singleShot(5000, f, [f] {
      if (f && f->showingModally()) {
        ADD_FAILURE() << "the form was still open";
        f->setModalResult(ModalResult::Cancel);
      }
    });
  });
  // Blocks until the form closes, so the timer had to be armed first; it fires inside this call's
  // event loop.
  return form.showModal();
}

}  // namespace pmw::test
