// Each drawing repaints only what it changed, and what the window shows at
// every drawing is what a repaint of the whole picture shows, byte for byte.
// At each drawing (the box's hold runs after each one) the window's pixels
// are read back from the platform, the region repainted must lie within the
// pixels whose shown bytes changed (one pixel wider at a scale that is not a
// whole number), and a whole repaint must leave the window's pixels as they
// were. Both buttons' changes and an undo, auto-redraw on and off, plain and
// after the window was covered by a message box, hidden and shown, or
// partly repainted. Runs on whatever platform, depth and scale the
// environment gives: offscreen here, and on an Xvfb at 24 and 16 bits from
// tests/xvfb.
#include <QCheckBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/forms/picture_box_widget.h"
#include "window/frm_brightness.h"

namespace {

enum class Before { kNothing, kMessageBox, kHideAndShow, kPartRepaint };

}  // namespace

Q_DECLARE_METATYPE(Before)

namespace {

// The drawings a change makes: one at each of its flush points with
// auto-redraw on, and one at its end with it off.
int DrawingsOfAChange(bool auto_redraw) { return auto_redraw ? 17 : 1; }

// Gathers the regions of the paint events a widget receives.
class PaintRecorder final : public QObject {
 public:
  explicit PaintRecorder(QWidget& widget) { widget.installEventFilter(this); }
  QRegion Take() { return std::exchange(painted_, QRegion()); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted_ += static_cast<QPaintEvent*>(event)->region();
    return false;
  }

