// The forms layer: descriptions and their checks, stored colours and values,
// error messages and their report in a modal box, the ring around the
// focused control, and the picture box widget's painting at both device
// depths.
#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QFocusFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <array>
#include <chrono>
#include <cstdint>
#include <new>
#include <stdexcept>

#include "base/errors.h"
#include "brightness/errors.h"
#include "platform/forms/focus_ring.h"
#include "platform/forms/form.h"
#include "platform/forms/form_description.h"
#include "platform/forms/picture_box_widget.h"
#include "platform/forms/start_up.h"
#include "tests/window/test_form.h"

namespace {

using forms::ControlDescription;
using forms::ControlKind;
using forms::FormDescription;

// Positions are in twips, 15 to a pixel, so each is a multiple of 15: Cmd's 1500 by 450 is 100 by
// 30 pixels. The value 2 greys Chk.
constexpr std::array<ControlDescription, 3> kControls = {{
    {.name = "Picture1",
     .kind = ControlKind::kPictureBox,
     .caption = "",
     .position = {0, 0, 630, 480},
     .tab_index = 0,
     .auto_redraw = true,
     .auto_size = true},
    {.name = "Cmd",
     .kind = ControlKind::kCommandButton,
     .caption = "Go",
     .position = {0, 600, 1500, 450},
     .tab_index = 1},
    {.name = "Chk",
     .kind = ControlKind::kCheckBox,
     .caption = "On",
     .position = {0, 1200, 1500, 300},
     .tab_index = 2,
     .value = 2},
}};

// Another back colour than the window's, and a stored place, so that the
// tests see both taken from the description.
constexpr FormDescription kForm = [] {
  FormDescription form = forms::TestForm(kControls);
  // The lowest byte is red: 0x00102030 is red 0x30, green 0x20 and blue 0x10. The place 150, 300
  // is pixel (10, 20). StoredSettings checks both.
  form.back_color = 0x00102030;
  form.left = 150;
  form.top = 300;
  return form;
}();
static_assert(forms::DescriptionIsValid(kForm));

// kForm with its controls changed by `change`, to check each rule alone.
template <typename Change>
constexpr bool ValidWith(Change change) {
  // Changes a copy of valid controls, so a refusal can come from the changed setting alone. The
  // checks run at compile time: a rule that goes wrong stops the build.
  std::array<ControlDescription, 3> controls = kControls;
  change(controls);
  FormDescription form = kForm;
  form.controls = controls;
  return forms::DescriptionIsValid(form);
}
// 7 and 301 twips are not whole pixels. The rest break, in turn, unique names, unique tab indexes,
// a label that names a control of the form, the value range 0 to 2, and the picture box's scale
// mode. The accepted label "Chk" shows that it is the unknown name that is refused.
static_assert(!ValidWith([](auto& c) { c[1].position.left = 7; }));
static_assert(!ValidWith([](auto& c) { c[2].position.height = 301; }));
static_assert(!ValidWith([](auto& c) { c[2].name = "Cmd"; }));
static_assert(!ValidWith([](auto& c) { c[2].tab_index = 1; }));
static_assert(!ValidWith([](auto& c) { c[1].labelled_by = "Nobody"; }));
static_assert(ValidWith([](auto& c) { c[1].labelled_by = "Chk"; }));
static_assert(!ValidWith([](auto& c) { c[2].value = 3; }));
static_assert(!ValidWith([](auto& c) { c[0].scale_mode = 1; }));
static_assert(forms::TwipsToPixels(6285) == 419 && forms::TwipsToPixels(6495) == 433);

// An image whose every pixel differs from its neighbours: x in red, y in green.
QImage Gradient(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    // At 37 by 23, the largest size used here, neither product reaches 256 (36 * 7 = 252, 22 * 11
    // = 242), so no two pixels are alike and a misplaced one shows.
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 7 % 256, y * 11 % 256, 99));
  }
  return image;
}

