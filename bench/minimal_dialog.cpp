// The yardstick for PMWarden's start-up and memory: the smallest Qt 6
// Widgets program with a dialog, built the same way. Escape closes it.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QDialog dialog;
  dialog.setWindowTitle(QStringLiteral("Minimal"));
  dialog.setFixedSize(512, 309);
  auto* label = new QLabel(QStringLiteral("A minimal Qt Widgets dialog"), &dialog);
  label->setGeometry(20, 20, 400, 30);
  auto* button = new QPushButton(QStringLiteral("OK"), &dialog);
  button->setGeometry(407, 257, 89, 33);
  QObject::connect(button, &QPushButton::clicked, &dialog, &QDialog::accept);
  dialog.show();
  return app.exec();
}
