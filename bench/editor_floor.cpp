// The floor for PMWarden's start to its lock editor: the smallest dialog
// program, which first reads every group file of the Windows directory once,
// as the editor must to list the groups' titles. The route to it is the
// program's: the first window, Return (its OK), then a second window, so
// the synthetic key and the second map are in both.
// Usage: pmw-editor-floor WINDOWS-DIR   (windows "Floor", then "Floor editor")
#include <QApplication>
#include <QDialog>
#include <cstdio>

#include "floor_files.h"
#include "smallest_dialog.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s WINDOWS-DIR\n", argv[0]);
    return 2;
  }
  pmw::floor::Installation inst;
  if (!pmw::floor::ReadInstallation(argv[1], &inst)) return 1;
  QApplication app(argc, argv);
  // The first dialog hides before the second shows, as PMWarden's intro
  // window does before its editor: that must not end the program.
  QApplication::setQuitOnLastWindowClosed(false);
  QDialog first;
  BuildSmallestDialog(first, QStringLiteral("Floor"));
  QDialog second;
  BuildSmallestDialog(second, QStringLiteral("Floor editor"));
  QObject::connect(&first, &QDialog::accepted, &second, &QDialog::show);
  QObject::connect(&first, &QDialog::rejected, &app, &QApplication::quit);
  QObject::connect(&second, &QDialog::finished, &app, &QApplication::quit);
  first.show();
  return app.exec();
}
