// xvfb_fixture_window: a 64 x 48 window titled "xvfb fixture" whose pixel
// (x, y) has red 4x, green 5y and blue 2(x + y), so that a capture of
// it can be checked pixel by pixel. Runs until the window is closed.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

namespace {

class PatternWidget : public QWidget {
 public:
  PatternWidget() {
    setWindowTitle("xvfb fixture");
    setFixedSize(64, 48);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QImage image(width(), height(), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        image.setPixel(x, y, qRgb(4 * x, 5 * y, 2 * (x + y)));
      }
    }
    QPainter(this).drawImage(0, 0, image);
  }
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  PatternWidget widget;
  widget.show();
  return QApplication::exec();
}
