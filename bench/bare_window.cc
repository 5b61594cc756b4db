// bare-window: the least a Qt program that shows a picture does, the baseline
// of the start-up measurement: one top-level widget that paints a QImage
// (the picture file named on the command line, or without one a 400 x 300
// grey image) at its own size, and nothing else.
#include <QApplication>
#include <QImage>
#include <cstdlib>
#include <iostream>

#include "bench/bare_picture_widget.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QImage image(400, 300, QImage::Format_RGB32);
  image.fill(Qt::gray);
  if (argc > 1 && !image.load(QString::fromLocal8Bit(argv[1]))) {
    std::cerr << "bare-window: cannot read " << argv[1] << '\n';
    return EXIT_FAILURE;
  }
  // Painted as it is, without conversion at each paint.
  BarePictureWidget window(image.convertToFormat(QImage::Format_RGB32));
  window.setWindowTitle(QStringLiteral("bare-window"));
  window.show();
  return QApplication::exec();
}
