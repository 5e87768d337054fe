#include "platform/forms/qt_text.h"

#include "platform/text.h"

namespace pmw::forms {

QString ToQt(std::string_view bytes) {
  QString out;
  out.reserve(static_cast<qsizetype>(bytes.size()));
  for (char c : bytes) out.append(QChar(FromWindows1252(static_cast<unsigned char>(c))));
  return out;
}

std::string FromQt(const QString& text) {
  std::string out;
  out.reserve(static_cast<size_t>(text.size()));
  for (QChar qc : text) {
    unsigned char byte = ToWindows1252(qc.unicode());
    out.push_back(byte == 0 && qc.unicode() != 0 ? '?' : static_cast<char>(byte));
  }
  return out;
}

}  // namespace pmw::forms
