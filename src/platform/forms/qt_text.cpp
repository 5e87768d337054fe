/*
 * Converts text one character at a time through the core's Windows-1252 tables, and leaves paths
 * to Qt's file name encoding.
 */
#include "platform/forms/qt_text.h"

#include <QFile>

#include "platform/text.h"

namespace pmw::forms {

QString ToQt(std::string_view bytes) {
  // Written in place: thousands of titles fill the editor's lists.
  QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  QChar* at = out.data();
  // The cast keeps bytes from 0x80 up from becoming negative where char is signed.
  for (char c : bytes) *at++ = QChar(FromWindows1252(static_cast<unsigned char>(c)));
  return out;
}

std::string FromQt(const QString& text) {
  std::string out;
  out.reserve(static_cast<size_t>(text.size()));
  for (QChar qc : text) {
    unsigned char byte = ToWindows1252(qc.unicode());
    // Zero from ToWindows1252 counts as unmapped unless the character is itself NUL, so only a
    // real NUL stays NUL.
    out.push_back(byte == 0 && qc.unicode() != 0 ? '?' : static_cast<char>(byte));
  }
  return out;
}

QString PathToQt(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

std::string PathFromQt(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace pmw::forms
