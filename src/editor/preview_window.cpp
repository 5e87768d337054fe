/*
 * Lays out one read-only text box and a button once, then replaces the box's whole text at each
 * showing before the window opens modally.
 */
#include "editor/preview_window.h"

#include <QFontDatabase>

#include "platform/forms/qt_text.h"

namespace pmw {

using forms::place;

TPreviewWindow::TPreviewWindow(Services& services, QWidget* parent) : Form(services, parent) {
  setUp("PreviewWindow", QStringLiteral("Preview Changes"), 5);
  setClientSize(600, 400);
  Changes = place(new QPlainTextEdit(this), "Changes", 8, 8, 584, 344);
  Changes->setReadOnly(true);
  Changes->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont mono(QStringLiteral("DejaVu Sans Mono"));
  // Without DejaVu Sans Mono installed, the hint steers Qt to another fixed-width font.
  mono.setStyleHint(QFont::Monospace);
  mono.setPixelSize(11);
  Changes->setFont(mono);
  forms::describe(Changes, QStringLiteral("Changes"),
                  QStringLiteral("What OK would write to PROGMAN.INI; nothing has been written"));
  // Right edges align: 515 + 77 = 592 = 8 + 584.
  CloseBtn = place(new forms::BitBtn(forms::ButtonKind::OK, this, this, QStringLiteral("Close")),
                   "CloseBtn", 515, 362, 77, 27);
}

void TPreviewWindow::showChanges(const std::string& text) {
  Changes->setPlainText(forms::ToQt(text));
  centreOnScreen();
  showModal();
}

}  // namespace pmw
