// The smallest Qt 6 Widgets dialog, the floor for the windows program's
// start-up and memory: one fixed-size QDialog with a label and two
// buttons placed by hand, no layout. Return presses OK (the default
// button), Escape closes it, and the title names it for the harness.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QString>

inline void BuildSmallestDialog(QDialog& dialog, const QString& title) {
  dialog.setWindowTitle(title);
  dialog.setFixedSize(320, 120);
  auto* label = new QLabel(QStringLiteral("The smallest Qt 6 Widgets dialog"), &dialog);
  label->setGeometry(16, 16, 288, 40);
  auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
  ok->setGeometry(136, 80, 80, 26);
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
  cancel->setGeometry(224, 80, 80, 26);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
}
