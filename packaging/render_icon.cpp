// Draws the program's icon into PNG files for the icon theme, so the installed icon is
// the same drawing the window uses: bexol-render-icon OUTPUT_DIR SIZE... writes
// OUTPUT_DIR/bexol-SIZE.png for every SIZE (pixels, square).
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImage>

#include <cstdio>
#include <cstdlib>

#include "app/drawn_pictures.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bexol-render-icon OUTPUT_DIR SIZE...\n");
    return 64;
  }
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  const QDir output(QString::fromLocal8Bit(argv[1]));
  if (!output.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "bexol-render-icon: cannot make %s\n", argv[1]);
    return 1;
  }
  const QIcon icon = bexol::ProgramIcon();
  for (int i = 2; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    const QImage image = icon.pixmap(QSize(size, size), 1.0).toImage();
    const QString path = output.filePath(QStringLiteral("bexol-%1.png").arg(size));
    if (size <= 0 || image.size() != QSize(size, size) || !image.save(path, "PNG")) {
      std::fprintf(stderr, "bexol-render-icon: cannot draw %s at %s px\n", qPrintable(path), argv[i]);
      return 1;
    }
  }
  return 0;
}
