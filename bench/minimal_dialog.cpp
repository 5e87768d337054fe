// The floor for PMWarden's start to its intro window, and for its memory
// there: the smallest Qt 6 Widgets dialog, built with the project's flags.
// A layout or a QDialogButtonBox would cost more than the program it is
// held against, and so measure nothing.
#include <QApplication>
#include <QDialog>

#include "smallest_dialog.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QDialog dialog;
  BuildSmallestDialog(dialog, QStringLiteral("Minimal"));
  dialog.show();
  return app.exec();
}
