// plain-window: the same window written as a plain Qt Widgets program, the
// reference of the start-up measurement (bench/startup.sh): the five controls
// with their captions, the font, the client size, the picture (the file
// named on the command line, shown in a one-pixel frame) and the window icon
// (the program's own images, built in the same way), placed where the
// program places them, and nothing else: no description, no device
// interface, no surfaces.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFont>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>
#include <cstdlib>
#include <iostream>

namespace {

constexpr int kTwipsPerPixel = 15;

// Places `widget` at a rectangle given in twips, as the program's form does.
void Place(QWidget& widget, int left, int top, int width, int height) {
  widget.setGeometry(left / kTwipsPerPixel, top / kTwipsPerPixel, width / kTwipsPerPixel,
                     height / kTwipsPerPixel);
}

// The window icon at every size the program has, read as the program reads
// it: each image in the format its name gives, without asking every plugin.
QIcon WindowIcon() {
  QIcon icon;
  const QDir folder(QStringLiteral(":/brightness/icons"));
  for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
    QImageReader reader(folder.filePath(name), "png");
    reader.setAutoDetectImageFormat(false);
    icon.addPixmap(QPixmap::fromImage(reader.read()));
  }
  return icon;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QPixmap picture;
  if (argc < 2 || !picture.load(QString::fromLocal8Bit(argv[1]))) {
    std::cerr << "plain-window: give the picture file to show\n";
    return EXIT_FAILURE;
  }
  QApplication::setWindowIcon(WindowIcon());
  QWidget window;
  window.setWindowTitle(QStringLiteral("plain-window"));
  QFont font(QStringLiteral("Arial"));
  font.setPointSizeF(8.25);
  window.setFont(font);
  window.setFixedSize(6285 / kTwipsPerPixel, 6495 / kTwipsPerPixel);

  QLabel box(&window);
  box.setFrameStyle(QFrame::Box | QFrame::Plain);
  box.setLineWidth(1);
  box.setAlignment(Qt::AlignLeft | Qt::AlignTop);
  box.setPixmap(picture);
  box.setGeometry(8, 8, picture.width() + 2, picture.height() + 2);

  QPushButton dib(QStringLiteral("Change Brightness using DIB Sections"), &window);
  Place(dib, 120, 4920, 2895, 615);
  QPushButton bits(
      QStringLiteral(
          "Change Brightness using BitmapBits (USE THIS ONLY IN 24/32-BIT COLOR MODES!!!)"),
      &window);
  Place(bits, 120, 5640, 2895, 735);
  QLabel label(QStringLiteral("Brightness Change (%):"), &window);
  Place(label, 3120, 4920, 1815, 255);
  QLineEdit text(QStringLiteral("150"), &window);
  Place(text, 4920, 4920, 495, 285);
  QCheckBox auto_redraw(QStringLiteral("AutoRedraw"), &window);
  auto_redraw.setChecked(true);
  Place(auto_redraw, 3120, 5280, 2295, 210);

  window.show();
  return QApplication::exec();
}