 private:
  QRegion painted_;
};

// The bounding rectangle of the pixels in which two images of one size and
// format differ, byte for byte.
QRect DiffBounds(const QImage& a, const QImage& b) {
  const auto pixel = static_cast<size_t>(a.depth() / 8);
  const size_t line = pixel * static_cast<size_t>(a.width());
  QRect bounds;
  for (int y = 0; y < a.height(); ++y) {
    const uchar* line_a = a.constScanLine(y);
    const uchar* line_b = b.constScanLine(y);
    if (std::memcmp(line_a, line_b, line) == 0) continue;
    size_t first = 0;
    while (std::memcmp(line_a + first, line_b + first, pixel) == 0) first += pixel;
    size_t last = line - pixel;
    while (std::memcmp(line_a + last, line_b + last, pixel) == 0) last -= pixel;
    bounds |=
        QRect(static_cast<int>(first / pixel), y, static_cast<int>((last - first) / pixel) + 1, 1);
  }
  return bounds;
}

QString Describe(const QRect& r) {
  return QStringLiteral("(%1, %2, %3 x %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// One window, its picture box, and the checks made at each drawing.
class Watch {
 public:
  Watch()
      : picture_(form_.ControlAs<forms::PictureBoxWidget>("Picture1")),
        recorder_(picture_),
        grow_(std::floor(form_.devicePixelRatio()) == form_.devicePixelRatio() ? 0 : 1) {
    picture_.SetHold([this] { CheckDrawing(); });
  }
  ~Watch() { picture_.SetHold({}); }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  // Shows the window and waits until it is painted.
  bool Show() {
    form_.Show();
    if (!QTest::qWaitForWindowExposed(&form_)) return false;
    picture_.repaint();
    recorder_.Take();
    shown_ = picture_.ShownImage().copy();
    return true;
  }

  void SetAutoRedraw(bool on) {
    auto& check_box = form_.ControlAs<QCheckBox>("ChkAutoRedraw");
    if (check_box.isChecked() != on) check_box.click();
  }

  // Lets the window system cover, hide or partly repaint the window, and
  // waits until it shows again what it showed.
  void Disturb(Before before) {
    const QImage was = Window();
    switch (before) {
      case Before::kNothing:
        return;
      case Before::kMessageBox: {
        QMessageBox box(QMessageBox::Information, "Covering", "A box over the picture.",
                        QMessageBox::Ok, &form_);
        box.show();
        box.move(picture_.mapToGlobal(QPoint(40, 30)));
        if (!QTest::qWaitForWindowExposed(&box)) Fail("the message box was not shown");
        // An X server keeps no pixels of what a window covers; other
        // platforms keep each window's pixels apart.
        if (QGuiApplication::platformName() == "xcb" && Window() == was) {
          Fail("the message box does not cover the picture");
        }
        break;
      }
      case Before::kHideAndShow:
        form_.hide();
        form_.show();
        if (!QTest::qWaitForWindowExposed(&form_)) Fail("the window was not shown again");
        break;
      case Before::kPartRepaint:
        // Meets the frame and the picture and no column or row of it whole,
        // as an expose of part of the window does.
        picture_.repaint(QRegion(0, 11, 101, 57) + QRegion(337, 200, 80, 150));
        break;
    }
    // The window system asks for what it uncovered in its own time. The
    // frame, which shows the focus, may change with the activation.
    if (!QTest::qWaitFor([&] { return Inside(Window()) == Inside(was); }, 5000)) {
      Fail("the window does not show again the picture it showed before");
    }
    recorder_.Take();
  }

  // Clicks a button with the factor's text and returns its drawings. The
  // button has the focus first, so that the picture's frame, which shows the
  // focus, is not repainted with the first drawing.
  int Change(const char* button, const char* factor) {
    form_.ControlAs<QLineEdit>("TxtBrightness").setText(factor);
    QWidget& control = form_.Control(button);
    control.setFocus();
    QCoreApplication::processEvents();
    recorder_.Take();
    const int checked = checked_;
    QTest::mouseClick(&control, Qt::LeftButton);
    return checked_ - checked;
  }

  int Undo() {
    const int checked = checked_;
    form_.Undo();
    return checked_ - checked;
  }

  int BitsPerPixel() const { return picture_.Box().BitsPerPixel(); }
  const std::vector<QString>& messages() const { return messages_; }
  const QString& failure() const { return failure_; }

 private:
  // The picture box's area of the window, as the platform holds it.
  QImage Window() const {
    const QRect area(picture_.mapTo(&form_, QPoint(0, 0)), picture_.size());
    return form_.screen()
        ->grabWindow(form_.winId(), area.x(), area.y(), area.width(), area.height())
        .toImage();
  }

  // The box's image less two device pixels on each side, which take in the
  // frame at every scale tested.
  static QImage Inside(const QImage& box) { return box.copy(box.rect().adjusted(2, 2, -2, -2)); }

  void Fail(const QString& what) {
    if (failure_.isEmpty()) failure_ = QStringLiteral("drawing %1: %2").arg(checked_).arg(what);
  }

  void CheckDrawing() {
    ++checked_;
    const QImage window = Window();
    const QRegion repainted = recorder_.Take();
    QImage shown = picture_.ShownImage().copy();
    const QRect changed = DiffBounds(shown_, shown);
    const QRegion allowed = changed.isEmpty()
                                ? QRegion()
                                : QRegion(changed
                                              .translated(forms::PictureBoxWidget::kFrameWidth,
                                                          forms::PictureBoxWidget::kFrameWidth)
                                              .adjusted(-grow_, -grow_, grow_, grow_));
    if (const QRect outside = (repainted - allowed).boundingRect(); !outside.isEmpty()) {
      Fail("repainted " + Describe(outside) + " outside the pixels that changed " +
           Describe(changed));
    }
    picture_.repaint();
    recorder_.Take();
    const QImage whole = Window();
    if (window.format() != whole.format() || window.size() != whole.size()) {
      Fail("the window's format or size changed");
    } else if (const QRect wrong = DiffBounds(window, whole); !wrong.isEmpty()) {
      Fail("window pixels " + Describe(wrong) + " differ from a whole repaint");
    }
    shown_ = std::move(shown);
  }

  std::vector<QString> messages_;
  window::frmBrightness form_{
      [this](QWidget&, const QString& message) { messages_.push_back(message); }};
  forms::PictureBoxWidget& picture_;
  PaintRecorder recorder_;
  const int grow_;
  QImage shown_;  // what the box showed at the last check
  QString failure_;
  int checked_ = 0;
};

}  // namespace

class RepaintRegionTest : public QObject {
  Q_OBJECT

 private slots:
  void EveryDrawingShowsWhatAWholeRepaintShows_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("auto_redraw");
    QTest::addColumn<Before>("before");
    const std::pair<const char*, Before> befores[] = {
        {"plain", Before::kNothing},
        {"after a message box", Before::kMessageBox},
        {"after hide and show", Before::kHideAndShow},
        {"after a part repaint", Before::kPartRepaint}};
    for (const char* button : {"CmdBrightness", "CmdBrightnessBB"}) {
      for (const bool auto_redraw : {true, false}) {
        for (const auto& [before_name, before] : befores) {
          QTest::addRow("%s, auto-redraw %s, %s", button, auto_redraw ? "on" : "off", before_name)
              << QString(button) << auto_redraw << before;
        }
      }
    }
  }

  void EveryDrawingShowsWhatAWholeRepaintShows() {
    QFETCH(QString, button);
    QFETCH(bool, auto_redraw);
    QFETCH(Before, before);
    Watch watch;
    QVERIFY(watch.Show());
    watch.SetAutoRedraw(auto_redraw);
    // The device bits' change refuses 16-bit pixels before it draws.
    const bool refused = button == "CmdBrightnessBB" && watch.BitsPerPixel() < 24;
    // Brighter, then darker: the second starts from the first's pixels.
    for (const char* factor : {"150", "60"}) {
      watch.Disturb(before);
      QCOMPARE(watch.Change(qPrintable(button), factor),
               refused ? 0 : DrawingsOfAChange(auto_redraw));
      QVERIFY2(watch.failure().isEmpty(), qPrintable(watch.failure()));
    }
    QCOMPARE(watch.messages().size(), refused ? size_t{2} : size_t{0});
    if (refused) return;
    watch.Disturb(before);
    QCOMPARE(watch.Undo(), 1);
    QVERIFY2(watch.failure().isEmpty(), qPrintable(watch.failure()));
  }
};

QTEST_MAIN(RepaintRegionTest)
#include "repaint_region_test.moc"
