// The window at a device pixel ratio of 2 (QT_SCALE_FACTOR=2): the layout
// keeps its proportions and the picture stays sharp, each picture pixel a
// 2 x 2 block of device pixels of its own colour.
#include <QTest>

#include "platform/forms/picture_box_widget.h"
#include "window/frm_brightness.h"

class WindowScaleTest : public QObject {
  Q_OBJECT

 private slots:
  void PictureStaysSharp() {
    window::frmBrightness form([](QWidget&, const QString&) {});
    form.Show();
    QCOMPARE(form.devicePixelRatio(), 2.0);
    QCOMPARE(form.size(), QSize(419, 433));
    auto& picture = form.ControlAs<forms::PictureBoxWidget>("Picture1");
    QCOMPARE(picture.geometry(), QRect(8, 8, 402, 302));
    QCOMPARE(form.Control("CmdBrightnessBB").geometry(), QRect(8, 376, 193, 49));

    const QImage painted = picture.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(painted.size(), QSize(804, 604));
    const QImage shown = picture.ShownImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < shown.height(); ++y) {
      for (int x = 0; x < shown.width(); ++x) {
        const QRgb want = shown.pixel(x, y);
        for (const auto& [dx, dy] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
          const QRgb got = painted.pixel(2 + 2 * x + dx, 2 + 2 * y + dy);
          QVERIFY2(got == want, qPrintable(QStringLiteral("pixel (%1, %2)").arg(x).arg(y)));
        }
      }
    }
  }
};

QTEST_MAIN(WindowScaleTest)
#include "window_scale_test.moc"