// The widget's own painting of its inner area.
QImage PaintedInner(QWidget& widget, const QSize& inner) {
  // Starts at (1, 1) to skip the one-pixel frame, and converts to the format of Gradient so that
  // pixels compare directly.
  return widget.grab(QRect(QPoint(1, 1), inner)).toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

class FormsTest : public QObject {
  Q_OBJECT

 private slots:
  void ErrorMessages_data() {
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<QString>("message");
    QTest::newRow("brightness error, its own words")
        << std::make_exception_ptr(brightness::OverflowError("The brightness 1e99 is too large."))
        << "The brightness 1e99 is too large.";
    QTest::newRow("out of memory")
        << std::make_exception_ptr(std::bad_alloc())
        << "There was not enough memory to finish the operation. Nothing more was changed.";
    QTest::newRow("other standard exception")
        << std::make_exception_ptr(std::out_of_range("vector"))
        << "The operation stopped because of an unexpected internal error (vector). "
           "Nothing more was changed.";
    QTest::newRow("not a standard exception")
        << std::make_exception_ptr(42)
        << "The operation stopped because of an unknown internal error. "
           "Nothing more was changed.";
  }
  void ErrorMessages() {
    QFETCH(std::exception_ptr, error);
    QFETCH(QString, message);
    QCOMPARE(forms::ErrorMessage(error), message);
  }

  // An error ending a click handler shows in a modal critical box over the
  // form; the form goes on and the next click runs.
  void ErrorShowsInModalBox() {
    forms::Form form(kForm);
    form.Show();
    int clicks = 0;
    form.BindClick("Cmd", [&clicks] {
      ++clicks;
      throw brightness::UnsupportedPixelsError("Pixels of 2 bytes are not supported.");
    });
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString icon_name;
    QFont font;
    QFont label_font;
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        text = box->text();
        icon = box->icon();
        title = box->windowTitle();
        if (const auto* shown = box->findChild<QLabel*>("qt_msgboxex_icon_label")) {
          icon_name = QAccessible::queryAccessibleInterface(const_cast<QLabel*>(shown))
                          ->text(QAccessible::Name);
        }
        font = box->font();
        if (const auto* label = box->findChild<QLabel*>("qt_msgbox_label")) {
          label_font = label->font();
        }
        box->accept();
      }
    });
    poll.start(10);
    QTest::mouseClick(&form.Control("Cmd"), Qt::LeftButton);
    QCOMPARE(text, QStringLiteral("Pixels of 2 bytes are not supported."));
    QCOMPARE(icon, QMessageBox::Critical);
    // Titled with what it is about, so that it is not taken for the window,
    // its icon named.
    QCOMPARE(title, QStringLiteral("Test form - error"));
    QCOMPARE(icon_name, QStringLiteral("Error"));
    // The form's font, not the application's: the message is written as the
    // window's own texts are.
    form.setFont(QFont("Liberation Serif", 13));
    QVERIFY(form.font() != QApplication::font());
    QTest::mouseClick(&form.Control("Cmd"), Qt::LeftButton);
    QCOMPARE(font, form.font());
    QCOMPARE(label_font, form.font());
    QTest::mouseClick(&form.Control("Cmd"), Qt::LeftButton);
    QCOMPARE(clicks, 3);
  }

  // Held drawings: each repaint the box asks for stays on the screen for
  // the time asked, apart from its drawing time, until the hold is taken
  // away. A click leaves the tooltip and description as they were.
  void HoldDrawingsKeepsEachDrawingOnTheScreen() {
    forms::Form form(kForm, [](QWidget&, const QString&) {});
    form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto& box = form.ControlAs<forms::PictureBoxWidget>("Picture1");
    QWidget& button = form.Control("Cmd");
    button.setToolTip("How it works.");
    button.setAccessibleDescription("What it does.");
    form.BindClick("Cmd", [&box] {
      for (int i = 0; i < 3; ++i) box.Refresh();
    });
    constexpr std::chrono::milliseconds kEach{5};
    struct Case {
      std::chrono::milliseconds each;
      bool held;
    };
    for (const Case& c : {Case{kEach, true}, Case{std::chrono::milliseconds{0}, false}}) {
      form.HoldDrawings(c.each);
      const bitmap::DrawingTally before = box.Drawings();
      const auto start = std::chrono::steady_clock::now();
      QTest::mouseClick(&button, Qt::LeftButton);
      const std::chrono::nanoseconds elapsed = std::chrono::steady_clock::now() - start;
      const bitmap::DrawingTally after = box.Drawings();
      QCOMPARE(after.count - before.count, int64_t{3});
      if (c.held) {
        QVERIFY(after.held - before.held >= 3 * kEach);
        QVERIFY(elapsed >= (after.held - before.held) + (after.drawing - before.drawing));
      } else {
        QCOMPARE(after.held, before.held);
      }
    }
    QCOMPARE(button.toolTip(), QStringLiteral("How it works."));
    QCOMPARE(button.accessibleDescription(), QStringLiteral("What it does."));
  }

  // One handler at a time: a click, a second click of the same button and
  // a shortcut delivered while a change runs, from inside a held drawing as
  // Qt's Wayland plugin may deliver them or from a nested event loop, each
  // wait until the running one has ended and then run in the order they
  // came; none is lost.
  void DispatchDuringAChangeIsQueued_data() {
    QTest::addColumn<bool>("held");
    QTest::newRow("delivered from a held drawing") << true;
    QTest::newRow("delivered from a nested loop") << false;
  }
  void DispatchDuringAChangeIsQueued() {
    QFETCH(bool, held);
    forms::Form form(kForm, [](QWidget&, const QString&) {});
    form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto& box = form.ControlAs<forms::PictureBoxWidget>("Picture1");
    auto& button = form.ControlAs<QAbstractButton>("Cmd");
    auto& check_box = form.ControlAs<QAbstractButton>("Chk");
    QStringList log;
    QAction& undo =
        form.AddCommand("Picture1", "Undo", {QKeySequence::Undo}, [&log] { log << "undo"; });
    form.BindClick("Chk", [&log] { log << "chk"; });
    int changes = 0;
    bool in_change = false;
    const auto deliver = [&] {
      if (!in_change) return;
      in_change = false;  // once
      QCoreApplication::processEvents();
    };
    form.BindClick("Cmd", [&] {
      log << QStringLiteral("cmd %1").arg(changes);
      if (changes++ == 0) {
        QTimer::singleShot(0, [&] { log << "chk delivered", check_box.click(); });
        QTimer::singleShot(0, [&] { log << "cmd delivered", button.click(); });
        QTimer::singleShot(0, [&] { log << "undo delivered", undo.trigger(); });
        in_change = true;
        if (held) {
          box.Refresh();
        } else {
          deliver();
        }
      }
      log << "end";
    });
    form.HoldDrawings(held ? std::chrono::milliseconds(1) : std::chrono::milliseconds(0));
    const QMetaObject::Connection from_hold = connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, deliver);
    QTest::mouseClick(&button, Qt::LeftButton);
    disconnect(from_hold);
    QCOMPARE(log, QStringList({"cmd 0", "chk delivered", "cmd delivered", "undo delivered", "end",
                               "chk", "cmd 1", "end", "undo"}));
  }

  void StoredSettings() {
    forms::Form form(kForm);
    QCOMPARE(form.size(), QSize(200, 200));
    QCOMPARE(form.pos(), QPoint(10, 20));
    QCOMPARE(form.palette().color(QPalette::Window), QColor(0x30, 0x20, 0x10));
    QCOMPARE(forms::Value(form.ControlAs<QCheckBox>("Chk")), int16_t{2});
    QCOMPARE(form.Control("Cmd").geometry(), QRect(0, 40, 100, 30));
    QVERIFY_THROWS_EXCEPTION(base::Error, form.Control("Nothing"));
    QVERIFY_THROWS_EXCEPTION(base::Error, form.ControlAs<QCheckBox>("Cmd"));
  }

  void Colors() {
    const QPalette palette;
    // A plain colour is 0x00BBGGRR, so 0x00010203 is red 3, green 2, blue 1. With the top bit set
    // the value names a system colour, taken from the palette, and one without a match throws.
    QCOMPARE(forms::ColorFromOle(0x00C0C0C0, palette), QColor(192, 192, 192));
    QCOMPARE(forms::ColorFromOle(0x00010203, palette), QColor(3, 2, 1));
    QCOMPARE(forms::ColorFromOle(forms::kSystemWindow, palette), palette.color(QPalette::Base));
    QCOMPARE(forms::ColorFromOle(forms::kSystemWindowText, palette), palette.color(QPalette::Text));
    QVERIFY_THROWS_EXCEPTION(base::Error,
                             static_cast<void>(forms::ColorFromOle(0x80000063, palette)));
  }

  // The control with the focus is ringed outside a gap of the form's
  // background: in white on this form's dark one. The ring follows Tab, and
  // goes while the focus is in another window.
  void FocusRingFollowsTheFocus() {
    forms::Form form(kForm, [](QWidget&, const QString&) {});
    form.Show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    const auto* ring = form.findChild<QFocusFrame*>();
    QVERIFY(ring != nullptr);
    constexpr int kMargin = forms::FocusRing::kGap + forms::FocusRing::kThickness;
    const QRgb background = forms::ColorFromOle(kForm.back_color, QPalette()).rgb();
    for (const char* name : {"Picture1", "Cmd", "Chk", "Picture1"}) {
      QWidget& control = form.Control(name);
      QVERIFY(QTest::qWaitFor([&] { return control.hasFocus() && ring->isVisible(); }));
      const QRect around = control.geometry();
      QCOMPARE(ring->geometry(), around.adjusted(-kMargin, -kMargin, kMargin, kMargin));
      // Across the right side: the control's edge, the gap, the ring, beyond.
      const QImage shown = form.grab().toImage();
      const int y = around.center().y();
      QCOMPARE(shown.pixel(around.right() + 1, y), background);
      for (int x = around.right() + 2; x <= around.right() + kMargin; ++x) {
        QCOMPARE(shown.pixel(x, y), qRgb(255, 255, 255));
      }
      QCOMPARE(shown.pixel(around.right() + kMargin + 1, y), background);
      QTest::keyClick(&control, Qt::Key_Tab);
    }
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(QTest::qWaitFor([&] { return !ring->isVisible(); }));
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QVERIFY(QTest::qWaitFor([&] { return ring->isVisible(); }));
    QCOMPARE(ring->widget(), form.focusWidget());
  }

  // The ring is black or white, whichever stands out more from the
  // background.
  void FocusRingColor_data() {
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("ring");
    QTest::newRow("the window's grey") << QColor(192, 192, 192) << QColor(Qt::black);
    QTest::newRow("white") << QColor(Qt::white) << QColor(Qt::black);
    QTest::newRow("black") << QColor(Qt::black) << QColor(Qt::white);
    QTest::newRow("dark blue") << QColor(0, 0, 128) << QColor(Qt::white);
    // To either side of the grey from which black and white stand out alike.
    QTest::newRow("mid grey, lighter") << QColor(118, 118, 118) << QColor(Qt::black);
    QTest::newRow("mid grey, darker") << QColor(117, 117, 117) << QColor(Qt::white);
  }
  void FocusRingColor() {
    QFETCH(QColor, background);
    QFETCH(QColor, ring);
    QCOMPARE(forms::FocusRing::ColorOn(background), ring);
  }

  void CheckBoxValues() {
    QCheckBox check_box;
    for (const int16_t value : {int16_t{0}, int16_t{1}, int16_t{2}, int16_t{1}, int16_t{0}}) {
      forms::SetValue(check_box, value);
      QCOMPARE(forms::Value(check_box), value);
    }
    // A refused value must leave the check box as it was: still 0 from the loop above.
    for (const int16_t bad : {int16_t{-1}, int16_t{3}}) {
      QVERIFY_THROWS_EXCEPTION(base::Error, forms::SetValue(check_box, bad));
      QCOMPARE(forms::Value(check_box), int16_t{0});
    }
  }

  // The user's clicks never grey a form's check box; from greyed they check it.
  void CheckBoxClicksNeverGrey() {
    forms::Form form(kForm);
    auto& check_box = form.ControlAs<QCheckBox>("Chk");
    // A three-state Qt check box would by itself go from 0 to 2 on a click. Here 0 gives 1 then 0,
    // 1 gives 0 then 1, and 2 gives 1 then 0.
    for (const auto& [start, clicked] : {std::pair{0, 1}, {1, 0}, {2, 1}}) {
      forms::SetValue(check_box, static_cast<int16_t>(start));
      QTest::mouseClick(&check_box, Qt::LeftButton, {}, QPoint(6, check_box.height() / 2));
      QCOMPARE(forms::Value(check_box), int16_t(clicked));
      QTest::mouseClick(&check_box, Qt::LeftButton, {}, QPoint(6, check_box.height() / 2));
      QCOMPARE(forms::Value(check_box), int16_t(1 - clicked));
    }
  }

  void TextIsUtf8() {
    QLineEdit text_box(QStringLiteral("1\u00e9"));
    QCOMPARE(forms::Text(text_box), std::string("1\xc3\xa9"));
  }

  void DisplayChecks() {
    const auto with = [](std::initializer_list<const char*> set) {
      // Copying an initializer_list does not copy its array, which lasts to the end of the full
      // expression that made it. The lookup must therefore be used within that expression, as the
      // calls below do.
      return [set](const char* name) -> const char* {
        for (const char* each : set) {
          if (std::string_view(each) == name) return "x";
        }
        return nullptr;
      };
    };
    QVERIFY(forms::MissingDisplay(with({})).has_value());
    // A variable that is set but empty counts as missing.
    QVERIFY(forms::MissingDisplay([](const char*) { return ""; }).has_value());
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
      QVERIFY2(!forms::MissingDisplay(with({name})).has_value(), name);
    }
  }

  void DeviceDepths() {
    for (const auto& [screen, device] :
         {std::pair{15, 15}, {16, 16}, {24, 32}, {32, 32}, {30, 32}}) {
      QCOMPARE(forms::DeviceBitsPerPixel(screen), device);
    }
  }

  // Bottom-up, 24 bits, lines padded to 4 bytes, for every padding.
  void BottomUpDib() {
    // Widths 1 to 4 make 3, 6, 9 and 12 bytes, padded by 1, 2, 3 and 0.
    for (int width = 1; width <= 4; ++width) {
      const QImage image = Gradient(width, 3);
      const QImage dib = forms::ToBottomUpDib24(image);
      QCOMPARE(dib.bytesPerLine(), (width * 3 + 3) / 4 * 4);
      for (int row = 0; row < 3; ++row) {
        const uchar* line = dib.constScanLine(row);
        for (int x = 0; x < width; ++x) {
          const QRgb pixel = image.pixel(x, 2 - row);
          QCOMPARE(line[3 * x], uchar(qBlue(pixel)));
          QCOMPARE(line[3 * x + 1], uchar(qGreen(pixel)));
          QCOMPARE(line[3 * x + 2], uchar(qRed(pixel)));
        }
      }
    }
  }

  // The widget fits the picture in its frame and paints it pixel for pixel:
  // exactly at 32 bits, to 5-6-5 precision at 16.
  void PicturePainting_data() {
    QTest::addColumn<int>("bits_per_pixel");
    QTest::addColumn<int>("tolerance");
    QTest::addColumn<int>("green_tolerance");
    // Five bits drop the low three of a channel, an error of up to 7; six bits drop two, up to 3.
    // Green has six bits at 16 and five at 15.
    QTest::newRow("32 bits") << 32 << 0 << 0;
    QTest::newRow("16 bits, 5-6-5") << 16 << 7 << 3;
    QTest::newRow("15 bits, 5-5-5") << 15 << 7 << 7;
  }
  void PicturePainting() {
    QFETCH(int, bits_per_pixel);
    QFETCH(int, tolerance);
    QFETCH(int, green_tolerance);
    QWidget parent;
    forms::PictureBoxWidget box(10, 10, bits_per_pixel, &parent);
    // Set before loading, so that LoadPicture resizes the box: 37 + 2 by 23 + 2 with the frame
    // makes 39 by 25.
    box.SetAutoSize(true);
    const QImage picture = Gradient(37, 23);
    box.LoadPicture(picture);
    QCOMPARE(box.size(), QSize(39, 25));
    QCOMPARE(box.ScaleWidth(), 37.0f);
    const QImage painted = PaintedInner(box, picture.size());
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        const QRgb want = picture.pixel(x, y);
        const QRgb got = painted.pixel(x, y);
        QVERIFY2(std::abs(qRed(want) - qRed(got)) <= tolerance &&
                     std::abs(qGreen(want) - qGreen(got)) <= green_tolerance &&
                     std::abs(qBlue(want) - qBlue(got)) <= tolerance,
                 qPrintable(QStringLiteral("pixel (%1, %2)").arg(x).arg(y)));
      }
    }
    // The frame is one pixel all round.
    const QImage whole = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb frame = box.palette().color(QPalette::Shadow).rgb();
    // The four corners of 39 by 25, then the middle of the top and left sides.
    for (const QPoint& p : {QPoint(0, 0), QPoint(38, 0), QPoint(0, 24), QPoint(38, 24),
                            QPoint(19, 0), QPoint(0, 12)}) {
      QCOMPARE(whole.pixel(p), frame);
    }
  }

  // The box says once that it has first painted, after that paint and from
  // the event loop, so that what is chosen then delays no paint.
  void TheBoxSaysOnceItHasFirstPainted() {
    QWidget parent;
    forms::PictureBoxWidget box(10, 10, 32, &parent);
    QSignalSpy said(&box, &forms::PictureBoxWidget::firstPainted);
    QCoreApplication::processEvents();
    QCOMPARE(said.count(), 0);
    for (int paint = 0; paint < 2; ++paint) {
      box.grab();
      QCOMPARE(said.count(), 0);
    }
    QCoreApplication::processEvents();
    QCOMPARE(said.count(), 1);
    box.grab();
    QCoreApplication::processEvents();
    QCOMPARE(said.count(), 1);
  }

  // A 32-bit RGB picture holds the 32-bit device pixels and is taken as it
  // is; a picture in any other format is converted: the box holds the same
  // pixels either way.
  void PictureFormatsGiveTheSameDevicePixels() {
    const QImage picture = Gradient(37, 23);
    QVERIFY(forms::HoldsDevicePixels(picture, 32));
    QVERIFY(!forms::HoldsDevicePixels(picture, 16));
    QVERIFY(!forms::HoldsDevicePixels(picture.convertToFormat(QImage::Format_RGB888), 32));
    QWidget parent;
    for (const int bits_per_pixel : {32, 16}) {
      forms::PictureBoxWidget taken(10, 10, bits_per_pixel, &parent);
      taken.LoadPicture(picture);
      forms::PictureBoxWidget converted(10, 10, bits_per_pixel, &parent);
      converted.LoadPicture(picture.convertToFormat(QImage::Format_RGB888));
      QCOMPARE(taken.ShownImage(), converted.ShownImage());
      QCOMPARE(taken.ShownImage().size(), picture.size());
    }
  }

  void UnreadablePictureIsRefused() {
    QWidget parent;
    forms::PictureBoxWidget box(10, 10, 32, &parent);
    QVERIFY_THROWS_EXCEPTION(base::Error, box.LoadPicture(QImage()));
  }
};

// Makes the application, which widgets need, and runs the slots. The class is defined in a source
// file, so the moc output has to be included after it.
QTEST_MAIN(FormsTest)
#include "forms_test.moc"
