// Renders the program's SVG icons into PNG files at the sizes the windows
// use, at build time: the program then starts without parsing SVG or
// loading Qt's SVG library.
// Usage: pmw-render-icons OUTPUT-FOLDER SVG... (writes NAME-SIZE.png)
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

#include "platform/forms/icon_sizes.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTPUT-FOLDER SVG...\n", argv[0]);
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  for (int i = 2; i < argc; ++i) {
    const QString svg = QString::fromLocal8Bit(argv[i]);
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) {
      std::fprintf(stderr, "%s: not an SVG file it can draw\n", argv[i]);
      return 1;
    }
    for (int size : pmw::forms::kIconSizes) {
      QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      QPainter painter(&image);
      renderer.render(&painter);
      painter.end();
      const QString file = QStringLiteral("%1/%2-%3.png").arg(out, QFileInfo(svg).baseName()).arg(size);
      if (!image.save(file, "PNG")) {
        std::fprintf(stderr, "%s: cannot be written\n", file.toLocal8Bit().constData());
        return 1;
      }
    }
  }
  return 0;
}
