/*
 * Each call builds a dialog on the stack, runs it modally and turns the outcome into a host path
 * or nothing.
 */
#include "platform/forms/folder_window.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QTimer>
#include <QTreeView>

#include "platform/forms/qt_text.h"

namespace pmw::forms {

std::optional<std::string> WindowFolderChooser::chooseFolder(const FolderRequest& request) {
  QFileDialog dialog(nullptr, ToQt(request.caption), PathToQt(request.startFolder));
  dialog.setObjectName(QStringLiteral("FolderChooser"));
  // The column set-up below needs Qt's own widgets: a native dialog would offer no QTreeView to
  // find.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setLabelText(QFileDialog::Accept, QStringLiteral("&Choose"));
  dialog.setWindowModality(Qt::ApplicationModal);
  // Wide enough that the list's columns are read whole: each but the
  // name is as wide as what it shows, the name takes the rest.
  dialog.resize(680, 400);
  if (auto* details = dialog.findChild<QTreeView*>()) {
    QHeaderView* header = details->header();
    header->setStretchLastSection(false);
    for (int column = 1; column < header->count(); ++column)
      header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
  }
  if (onShown)
    QTimer::singleShot(0, &dialog, [this, &dialog] {
      if (dialog.isVisible()) onShown(dialog);
    });
  // The empty check guards front(), which needs at least one entry.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return PathFromQt(dialog.selectedFiles().front());
}

}  // namespace pmw::forms
