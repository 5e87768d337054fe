// The program's icons, "MAINICON" and "UNINSTAL", drawn for this project
// as SVG and built into the program with Qt's resource system.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace pmw::forms {

// The named icon at the usual sizes; a null icon for an unknown name.
QIcon ResourceIcon(const char* name);
QPixmap ResourcePixmap(const char* name, int size);

}  // namespace pmw::forms
