// icon_to_png ICO PNG: writes the icon's richest 32 x 32 image (the one with
// the most distinct colours) as a PNG, the format desktops look up. Run at
// build time.
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QSet>
#include <cstdio>

namespace {

qsizetype DistinctColors(const QImage& image) {
  QSet<QRgb> colors;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) colors.insert(image.pixel(x, y));
  }
  return colors.size();
}

}  // namespace

int main(int argc, char* argv[]) {
  const QCoreApplication application(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: icon_to_png ICO PNG\n");
    return 2;
  }
  QImageReader reader(QString::fromLocal8Bit(argv[1]));
  QImage best;
  for (int i = 0; i < reader.imageCount() && reader.jumpToImage(i); ++i) {
    const QImage image = reader.read();
    if (image.size() == QSize(32, 32) &&
        (best.isNull() || DistinctColors(image) > DistinctColors(best))) {
      best = image;
    }
  }
  if (best.isNull() || !best.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fprintf(stderr, "icon_to_png: no 32 x 32 image could be read from %s or written\n",
                 argv[1]);
    return 1;
  }
  return 0;
}
