// The one place where the system's text meets Qt's. Text from Program
// Manager's files and typed into the windows is Windows-1252 bytes in the
// core; a widget needs a QString. Both directions are here and nowhere else.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace pmw::forms {

// Windows-1252 bytes to a QString. The five bytes that code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the control characters
// of the same number, so they still come back as the same bytes.
QString ToQt(std::string_view bytes);

// A QString to Windows-1252 bytes; a character the code page cannot hold
// becomes "?".
std::string FromQt(const QString& text);

// A host path (bytes as the file system keeps them, not Windows-1252) to a
// QString and back, as Qt's own file classes convert them.
QString PathToQt(const std::string& path);
std::string PathFromQt(const QString& path);

}  // namespace pmw::forms
