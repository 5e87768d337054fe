// Renders the program's SVG icons at build time, at the sizes the windows
// use, into a C++ source of their pixels: the program then starts without
// parsing SVG, decoding PNG or loading any image library or plugin.
// Usage: pmw-render-icons OUTPUT.cpp SVG...
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
#include <string>

#include "platform/forms/icon_sizes.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTPUT.cpp SVG...\n", argv[0]);
    return 2;
  }
  std::string out =
      "// Made by pmw-render-icons from the SVG icons; not to be edited.\n"
      "#include \"platform/forms/icon_pixels.h\"\n\nnamespace pmw::forms {\n\nnamespace {\n";
  std::string table;
  for (int i = 2; i < argc; ++i) {
    const QString svg = QString::fromLocal8Bit(argv[i]);
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) {
      std::fprintf(stderr, "%s: not an SVG file it can draw\n", argv[i]);
      return 1;
    }
    const std::string name = QFileInfo(svg).baseName().toStdString();
    for (int size : pmw::forms::kIconSizes) {
      QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      QPainter painter(&image);
      renderer.render(&painter);
      painter.end();
      const std::string id = name + "_" + std::to_string(size);
      out += "alignas(4) const unsigned char k" + id + "[] = {";
      const auto* bits = image.constBits();
      for (qsizetype b = 0; b < image.sizeInBytes(); ++b)
        out += (b % 32 ? "" : "\n    ") + std::to_string(bits[b]) + ",";
      out += "\n};\n";
      table += "    {\"" + name + "\", " + std::to_string(size) + ", k" + id + "},\n";
    }
  }
  out += "\n}  // namespace\n\nconst IconPixels kIconPixels[] = {\n" + table + "    {nullptr, 0, nullptr},\n};\n\n"
         "}  // namespace pmw::forms\n";
  QFile file(QString::fromLocal8Bit(argv[1]));
  if (!file.open(QIODevice::WriteOnly) || file.write(out.data(), static_cast<qint64>(out.size())) !=
                                             static_cast<qint64>(out.size())) {
    std::fprintf(stderr, "%s: cannot be written\n", argv[1]);
    return 1;
  }
  return 0;
}
