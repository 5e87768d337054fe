#include "platform/forms/icons.h"

#include <QCoreApplication>
#include <QHash>

#include <QImage>
#include <cstring>

#include "platform/forms/icon_pixels.h"
#include "platform/forms/icon_sizes.h"

namespace pmw::forms {

QPixmap ResourcePixmap(const char* name, int size) {
  // Drawn from the SVG at build time at each of the icon sizes; another
  // size is scaled from the largest.
  const IconPixels* largest = nullptr;
  for (const IconPixels* p = kIconPixels; p->name; ++p) {
    if (std::strcmp(p->name, name) != 0) continue;
    if (!largest || p->size > largest->size) largest = p;
    if (p->size == size)
      return QPixmap::fromImage(QImage(p->pixels, size, size, QImage::Format_ARGB32_Premultiplied));
  }
  if (!largest) return {};
  return QPixmap::fromImage(QImage(largest->pixels, largest->size, largest->size,
                                   QImage::Format_ARGB32_Premultiplied))
      .scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QIcon ResourceIcon(const char* name) {
  // Every window wears one of two icons: each is drawn once, and the
  // windows share it (a QIcon is shared, not copied).
  static QHash<QString, QIcon> drawn;
  static bool cleared = [] {
    // Gone with the application, before Qt's own pixmap cache.
    qAddPostRoutine([] { drawn.clear(); });
    return true;
  }();
  (void)cleared;
  QString key = QLatin1String(name);
  if (auto found = drawn.constFind(key); found != drawn.constEnd()) return *found;
  QIcon icon;
  for (int size : kIconSizes) {
    QPixmap p = ResourcePixmap(name, size);
    if (p.isNull()) return {};
    icon.addPixmap(p);
  }
  drawn.insert(key, icon);
  return icon;
}

}  // namespace pmw::forms
