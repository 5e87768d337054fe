// The form every window of the program derives from: a dialog with the
// modal result of the system's windows, a help context, and event handlers
// that run through one dispatch. Shown modally it returns its result; a
// result other than None closes it once the running handler is done, so a
// handler can set the result back to None to keep it open. The activation
// handler runs each time the form becomes the program's active window.
#pragma once

#include <QDialog>
#include <QRect>
#include <functional>
#include <vector>

#include "platform/message_box.h"
#include "platform/services.h"

class QWidget;

namespace pmw::forms {

class BitBtn;

// How far each edge of a control moves as its form grows beyond its
// smallest size, as a share of the growth: 0 stays, 1 moves with the
// form's right or bottom edge, 0.5 half as far. A list that takes the
// whole growth has {0, 0, 1, 1}; a button kept in a corner below it
// {0, 1, 0, 1}; two lists side by side share it at 0.5.
struct Growth {
  double left = 0, top = 0, right = 0, bottom = 0;
};

class Form : public QDialog {
 public:
  explicit Form(Services& services, QWidget* parent = nullptr);
  ~Form() override;

  Services& services() { return services_; }

  // What every window sets first: the name the code knows it by, its
  // caption (also its accessible name), its help context, and the
  // program's icon.
  void setUp(const char* objectName, const QString& caption, int helpContext);

  ModalResult modalResult() const { return result_; }
  // Sets the result; one other than None closes a modal showing, at once
  // outside a handler, or when the running handler returns.
  void setModalResult(ModalResult result);
  // Shows the form modally and returns the result it closed with.
  ModalResult showModal();
  bool showingModally() const { return modal_; }

  int helpContext() const { return helpContext_; }
  void setHelpContext(int context) { helpContext_ = context; }
  // Opens the application's help file at `context`.
  void showHelp(int context);

  // Runs an event handler of this form. An exception no handler caught
  // goes to the application's general error report and the program goes
  // on; afterwards a result other than None closes a modal showing.
  void dispatch(const std::function<void()>& handler);

  // The size of the area inside the frame.
  void setClientSize(int width, int height);
  // The same, as the smallest of a form the user may make larger: the
  // controls stand at their places at this size and follow what is set
  // with grows() beyond it.
  void setSmallestClientSize(int width, int height);
  // How `control` follows the form's growth beyond its smallest size,
  // from the place it has now (its place at the smallest size).
  void grows(QWidget* control, Growth growth);
  // Centres the form on the screen it is shown on.
  void centreOnScreen();

  // The button that Escape presses: the form's button of kind Cancel.
  void setCancelButton(BitBtn* button) { cancelButton_ = button; }

  // How often the activation handler ran; for tests and diagnostics.
  int activations() const { return activations_; }

 protected:
  // Runs each time the form becomes the active window.
  virtual void activated() {}

  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  void done(int code) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void closeIfResultSet();

  Services& services_;
  ModalResult result_ = ModalResult::None;
  int helpContext_ = 0;
  int dispatchDepth_ = 0;
  int activations_ = 0;
  bool modal_ = false;
  bool closing_ = false;
  bool activatedSinceShown_ = false;
  BitBtn* cancelButton_ = nullptr;
  struct Follower {
    QWidget* control;
    QRect place;  // at the smallest size
    Growth growth;
  };
  QSize smallest_;
  std::vector<Follower> followers_;
};

// Puts a control at a client position with a size, as the windows' tables
// give them, and gives it the name the code knows it by.
template <class Control>
Control* place(Control* control, const char* name, int x, int y, int width, int height) {
  control->setObjectName(QString::fromLatin1(name));
  control->setGeometry(x, y, width, height);
  return control;
}

// Runs `work` once the event loop is next free, in `context`'s lifetime.
void RunSoon(QObject* context, std::function<void()> work);

// Makes a window the active one, also where the platform would not.
void MakeActive(QWidget* window);

// Names and describes a control for screen readers.
void describe(QWidget* control, const QString& name, const QString& description = {});

}  // namespace pmw::forms
