// The main window on Qt's offscreen platform (device depth 32): its stored
// start state, the two brightness buttons checked pixel by pixel against the
// level rule on what the screen shows, compounding, the check box, overflow
// reports, undo, redo and revert of the picture's changes, and the program's
// refusal to start without a display.
#include <QAccessible>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bitmap/change_cost.h"
#include "brightness/errors.h"
#include "brightness/level_table.h"
#include "platform/forms/application.h"
#include "platform/forms/command_button.h"
#include "platform/forms/form.h"
#include "platform/forms/help_popup.h"
#include "platform/forms/picture_box_widget.h"
#include "platform/gdi/gdi.h"
#include "tests/window/recorded_window.h"
#include "tests/xvfb/child_process.h"
#include "window/frm_brightness.h"
#include "window/frm_brightness_description.h"
#include "window/method_costs.h"

namespace {

using window::frmBrightness;

// The picture box's inner area in the window's client coordinates.
constexpr QRect kPictureArea(9, 9, 400, 300);

// The level a channel takes at a whole percentage: floor(level * pct / 100)
// clamped to 255; exact for the percentages used here, whose factors are
// exact in single precision.
int Level(int level, int percent) { return std::min(255, level * percent / 100); }

QRgb Changed(QRgb pixel, int percent) {
  return qRgb(Level(qRed(pixel), percent), Level(qGreen(pixel), percent),
              Level(qBlue(pixel), percent));
}

// Everything the screen shows of the picture, as the platform holds it.
QImage ShownOnScreen(const frmBrightness& form) {
  return form.screen()
      ->grabWindow(form.winId(), kPictureArea.x(), kPictureArea.y(), kPictureArea.width(),
                   kPictureArea.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

// The first pixel (x, y) where `after` is not `before` changed by `percent`
// applied `times` times, or an empty string.
QString FirstMismatch(const QImage& before, const QImage& after, int percent, int times) {
  if (before.isNull() || before.size() != after.size()) {
    return QStringLiteral("sizes differ: %1 x %2 and %3 x %4")
        .arg(before.width())
        .arg(before.height())
        .arg(after.width())
        .arg(after.height());
  }
  for (int y = 0; y < before.height(); ++y) {
    for (int x = 0; x < before.width(); ++x) {
      QRgb expected = before.pixel(x, y);
      for (int i = 0; i < times; ++i) expected = Changed(expected, percent);
      if ((after.pixel(x, y) & 0xFFFFFF) != (expected & 0xFFFFFF)) {
        return QStringLiteral("pixel (%1, %2): %3 instead of %4")
            .arg(x)
            .arg(y)
            .arg(after.pixel(x, y) & 0xFFFFFF, 6, 16, QChar('0'))
            .arg(expected & 0xFFFFFF, 6, 16, QChar('0'));
      }
    }
  }
  return {};
}

using window_test::Recorded;

std::string Digits(char first, int zeros) {
  return first + std::string(static_cast<size_t>(zeros), '0');
}

// What the picture box holds and shows, byte for byte: the screen's pixels,
// what the box shows and its persistent image.
struct Held {
  QImage on_screen;
  QByteArray shown, image;
  bool operator==(const Held&) const = default;
};

QByteArray BytesOf(const QImage& image) {
  return QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
}

Held Capture(Recorded& w) {
  const std::optional<gdi::DeviceBitmapView> image = gdi::AccessBitmap(w.Picture1().Image().Handle);
  if (!image) qFatal("the picture box has no persistent image");
  return {ShownOnScreen(w.form), BytesOf(w.Picture1().ShownImage()),
          QByteArray(reinterpret_cast<const char*>(image->bits.data()),
                     static_cast<qsizetype>(image->bits.size()))};
}

// A key a user presses, where the focus is.
void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}
void PressUndo() { Press(Qt::Key_Z, Qt::ControlModifier); }
void PressRedo() { Press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }

// Whether pressing the key drew nothing: it had nothing to do.
bool DrawsNothing(Recorded& w, void (*key)()) {
  const int64_t drawings = w.Picture1().DrawingCount();
  key();
  return w.Picture1().DrawingCount() == drawings;
}

QString FromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The first line of a button's tooltip, as PlainText reads it.
constexpr char kKeyboardRoute[] = "Shift+F1 shows this from the keyboard.\n";

// What a rich text reads as, without its markup.
QString PlainText(const QString& rich_text) {
  QTextDocument document;
  document.setHtml(rich_text);
  return document.toPlainText();
}

QString AccessibleDescription(QWidget& widget) {
  return QAccessible::queryAccessibleInterface(&widget)->text(QAccessible::Description);
}

// The size of the tooltip Qt shows when the pointer rests on `widget`.
QSize ShownToolTipSize(QWidget& widget) {
  const QPoint at(widget.width() / 2, widget.height() / 2);
  QHelpEvent event(QEvent::ToolTip, at, widget.mapToGlobal(at));
  QCoreApplication::sendEvent(&widget, &event);
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->inherits("QTipLabel") && top->isVisible()) return top->size();
  }
  return {};
}
}  // namespace

// The process's resident size (VmRSS) or its peak (VmHWM), in bytes, as
// Linux reports it.
int64_t ResidentSize(const char* field) {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(field)) {
      return line.mid(static_cast<qsizetype>(std::strlen(field)))
                 .trimmed()
                 .split(' ')[0]
                 .toLongLong() *
             1024;
    }
  }
  return -1;
}

// Makes the peak resident size the resident size now.
bool ResetPeakResidentSize() {
  QFile clear_refs("/proc/self/clear_refs");
  return clear_refs.open(QIODevice::WriteOnly) && clear_refs.write("5") == 1;
}

class FrmBrightnessTest : public QObject {
  Q_OBJECT

 private slots:
  void StartState() {
    Recorded w;
    QCOMPARE(w.form.windowTitle(), QStringLiteral("Zarvok's Brightness Example - DIB sections"));
    QCOMPARE(w.form.size(), QSize(419, 433));
    QCOMPARE(w.TxtBrightness().text(), QStringLiteral("150"));
    QCOMPARE(forms::Value(w.ChkAutoRedraw()), int16_t{1});
    QCOMPARE(w.Picture1().AutoRedraw(), int16_t{-1});
    QCOMPARE(w.Picture1().ScaleWidth(), 400.0f);
    QCOMPARE(w.Picture1().ScaleHeight(), 300.0f);
    QCOMPARE(w.form.GetBrightnessFactor(), 0.0f);
    QVERIFY(w.form.GetPixelData().Empty());
    QCOMPARE(w.form.palette().color(QPalette::Window), QColor(192, 192, 192));
    QCOMPARE(w.form.font().family(), QStringLiteral("Arial"));
    QCOMPARE(w.form.font().pointSizeF(), 8.25);
    QCOMPARE(w.form.font().weight(), QFont::Normal);
    QVERIFY(!w.form.font().italic() && !w.form.font().underline() && !w.form.font().strikeOut());
    // The program's icon, which the program sets as its windows' icon: the
    // installed images, one at each size, so that none is scaled up.
    const QIcon icon = forms::IconFromFolder(window::kIconFolder);
    QList<QSize> icon_sizes = icon.availableSizes();
    std::sort(icon_sizes.begin(), icon_sizes.end(),
              [](const QSize& a, const QSize& b) { return a.width() < b.width(); });
    QCOMPARE(icon_sizes,
             (QList<QSize>{{16, 16}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}}));
    for (const QSize& size : icon_sizes) QCOMPARE(icon.pixmap(size, 1.0).size(), size);
    // The picture shows what the box holds: the sample, not a blank box.
    const QImage shown = ShownOnScreen(w.form);
    QCOMPARE(shown.size(), QSize(400, 300));
    const QString mismatch = FirstMismatch(w.Picture1().ShownImage(), shown, 100, 1);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QVERIFY(shown.pixel(0, 0) != shown.pixel(399, 299) ||
            shown.pixel(0, 0) != shown.pixel(200, 150));
  }

  void ControlGeometry_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("pixels");
    QTest::addColumn<QString>("accessible_name");
    QTest::newRow("CmdBrightnessBB")
        << "CmdBrightnessBB" << QRect(8, 376, 193, 49)
        << "Change Brightness using BitmapBits (USE THIS ONLY IN 24/32-BIT COLOR MODES!!!)";
    QTest::newRow("ChkAutoRedraw") << "ChkAutoRedraw" << QRect(208, 352, 153, 14) << "AutoRedraw";
    QTest::newRow("TxtBrightness")
        << "TxtBrightness" << QRect(328, 328, 33, 19) << "Brightness Change (%):";
    QTest::newRow("CmdBrightness")
        << "CmdBrightness" << QRect(8, 328, 193, 41) << "Change Brightness using DIB Sections";
    QTest::newRow("Picture1") << "Picture1" << QRect(8, 8, 402, 302) << "Picture";
    QTest::newRow("Label1") << "Label1" << QRect(208, 328, 121, 17) << "Brightness Change (%):";
  }
  void ControlGeometry() {
    QFETCH(QString, name);
    QFETCH(QRect, pixels);
    QFETCH(QString, accessible_name);
    Recorded w;
    const QWidget& control = w.form.Control(name.toStdString());
    QCOMPARE(control.geometry(), pixels);
    QCOMPARE(QAccessible::queryAccessibleInterface(const_cast<QWidget*>(&control))
                 ->text(QAccessible::Name),
             accessible_name);
    // No access keys.
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) {
      QVERIFY(!button->text().contains('&'));
    }
  }

  void Captions() {
    Recorded w;
    QCOMPARE(w.form.ControlAs<QAbstractButton>("CmdBrightness").text(),
             QStringLiteral("Change Brightness using DIB Sections"));
    QCOMPARE(w.form.ControlAs<QLabel>("Label1").text(), QStringLiteral("Brightness Change (%):"));
    QCOMPARE(w.ChkAutoRedraw().text(), QStringLiteral("AutoRedraw"));
    // The check box and the label show the window's light grey behind their
    // captions, at their right ends.
    for (QWidget* control : {static_cast<QWidget*>(&w.ChkAutoRedraw()), &w.form.Control("Label1"),
                             static_cast<QWidget*>(&w.form)}) {
      const QImage painted = control->grab().toImage();
      QCOMPARE(QColor(painted.pixel(painted.width() - 2, painted.height() / 2)),
               QColor(192, 192, 192));
    }
    // The long caption wraps inside its button.
    const auto& button = w.form.ControlAs<forms::CommandButton>("CmdBrightnessBB");
    const QRect needed = button.fontMetrics().boundingRect(
        button.CaptionRect(), forms::CommandButton::kCaptionFlags, button.text());
    QVERIFY2(button.CaptionRect().contains(needed),
             qPrintable(
                 QStringLiteral("caption needs %1 x %2").arg(needed.width()).arg(needed.height())));
    QVERIFY(needed.height() >= 2 * button.fontMetrics().height());
  }

  void TabOrder() {
    Recorded w;
    QVERIFY(QTest::qWaitForWindowActive(&w.form));
    const QStringList expected = {"Picture1",      "CmdBrightness",   "TxtBrightness",
                                  "ChkAutoRedraw", "CmdBrightnessBB", "Picture1"};
    QCOMPARE(QApplication::focusWidget()->objectName(), expected.front());
    for (qsizetype i = 1; i < expected.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget()->objectName(), expected[i]);
    }
  }

  void ChangeBrightness_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("percent");
    for (const char* button : {"CmdBrightness", "CmdBrightnessBB"}) {
      for (const auto& [text, percent] :
           {std::pair{"150", 150}, {"100", 100}, {"abc", 0}, {"50", 50}, {"", 0}}) {
        QTest::addRow("%s %s", button, text) << button << text << percent;
      }
    }
  }
  void ChangeBrightness() {
    QFETCH(QString, button);
    QFETCH(QString, text);
    QFETCH(int, percent);
    Recorded w;
    w.TxtBrightness().setText(text);
    const QImage before = ShownOnScreen(w.form);
    w.Click(button);
    QVERIFY(w.messages.empty());
    QCOMPARE(w.form.GetBrightnessFactor(), static_cast<float>(percent) / 100.0f);
    const QString mismatch = FirstMismatch(before, ShownOnScreen(w.form), percent, 1);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QCOMPARE(w.form.GetPixelData().Empty(), button == "CmdBrightnessBB");
  }

  // Each change starts from the picture: it compounds when the change wrote
  // its result back into the picture, which the DIB change does only with
  // auto-redraw on.
  void Compounding_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("auto_redraw");
    QTest::addColumn<bool>("compounds");
    QTest::newRow("DIB, auto-redraw on") << "CmdBrightness" << true << true;
    QTest::newRow("DIB, auto-redraw off") << "CmdBrightness" << false << false;
    QTest::newRow("BitmapBits, auto-redraw on") << "CmdBrightnessBB" << true << true;
    QTest::newRow("BitmapBits, auto-redraw off") << "CmdBrightnessBB" << false << true;
  }
  void Compounding() {
    QFETCH(QString, button);
    QFETCH(bool, auto_redraw);
    QFETCH(bool, compounds);
    Recorded w;
    if (!auto_redraw) w.ClickCheckBox();
    QCOMPARE(w.Picture1().AutoRedraw(), auto_redraw ? int16_t{-1} : int16_t{0});
    const QImage before = ShownOnScreen(w.form);
    w.Click(button);
    QString mismatch = FirstMismatch(before, ShownOnScreen(w.form), 150, 1);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    w.Click(button);
    mismatch = FirstMismatch(before, ShownOnScreen(w.form), 150, compounds ? 2 : 1);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    // What the picture itself holds shows at the next refresh.
    w.Picture1().Refresh();
    mismatch = FirstMismatch(before, ShownOnScreen(w.form), 150, compounds ? 2 : 0);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
  }

  void CheckBoxHandler_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("was_on");
    QTest::addColumn<int>("auto_redraw");
    for (const bool was_on : {false, true}) {
      for (const auto& [value, auto_redraw] : {std::pair{0, 0}, {1, -1}, {2, 0}}) {
        QTest::addRow("value %d, was %s", value, was_on ? "on" : "off")
            << value << was_on << auto_redraw;
      }
    }
  }
  void CheckBoxHandler() {
    QFETCH(int, value);
    QFETCH(bool, was_on);
    QFETCH(int, auto_redraw);
    Recorded w;
    w.Picture1().SetAutoRedraw(was_on ? int16_t{-1} : int16_t{0});
    forms::SetValue(w.ChkAutoRedraw(), static_cast<int16_t>(value));
    const QImage before = ShownOnScreen(w.form);
    w.form.ChkAutoRedraw_Click();
    QCOMPARE(w.Picture1().AutoRedraw(), static_cast<int16_t>(auto_redraw));
    QVERIFY(!before.isNull());
    QCOMPARE(ShownOnScreen(w.form), before);
  }

  // The user's clicks and Space on the check box reach the handler.
  void CheckBoxClicks() {
    Recorded w;
    w.ClickCheckBox();
    QCOMPARE(forms::Value(w.ChkAutoRedraw()), int16_t{0});
    QCOMPARE(w.Picture1().AutoRedraw(), int16_t{0});
    w.ChkAutoRedraw().setFocus();
    QTest::keyClick(&w.ChkAutoRedraw(), Qt::Key_Space);
    QCOMPARE(forms::Value(w.ChkAutoRedraw()), int16_t{1});
    QCOMPARE(w.Picture1().AutoRedraw(), int16_t{-1});
  }

  // Space, Return and Enter press the focused button, as on every desktop.
  void KeysPressTheFocusedButton_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    for (const char* button : {"CmdBrightness", "CmdBrightnessBB"}) {
      QTest::addRow("%s, Space", button) << button << int{Qt::Key_Space};
      QTest::addRow("%s, Return", button) << button << int{Qt::Key_Return};
      QTest::addRow("%s, Enter", button) << button << int{Qt::Key_Enter};
    }
  }
  void KeysPressTheFocusedButton() {
    QFETCH(QString, button);
    QFETCH(int, key);
    Recorded w;
    const QImage before = ShownOnScreen(w.form);
    QWidget& control = w.form.Control(button.toStdString());
    control.setFocus();
    QTest::keyClick(&control, static_cast<Qt::Key>(key));
    QVERIFY(w.messages.empty());
    const QString mismatch = FirstMismatch(before, ShownOnScreen(w.form), 150, 1);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
  }

  // Return on the text box or the check box changes nothing.
  void ReturnElsewhereChangesNothing() {
    Recorded w;
    const QImage before = ShownOnScreen(w.form);
    for (QWidget* control :
         {static_cast<QWidget*>(&w.TxtBrightness()), static_cast<QWidget*>(&w.ChkAutoRedraw())}) {
      control->setFocus();
      QTest::keyClick(control, Qt::Key_Return);
    }
    QCOMPARE(forms::Value(w.ChkAutoRedraw()), int16_t{1});
    QCOMPARE(ShownOnScreen(w.form), before);
    QCOMPARE(w.form.GetBrightnessFactor(), 0.0f);
  }

  // The picture box has the focus at start and its frame says so; the focus
  // moved on by Tab shows on the button and leaves the box's frame plain.
  void FocusShows() {
    Recorded w;
    QVERIFY(QTest::qWaitForWindowActive(&w.form));
    forms::PictureBoxWidget& box = w.Picture1();
    QVERIFY(box.hasFocus());
    const auto frame_color = [&box] {
      return box.grab().toImage().pixel(box.width() / 2, 0) & 0xFFFFFFu;
    };
    QCOMPARE(frame_color(), box.palette().color(QPalette::Highlight).rgb() & 0xFFFFFFu);
    QVERIFY(box.palette().color(QPalette::Highlight) != box.palette().color(QPalette::Shadow));
    QWidget& button = w.form.Control("CmdBrightness");
    const QImage unfocused = button.grab().toImage();
    QTest::keyClick(&box, Qt::Key_Tab);
    QVERIFY(button.hasFocus());
    QCOMPARE(frame_color(), box.palette().color(QPalette::Shadow).rgb() & 0xFFFFFFu);
    QVERIFY(button.grab().toImage() != unfocused);
    // Inside the frame the picture is untouched by the focus.
    const QString mismatch = FirstMismatch(box.ShownImage(), ShownOnScreen(w.form), 100, 1);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
  }

  // What assistive tools see: the window as a frame with the caption, the
  // picture as a named, described image of the picture's size.
  void Accessibility() {
    Recorded w;
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&w.form);
    QVERIFY(window != nullptr);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), w.form.windowTitle());
    QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(&w.Picture1());
    QVERIFY(picture != nullptr);
    QCOMPARE(picture->role(), QAccessible::Graphic);
    QCOMPARE(picture->text(QAccessible::Name), QStringLiteral("Picture"));
    const QString description = picture->text(QAccessible::Description);
    QVERIFY(description.size() > 20 && !description.contains('\n'));
    QVERIFY(picture->state().focusable);
    QAccessibleImageInterface* image = picture->imageInterface();
    QVERIFY(image != nullptr);
    QCOMPARE(image->imageSize(), QSize(400, 300));
    QVERIFY2(image->imageDescription().startsWith("The starting picture: "),
             qPrintable(image->imageDescription()));
    QCOMPARE(image->imagePosition(), w.form.mapToGlobal(kPictureArea.topLeft()));
    QCOMPARE(window->indexOfChild(picture) >= 0, true);
    QCOMPARE(w.Picture1().locale().name(), QStringLiteral("en_GB"));
    // A refused change's message box says what it is about.
    QCOMPARE(w.form.ErrorTitle(),
             QStringLiteral("Zarvok's Brightness Example - DIB sections - change refused"));
  }

  // The label names the text box as a relation, labelled-by and label-for;
  // the buttons and the check box control nothing that assistive tools see.
  void Relations() {
    Recorded w;
    const auto related = [](QWidget& widget, QAccessible::Relation relation) {
      QStringList names;
      for (const auto& [other, kind] :
           QAccessible::queryAccessibleInterface(&widget)->relations(relation)) {
        names << other->object()->objectName();
      }
      return names;
    };
    QCOMPARE(related(w.TxtBrightness(), QAccessible::Label), QStringList{"Label1"});
    QCOMPARE(related(w.form.Control("Label1"), QAccessible::Labelled),
             QStringList{"TxtBrightness"});
    for (const char* name : {"CmdBrightness", "CmdBrightnessBB", "ChkAutoRedraw", "Picture1"}) {
      QCOMPARE(related(w.form.Control(name), QAccessible::Controlled), QStringList{});
    }
  }

  // A screen reader goes through the window's children in the order a
  // sighted user reads them: the stored tab order.
  void AccessibleChildrenInTabOrder() {
    Recorded w;
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&w.form);
    const QStringList expected = {"Picture1", "CmdBrightness", "TxtBrightness",
                                  "Label1",   "ChkAutoRedraw", "CmdBrightnessBB"};
    QStringList children;
    for (int i = 0; i < window->childCount(); ++i) {
      QAccessibleInterface* child = window->child(i);
      QCOMPARE(window->indexOfChild(child), i);
      QCOMPARE(child->parent()->object(), &w.form);
      children << child->object()->objectName();
    }
    QCOMPARE(children, expected);
    QVERIFY(window->child(-1) == nullptr && window->child(window->childCount()) == nullptr);
  }

  // The picture's image description says what the last change that ran to
  // its end did; a change that fails leaves it. Its accessible description
  // says what the picture is and stays.
  void PictureDescriptionTellsTheLastChange_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("said");
    QTest::newRow("DIB sections") << "CmdBrightness"
                                  << "150"
                                  << "150 % using DIB Sections.";
    QTest::newRow("BitmapBits") << "CmdBrightnessBB"
                                << "37.5"
                                << "37.5 % using BitmapBits.";
    QTest::newRow("empty text") << "CmdBrightness"
                                << ""
                                << "0 % using DIB Sections.";
  }
  void PictureDescriptionTellsTheLastChange() {
    QFETCH(QString, button);
    QFETCH(QString, text);
    QFETCH(QString, said);
    Recorded w;
    QAccessibleImageInterface* image =
        QAccessible::queryAccessibleInterface(&w.Picture1())->imageInterface();
    const QString what = AccessibleDescription(w.Picture1());
    const QString start = image->imageDescription();
    QVERIFY2(start.startsWith("The starting picture: "), qPrintable(start));
    w.TxtBrightness().setText(text);
    w.Click(button);
    const QString changed = image->imageDescription();
    QVERIFY2(changed.startsWith("A test card") &&
                 changed.endsWith(", after a brightness change of " + said),
             qPrintable(changed));
    QCOMPARE(AccessibleDescription(w.Picture1()), what);
    w.TxtBrightness().setText(QString::fromStdString(Digits('1', 39)));
    w.Click(button);
    QCOMPARE(w.messages.size(), size_t{1});
    QCOMPARE(image->imageDescription(), changed);
    QCOMPARE(AccessibleDescription(w.Picture1()), what);
  }

  // Each method's button says how its method works; after a change of either
  // method, its tooltip (rich text, so that it wraps) adds the last change
  // of this method and of the other, side by side, from the costs the
  // changes returned. A change that fails, and the check box, leave them.
  // The accessible description stays how the method works.
  void TooltipsShowBothMethodsCosts_data() {
    QTest::addColumn<int>("first");
    QTest::addColumn<bool>("auto_redraw");
    QTest::addColumn<qint64>("drawings");
    for (const int first : {0, 1}) {
      const char* name = window::FrmBrightnessMethods()[static_cast<size_t>(first)].button.data();
      QTest::addRow("%s first, auto-redraw on", name) << first << true << qint64{17};
      QTest::addRow("%s first, auto-redraw off", name) << first << false << qint64{1};
    }
  }
  void TooltipsShowBothMethodsCosts() {
    QFETCH(int, first);
    QFETCH(bool, auto_redraw);
    QFETCH(qint64, drawings);
    Recorded w;
    if (!auto_redraw) w.ClickCheckBox();
    const std::span<const window::MethodHelp, 2> methods = window::FrmBrightnessMethods();
    const size_t one = static_cast<size_t>(first);
    const size_t two = 1 - one;
    for (const window::MethodHelp& method : methods) {
      QWidget& button = w.form.Control(method.button);
      QVERIFY(Qt::mightBeRichText(button.toolTip()));
      // The first line names the key that shows the tooltip from the keyboard.
      QCOMPARE(PlainText(button.toolTip()).trimmed(),
               QLatin1String(kKeyboardRoute) + FromView(method.how_it_works));
      QCOMPARE(AccessibleDescription(button), FromView(method.how_it_works));
    }

    // Each button's texts are those of the costs kept, with this button's
    // own first.
    const auto check_texts = [&] {
      for (const size_t own : {one, two}) {
        const size_t other = 1 - own;
        QWidget& button = w.form.Control(methods[own].button);
        const window::MethodFigures own_figures{methods[own].name, w.form.LastCosts()[own]};
        const window::MethodFigures other_figures{methods[other].name, w.form.LastCosts()[other]};
        QCOMPARE(button.toolTip(),
                 window::CostToolTip(QKeySequence(Qt::SHIFT | Qt::Key_F1),
                                     methods[own].how_it_works, own_figures, other_figures));
        QCOMPARE(AccessibleDescription(button), FromView(methods[own].how_it_works));
      }
    };
    w.Click(FromView(methods[one].button));
    QVERIFY(w.form.LastCosts()[one].has_value());
    QVERIFY(!w.form.LastCosts()[two].has_value());
    QCOMPARE(w.form.LastCosts()[one]->drawings, drawings);
    check_texts();
    for (const size_t own : {one, two}) {
      const QString shown = PlainText(w.form.Control(methods[own].button).toolTip()).trimmed();
      QVERIFY2(
          shown.startsWith(QLatin1String(kKeyboardRoute) + FromView(methods[own].how_it_works)),
          qPrintable(shown));
      QVERIFY2(shown.contains(window::Milliseconds(w.form.LastCosts()[one]->Own())),
               qPrintable(shown));
      QVERIFY2(shown.contains("not yet"), qPrintable(shown));
    }

    w.Click(FromView(methods[two].button));
    QVERIFY(w.form.LastCosts()[two].has_value());
    QCOMPARE(w.form.LastCosts()[two]->drawings, drawings);
    check_texts();
    for (const size_t own : {one, two}) {
      const QString shown = PlainText(w.form.Control(methods[own].button).toolTip());
      QVERIFY2(!shown.contains("not yet"), qPrintable(shown));
      QVERIFY2(shown.contains("Its own time was "), qPrintable(shown));
    }
    QVERIFY(w.ChkAutoRedraw().toolTip().isEmpty());

    const bitmap::ChangeCost kept = *w.form.LastCosts()[one];
    w.TxtBrightness().setText(QString::fromStdString(Digits('1', 39)));
    w.Click(FromView(methods[one].button));
    QCOMPARE(w.messages.size(), size_t{1});
    QCOMPARE(w.form.LastCosts()[one]->whole, kept.whole);
    check_texts();
  }

  // A screen reader is told each change, undo, redo and revert once, in
  // one short sentence, wherever the focus is; a refused change only by its
  // message. The controls' descriptions stay: a screen reader reads the
  // focused one's whole when it changes.
  void EachChangeIsAnnouncedOnce() {
    Recorded w;
    const std::vector<QWidget*> controls = {&w.Picture1(), &w.form.Control("CmdBrightness"),
                                            &w.form.Control("CmdBrightnessBB")};
    QStringList descriptions;
    for (QWidget* control : controls) descriptions << AccessibleDescription(*control);
    const auto cost = [&](size_t method, const char* change) {
      const bitmap::ChangeCost& last = *w.form.LastCosts()[method];
      return QStringLiteral("%1: own time %2, %3 drawing%4")
          .arg(QLatin1String(change), window::Milliseconds(last.Own()))
          .arg(last.drawings)
          .arg(last.drawings == 1 ? "" : "s");
    };
    w.form.Control("CmdBrightness").setFocus();
    Press(Qt::Key_Space);
    QCOMPARE(w.TakeAnnouncements(),
             QStringList{cost(window::kDibMethod, "Brightness 150 % by DIB Sections")});
    QCOMPARE(w.form.LastCosts()[window::kDibMethod]->drawings, 17);
    w.ClickCheckBox();
    w.TxtBrightness().setText("37.5");
    w.Click("CmdBrightnessBB");
    QCOMPARE(w.TakeAnnouncements(),
             QStringList{cost(window::kBitmapBitsMethod, "Brightness 37.5 % by BitmapBits")});
    QCOMPARE(w.form.LastCosts()[window::kBitmapBitsMethod]->drawings, 1);
    w.Picture1().setFocus();
    const std::vector<std::pair<void (*)(frmBrightness&), QString>> steps = {
        {[](frmBrightness&) { PressUndo(); }, "Undone: Brightness 37.5 % by BitmapBits"},
        {[](frmBrightness&) { PressUndo(); }, "Undone: Brightness 150 % by DIB Sections"},
        {[](frmBrightness&) { PressRedo(); }, "Redone: Brightness 150 % by DIB Sections"},
        {[](frmBrightness& form) { form.Revert(); }, "Reverted to the starting picture"},
        {[](frmBrightness&) { PressUndo(); }, "Undone: Revert to the starting picture"},
        {[](frmBrightness&) { PressRedo(); }, "Redone: Revert to the starting picture"},
    };
    for (const auto& [step, said] : steps) {
      step(w.form);
      QCOMPARE(w.TakeAnnouncements(), QStringList{said});
    }
    // Nothing to do is nothing said.
    PressRedo();
    w.form.Revert();
    QCOMPARE(w.TakeAnnouncements(), QStringList{});
    w.TxtBrightness().setText(QString::fromStdString(Digits('1', 39)));
    w.Click("CmdBrightness");
    QCOMPARE(w.messages.size(), size_t{1});
    QCOMPARE(w.TakeAnnouncements(), QStringList{});
    for (size_t i = 0; i < controls.size(); ++i) {
      QCOMPARE(AccessibleDescription(*controls[i]), descriptions[static_cast<qsizetype>(i)]);
    }
  }

  // Shift+F1 on the focused control shows its tooltip, laid out as the
  // tooltip is, until Escape; the picture's says what it shows now; a
  // control without a tooltip shows nothing.
  void ShiftF1ShowsTheFocusedControlsTooltip() {
    Recorded w;
    w.Click("CmdBrightnessBB");
    w.Click("CmdBrightness");
    const auto shown = [&]() -> forms::HelpPopup* {
      auto* help = w.form.findChild<forms::HelpPopup*>();
      return help != nullptr && help->isVisible() ? help : nullptr;
    };
    for (const char* name : {"CmdBrightness", "CmdBrightnessBB", "Picture1"}) {
      QWidget& control = w.form.Control(name);
      control.setFocus();
      Press(Qt::Key_F1, Qt::ShiftModifier);
      forms::HelpPopup* help = shown();
      QVERIFY2(help != nullptr, name);
      QCOMPARE(help->text(), control.toolTip());
      QCOMPARE(help->font(), QToolTip::font());
      // Still there once the keys are let go, which closes a tooltip.
      QTest::keyRelease(&control, Qt::Key_F1, Qt::ShiftModifier);
      QVERIFY(shown() != nullptr);
      const QSize size = help->size();
      Press(Qt::Key_Escape);
      QVERIFY2(shown() == nullptr, name);
      QCOMPARE(size, ShownToolTipSize(control));
      QToolTip::hideText();
    }
    QCOMPARE(PlainText(w.Picture1().toolTip()), w.Picture1().ImageDescription());
    QVERIFY(w.Picture1().ImageDescription().endsWith(
        ", after a brightness change of 150 % using DIB Sections."));
    w.TxtBrightness().setFocus();
    Press(Qt::Key_F1, Qt::ShiftModifier);
    QVERIFY(shown() == nullptr);
  }

  // The tooltip Qt shows for a button is wrapped to the width of at most 80
  // characters of its font, where its explanation alone would take one line
  // far wider, before any change and after both.
  void TooltipsWrapToAReadableWidth() {
    Recorded w;
    const QFontMetrics metrics(QToolTip::font());
    // 80 characters and the label's margins.
    const int readable = 80 * metrics.horizontalAdvance('x') + 4 * metrics.height();
    for (const bool changed : {false, true}) {
      for (const window::MethodHelp& method : window::FrmBrightnessMethods()) {
        if (changed) w.Click(FromView(method.button));
      }
      for (const window::MethodHelp& method : window::FrmBrightnessMethods()) {
        QWidget& button = w.form.Control(method.button);
        QVERIFY(metrics.horizontalAdvance(FromView(method.how_it_works)) > readable);
        const QSize shown = ShownToolTipSize(button);
        const QString at = QStringLiteral("%1 %2 x %3")
                               .arg(button.objectName())
                               .arg(shown.width())
                               .arg(shown.height());
        QVERIFY2(shown.width() > 0 && shown.width() <= readable, qPrintable(at));
        // The explanation takes two lines or more; the figures, six more.
        QVERIFY2(shown.height() >= (changed ? 8 : 2) * metrics.lineSpacing(), qPrintable(at));
      }
    }
  }

  // With the drawings held on the screen, as --slow-motion holds them, each
  // change still draws as often, and the cost it shows leaves the pauses out.
  void HeldDrawingsAreNotInTheCostShown() {
    Recorded w;
    constexpr std::chrono::milliseconds kEach{2};
    w.form.HoldDrawings(kEach);
    const std::span<const window::MethodHelp, 2> methods = window::FrmBrightnessMethods();
    for (size_t own = 0; own < methods.size(); ++own) {
      const bitmap::DrawingTally before = w.Picture1().Drawings();
      const auto start = std::chrono::steady_clock::now();
      w.Click(FromView(methods[own].button));
      const std::chrono::nanoseconds elapsed = std::chrono::steady_clock::now() - start;
      const bitmap::DrawingTally after = w.Picture1().Drawings();
      const std::chrono::nanoseconds held = after.held - before.held;
      QVERIFY(w.form.LastCosts()[own].has_value());
      const bitmap::ChangeCost& cost = *w.form.LastCosts()[own];
      QCOMPARE(cost.drawings, int64_t{17});
      QCOMPARE(after.count - before.count, int64_t{17});
      QVERIFY(held >= 17 * kEach);
      // Were the pauses in the whole, the whole and the pauses would take
      // longer than the click did.
      QVERIFY(cost.whole + held <= elapsed);
      QVERIFY(cost.drawing + held <= elapsed);
      QVERIFY(PlainText(w.form.Control(methods[own].button).toolTip())
                  .contains(window::Milliseconds(cost.Own())));
    }
    w.form.HoldDrawings(std::chrono::milliseconds{0});
    const bitmap::DrawingTally before = w.Picture1().Drawings();
    w.Click(FromView(methods[0].button));
    QCOMPARE(w.Picture1().Drawings().held, before.held);
    QVERIFY(w.messages.empty());
  }

  // A failure in the conversion keeps the previous factor; one in the table
  // keeps the new factor; neither touches the picture, and each is reported
  // once, quoting the text as typed, in words that fit its sign.
  void Overflow_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("text");
    QTest::addColumn<float>("factor_after");
    QTest::addColumn<QString>("message");
    const QString range = " Type a percentage from -842,150,400 % to 842,150,400 %.";
    const QString too_large = "\" is too large." + range;
    const QString too_far_below = "\" is too far below zero." + range;
    const QString long_number = QString::fromStdString(Digits('1', 23)) + QChar(0x2026);
    for (const char* button : {"CmdBrightness", "CmdBrightnessBB"}) {
      QTest::addRow("%s, conversion, positive", button)
          << button << QString::fromStdString(Digits('1', 39)) << 0.5f
          << "The brightness \"" + long_number + too_large;
      QTest::addRow("%s, conversion, negative", button)
          << button << "  -" + QString::fromStdString(Digits('1', 39)) << 0.5f
          << "The brightness \"-" + QString::fromStdString(Digits('1', 22)) + QChar(0x2026) +
                 too_far_below;
      QTest::addRow("%s, table, positive", button)
          << button << QString::fromStdString(Digits('1', 10)) << 1e8f
          << "The brightness \"10000000000" + too_large;
      QTest::addRow("%s, table, negative", button)
          << button << "-99999999999 %" << -1e9f
          << "The brightness \"-99999999999 %" + too_far_below;
    }
  }
  void Overflow() {
    QFETCH(QString, button);
    QFETCH(QString, text);
    QFETCH(float, factor_after);
    QFETCH(QString, message);
    Recorded w;
    w.TxtBrightness().setText("50");
    w.Click(button);
    QCOMPARE(w.form.GetBrightnessFactor(), 0.5f);
    const QImage before = ShownOnScreen(w.form);
    w.TxtBrightness().setText(text);
    w.Click(button);
    QCOMPARE(w.form.GetBrightnessFactor(), factor_after);
    QVERIFY(!before.isNull());
    QCOMPARE(ShownOnScreen(w.form), before);
    QCOMPARE(w.messages.size(), size_t{1});
    QCOMPARE(w.messages.front(), message);
    // The window goes on: the next click works.
    w.TxtBrightness().setText("100");
    w.Click(button);
    QCOMPARE(w.messages.size(), size_t{1});
    QCOMPARE(w.form.GetBrightnessFactor(), 1.0f);
  }

  // Ctrl+Z takes the changes back one by one to the starting picture, and
  // Ctrl+Shift+Z makes them again, wherever the focus is but the text box,
  // with auto-redraw on or off: each time the box holds and shows byte for
  // byte what it did, drawn once. A black picture from a mistyped
  // percentage is one of the steps.
  void UndoAndRedoStepByStep_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("auto_redraw");
    QTest::addColumn<QString>("focus");
    for (const char* button : {"CmdBrightness", "CmdBrightnessBB"}) {
      for (const bool auto_redraw : {true, false}) {
        for (const char* focus : {"Picture1", button, "ChkAutoRedraw"}) {
          QTest::addRow("%s, auto-redraw %s, focus on %s", button, auto_redraw ? "on" : "off",
                        focus)
              << button << auto_redraw << focus;
        }
      }
    }
  }
  void UndoAndRedoStepByStep() {
    QFETCH(QString, button);
    QFETCH(bool, auto_redraw);
    QFETCH(QString, focus);
    Recorded w;
    if (!auto_redraw) w.ClickCheckBox();
    std::vector<Held> held = {Capture(w)};
    for (const char* text : {"150", "50", "abc"}) {
      w.TxtBrightness().setText(text);
      w.Click(button);
      held.push_back(Capture(w));
      QVERIFY(held.back() != held[held.size() - 2]);
    }
    QImage black(w.Picture1().ShownImage().size(), QImage::Format_RGB32);
    black.fill(Qt::black);
    QCOMPARE(held.back().on_screen, black);
    w.form.Control(focus.toStdString()).setFocus();
    const auto step = [&w](void (*key)(), const Held& expected) {
      const int64_t drawings = w.Picture1().DrawingCount();
      key();
      QCOMPARE(w.Picture1().DrawingCount(), drawings + 1);
      QVERIFY(Capture(w) == expected);
      QCOMPARE(w.Picture1().AutoRedraw(), forms::Value(w.ChkAutoRedraw()) == 1 ? -1 : 0);
    };
    for (size_t i = held.size() - 1; i > 0; --i) step(PressUndo, held[i - 1]);
    for (size_t i = 1; i < held.size(); ++i) step(PressRedo, held[i]);
    // Nothing more to redo: the key draws nothing.
    QVERIFY(DrawsNothing(w, PressRedo));
    QVERIFY(w.messages.empty());
  }

  // A change after an undo leads elsewhere: redo has nothing left, and undo
  // goes back through the new change.
  void ANewChangeEndsTheRedo() {
    Recorded w;
    const Held start = Capture(w);
    w.Click("CmdBrightness");
    w.Picture1().setFocus();
    PressUndo();
    w.TxtBrightness().setText("50");
    w.Click("CmdBrightnessBB");
    const Held changed = Capture(w);
    w.Picture1().setFocus();
    PressRedo();
    QVERIFY(Capture(w) == changed);
    PressUndo();
    QVERIFY(Capture(w) == start);
    QVERIFY(DrawsNothing(w, PressUndo));
  }

  // In the text box Ctrl+Z takes back the typing, as in every text field,
  // and leaves the picture; away from it, the same key takes back the
  // picture's change.
  void TheTextBoxKeepsItsOwnUndo() {
    Recorded w;
    const Held start = Capture(w);
    w.Click("CmdBrightness");
    const Held changed = Capture(w);
    w.TxtBrightness().setFocus();
    w.TxtBrightness().selectAll();
    QTest::keyClicks(&w.TxtBrightness(), "75");
    QCOMPARE(w.TxtBrightness().text(), QStringLiteral("75"));
    const int64_t drawings = w.Picture1().DrawingCount();
    PressUndo();
    QCOMPARE(w.TxtBrightness().text(), QStringLiteral("150"));
    QCOMPARE(w.Picture1().DrawingCount(), drawings);
    QVERIFY(Capture(w) == changed);
    Press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), &w.ChkAutoRedraw());
    PressUndo();
    QVERIFY(Capture(w) == start);
    QCOMPARE(w.TxtBrightness().text(), QStringLiteral("150"));
  }

  // A change that is refused with a message leaves no step to take back.
  void AFailedChangeLeavesNoStep() {
    Recorded w;
    const Held start = Capture(w);
    w.TxtBrightness().setText("50");
    w.Click("CmdBrightness");
    const Held changed = Capture(w);
    w.TxtBrightness().setText(QString::fromStdString(Digits('1', 39)));
    w.Click("CmdBrightnessBB");
    QCOMPARE(w.messages.size(), size_t{1});
    QVERIFY(Capture(w) == changed);
    w.Picture1().setFocus();
    PressUndo();
    QVERIFY(Capture(w) == start);
    QVERIFY(DrawsNothing(w, PressUndo));
  }

  // The picture's context menu, opened from the keyboard by the Menu key or
  // Shift+F10, offers Undo, Redo and Revert, each enabled when there is
  // something to do. Revert brings back the starting picture in one step,
  // drawn once, and Ctrl+Z takes the revert back.
  void TheContextMenuRevertsToTheStart_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Menu key") << int{Qt::Key_Menu} << int{Qt::NoModifier};
    QTest::newRow("Shift+F10") << int{Qt::Key_F10} << int{Qt::ShiftModifier};
  }
  void TheContextMenuRevertsToTheStart() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    Recorded w;
    w.ClickCheckBox();
    const Held start = Capture(w);
    for (const char* button : {"CmdBrightness", "CmdBrightnessBB", "CmdBrightnessBB"}) {
      w.Click(button);
    }
    w.Picture1().setFocus();
    PressUndo();
    const Held undone_once = Capture(w);
    // What the menu offers, each with "(off)" when disabled, and what choosing
    // Revert by its access key drew.
    QStringList offered;
    int64_t drawn = -1;
    const auto choose = [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) return;
      for (const QAction* action : menu->actions()) {
        offered << action->text() + (action->isEnabled() ? "" : " (off)");
      }
      const int64_t drawings = w.Picture1().DrawingCount();
      QTest::keyClick(menu, Qt::Key_V);
      drawn = w.Picture1().DrawingCount() - drawings;
      if (menu->isVisible()) QTest::keyClick(menu, Qt::Key_Escape);  // Revert was off
    };
    const auto open_menu_and_choose = [&] {
      offered.clear();
      drawn = -1;
      QTimer::singleShot(0, &w.form, choose);
      QTest::keyClick(&w.Picture1(), static_cast<Qt::Key>(key),
                      static_cast<Qt::KeyboardModifiers>(modifiers));
      // The offscreen platform activates no window again when a popup
      // closes; a desktop gives the window back its focus.
      w.form.activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(&w.form));
    };
    open_menu_and_choose();
    QCOMPARE(offered, (QStringList{"&Undo", "&Redo", "Re&vert to the starting picture", "&Details…",
                                   "What's &This?"}));
    QCOMPARE(drawn, int64_t{1});
    QVERIFY(Capture(w) == start);
    // At the start, Revert has nothing to do; the revert itself is a step.
    open_menu_and_choose();
    QCOMPARE(offered, (QStringList{"&Undo", "&Redo (off)", "Re&vert to the starting picture (off)",
                                   "&Details…", "What's &This?"}));
    QCOMPARE(drawn, int64_t{0});
    PressUndo();
    QVERIFY(Capture(w) == undone_once);
  }

  // Undo, Redo and Revert are the picture's accessible actions while they
  // have something to do, with their keys, and Details always; carried out
  // by an assistive tool they work as from the keyboard, and the picture's
  // image description follows what it shows.
  void TheCommandsAreAccessibleActions() {
    Recorded w;
    QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(&w.Picture1());
    QAccessibleActionInterface* actions = picture->actionInterface();
    QAccessibleImageInterface* image = picture->imageInterface();
    QVERIFY(actions != nullptr);
    const QString focus = QAccessibleActionInterface::setFocusAction();
    const QString undo = "Undo", redo = "Redo", revert = "Revert to the starting picture";
    const QString details = "Details…";
    const QString help = "What's This?";
    QCOMPARE(actions->actionNames(), (QStringList{focus, details, help}));
    QCOMPARE(actions->keyBindingsForAction(help), QStringList{"Shift+F1"});
    QCOMPARE(actions->keyBindingsForAction(details), QStringList{"Ctrl+D"});
    const Held start = Capture(w);
    const QString start_description = image->imageDescription();
    w.TxtBrightness().setText("50");
    w.Click("CmdBrightnessBB");
    const Held changed = Capture(w);
    const QString changed_description = image->imageDescription();
    QVERIFY(changed_description != start_description);
    QCOMPARE(actions->actionNames(), (QStringList{focus, undo, revert, details, help}));
    QCOMPARE(actions->keyBindingsForAction(undo), QStringList{"Ctrl+Z"});
    QCOMPARE(actions->keyBindingsForAction(revert), QStringList{});
    const int64_t drawings = w.Picture1().DrawingCount();
    actions->doAction(undo);
    QCOMPARE(w.Picture1().DrawingCount(), drawings + 1);
    QVERIFY(Capture(w) == start);
    QCOMPARE(image->imageDescription(), start_description);
    QCOMPARE(actions->actionNames(), (QStringList{focus, redo, details, help}));
    QCOMPARE(actions->keyBindingsForAction(redo), QStringList{"Ctrl+Shift+Z"});
    actions->doAction(redo);
    QVERIFY(Capture(w) == changed);
    QCOMPARE(image->imageDescription(), changed_description);
    actions->doAction(revert);
    QVERIFY(Capture(w) == start);
    QCOMPARE(image->imageDescription(), start_description);
    QCOMPARE(actions->actionNames(), (QStringList{focus, undo, details, help}));
    actions->doAction(redo);  // not offered: nothing happens
    QVERIFY(Capture(w) == start);
  }

  // While the picture's context menu is open, a screen reader finds it as
  // the picture's last child, with the commands as its items; an item
  // pressed by the reader runs its command and closes the menu, as a click
  // does.
  void TheOpenContextMenuIsThePicturesChild() {
    Recorded w;
    QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(&w.Picture1());
    const int own_children = picture->childCount();
    const QString start_description = picture->text(QAccessible::Description);
    const Held start = Capture(w);
    w.Click("CmdBrightnessBB");
    bool listed = false;
    QStringList offered;
    bool closed = false;
    const auto press_undo = [&] {
      QWidget* popup = QApplication::activePopupWidget();
      if (popup == nullptr) return;
      QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(popup);
      listed = picture->childCount() == own_children + 1 && picture->child(own_children) == menu &&
               picture->indexOfChild(menu) == own_children;
      for (int i = 0; i < menu->childCount(); ++i) {
        const QAccessibleInterface* item = menu->child(i);
        offered << QString::number(item->role()) + " " + item->text(QAccessible::Name) +
                       (item->state().disabled ? " (off)" : "");
      }
      menu->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
      closed = !popup->isVisible();
      popup->close();  // whatever the press did, so that the test goes on
    };
    QTimer::singleShot(0, &w.form, press_undo);
    w.Picture1().setFocus();
    QTest::keyClick(&w.Picture1(), Qt::Key_F10, Qt::ShiftModifier);
    QVERIFY(listed);
    QVERIFY(closed);
    const QString item = QString::number(QAccessible::MenuItem) + " ";
    QCOMPARE(offered, (QStringList{item + "Undo", item + "Redo (off)",
                                   item + "Revert to the starting picture", item + "Details…",
                                   item + "What's This?"}));
    QCOMPARE(picture->childCount(), own_children);
    QVERIFY(Capture(w) == start);
    QCOMPARE(picture->text(QAccessible::Description), start_description);
  }

  // One memory budget: after 500 changes of either button, with auto-redraw
  // off for a third of them (whose steps keep what was drawn on the screen
  // too), the history, the device layer's spare buffers and PixelData's
  // storage are within it together, and the process's peak resident size has
  // grown by no more than it. (The peak is read from Linux, reset first.)
  void MemoryStaysWithinOneBudget_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("DIB Sections") << "CmdBrightness";
    QTest::newRow("BitmapBits") << "CmdBrightnessBB";
  }
  void MemoryStaysWithinOneBudget() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer keeps freed memory in its quarantine, which is resident");
#endif
    QFETCH(QString, button);
    Recorded w;
    const auto counted = [&w] {
      return w.form.History().Bytes() + static_cast<int64_t>(gdi::SpareBufferBytes()) +
             static_cast<int64_t>(w.form.GetPixelData().KeptBytes());
    };
    QVERIFY(ResetPeakResidentSize());
    const int64_t start = ResidentSize("VmRSS:");
    for (int i = 0; i < 500; ++i) {
      w.TxtBrightness().setText(i % 2 == 0 ? "150" : "70");
      if (i % 3 == 0) w.ClickCheckBox();
      w.Click(button);
      QVERIFY2(counted() <= window::kMemoryBudgetBytes, qPrintable(QString::number(i)));
    }
    const int64_t peak = ResidentSize("VmHWM:");
    qInfo("resident at start %lld kB, peak after 500 changes %lld kB, budget %lld kB",
          static_cast<long long>(start >> 10), static_cast<long long>(peak >> 10),
          static_cast<long long>(window::kMemoryBudgetBytes >> 10));
    QVERIFY2(peak <= start + window::kMemoryBudgetBytes,
             qPrintable(QStringLiteral("%1 kB over the start").arg((peak - start) >> 10)));
    QVERIFY(w.messages.empty());
  }

  // The history keeps at most what its budget allows: past it, the oldest
  // steps go first, and undo stops at the oldest state kept.
  void TheHistoryIsBounded() {
    Recorded w;
    w.ClickCheckBox();
    // A step keeps at least one picture's bytes: this many changes pass
    // the budget.
    const int64_t picture_bytes = w.Picture1().ShownImage().sizeInBytes();
    const int changes = static_cast<int>(window::kUndoHistoryBytes / picture_bytes) + 2;
    std::vector<Held> held = {Capture(w)};
    for (int i = 0; i < changes; ++i) {
      w.TxtBrightness().setText(i % 2 == 0 ? "150" : "70");
      w.Click(i % 3 == 0 ? "CmdBrightness" : "CmdBrightnessBB");
      held.push_back(Capture(w));
      QVERIFY(w.form.History().Bytes() <= window::kUndoHistoryBytes);
    }
    const size_t kept = w.form.History().UndoSteps();
    QVERIFY(kept > 10 && kept < static_cast<size_t>(changes));
    w.Picture1().setFocus();
    for (size_t i = 1; i <= kept; ++i) PressUndo();
    QVERIFY(Capture(w) == held[held.size() - 1 - kept]);
    QVERIFY(DrawsNothing(w, PressUndo));
    QVERIFY(w.messages.empty());
  }

  // The command line, answered with no display: --help and --version, and
  // anything else refused with the usage and status 2; Qt's own options go
  // on to Qt, which here finds no such platform (the one the environment
  // names would start). --slow-motion, alone or with a value after '=', is
  // taken before the help or version is answered, and a value that does not
  // fit is refused with what it must be.
  void CommandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    const QString usage =
        "Usage: " BRIGHTNESS_EXAMPLE_PATH " [options]\n" BRIGHTNESS_DESCRIPTION "\n\nOptions:\n";
    const QString version = "brightness-example " BRIGHTNESS_VERSION "\n";
    QTest::newRow("--help") << QStringList{"--help"} << 0 << usage << "";
    QTest::newRow("-h") << QStringList{"-h"} << 0 << usage << "";
    QTest::newRow("--version") << QStringList{"--version"} << 0 << version << "";
    QTest::newRow("unknown option")
        << QStringList{"--frobnicate"} << 2 << ""
        << "brightness-example: Unknown option 'frobnicate'.\n\n" + usage;
    QTest::newRow("unknown with --help") << QStringList{"--help", "-x"} << 2 << ""
                                         << "brightness-example: Unknown option 'x'.\n\n" + usage;
    QTest::newRow("an argument") << QStringList{"picture.jpg"} << 2 << ""
                                 << "brightness-example: Unexpected argument 'picture.jpg'";
    QTest::newRow("Qt's option") << QStringList{"-platform", "nosuchplatform"} << 1 << ""
                                 << "Qt's platform plugin \"nosuchplatform\" is not installed";
    for (const char* given : {"--slow-motion", "-slow-motion", "--slow-motion=0",
                              "--slow-motion=40", "--slow-motion=10000", "--slow-motion=00040"}) {
      QTest::addRow("%s --version", given) << QStringList{given, "--version"} << 0 << version << "";
    }
    QTest::newRow("--slow-motion, then Qt's option")
        << QStringList{"--slow-motion=5", "-platform", "nosuchplatform"} << 1 << ""
        << "Qt's platform plugin \"nosuchplatform\" is not installed";
    const QString must_be =
        "brightness-example: The value of --slow-motion is a whole number of milliseconds from 0 "
        "to 10000, not '%1'.\n\n" +
        usage;
    for (const char* value :
         {"", "abc", "-5", "+5", "10001", "99999999999999999999", "40ms", " 40", "4.5", "٤٠"}) {
      QTest::addRow("--slow-motion=%s", value)
          << QStringList{QStringLiteral("--slow-motion=") + value, "--version"} << 2 << ""
          << must_be.arg(QString::fromUtf8(value));
    }
    QTest::newRow("--slow-motion 40")
        << QStringList{"--slow-motion", "40"} << 2 << ""
        << "brightness-example: --slow-motion takes its value after '=', as in "
           "--slow-motion=40.\n\n" +
               usage;
    QTest::newRow("--slow-motion abc") << QStringList{"--slow-motion", "abc"} << 2 << ""
                                       << "brightness-example: Unexpected argument 'abc'";
    // --details and --trace are taken too; a trace file that cannot be
    // written is refused before any window, and so is an empty name.
    QTest::newRow("--details --version")
        << QStringList{"--details", "--version"} << 0 << version << "";
    QTest::newRow("--trace=FILE --version")
        << QStringList{"--trace=/nonexistent-folder/trace.json", "--version"} << 0 << version << "";
    QTest::newRow("--trace to a missing folder")
        << QStringList{"--trace=/nonexistent-folder/trace.json"} << 2 << ""
        << "brightness-example: The trace cannot be written to /nonexistent-folder/trace.json: ";
    QTest::newRow("--trace to a folder")
        << QStringList{"--trace=/"} << 2 << ""
        << "brightness-example: The trace cannot be written to /: ";
    QTest::newRow("--trace=") << QStringList{"--trace="} << 2 << ""
                              << "brightness-example: --trace needs a file name.\n\n" + usage;
  }

  // --help lists --slow-motion with its optional value and its default.
  void HelpListsSlowMotion() {
    const xvfb::ToolResult program = RunProgram({"--help"}, {}, {});
    QVERIFY2(program.Succeeded(), qPrintable(Text(program.err)));
    const QString said = Text(program.out);
    const QRegularExpression listed(
        "\n  --slow-motion\\[=MS\\] +Keeps each drawing of a change on the screen for MS\n? *"
        "milliseconds \\(40 when");
    QVERIFY2(listed.match(said).hasMatch(), qPrintable(said));
  }

  void CommandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    // Qt 6.8 warns on stderr when it starts in a locale that is not UTF-8, as
    // a container or `env -i` gives; C.UTF-8 is on every Debian system.
    QStringList environment{"LC_ALL=C.UTF-8"};
    if (arguments.contains("-platform")) environment << "QT_QPA_PLATFORM=offscreen";
    const xvfb::ToolResult program =
        RunProgram(arguments, environment, {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"});
    QVERIFY(!program.timed_out);
    QVERIFY2(program.status.exited, qPrintable(QString::fromStdString(program.status.Describe())));
    const QString said_out = Text(program.out);
    const QString said_err = Text(program.err);
    QCOMPARE(program.status.code, status);
    QVERIFY2(out.isEmpty() ? said_out.isEmpty() : said_out.startsWith(out), qPrintable(said_out));
    QVERIFY2(
        err.isEmpty() ? said_err.isEmpty() : said_err.startsWith(err) || said_err.contains(err),
        qPrintable(said_err));
    if (status == 2) QVERIFY(!said_err.contains("nowhere to show the window"));
  }

  // Each start-up that finds nowhere to show the window says what failed and
  // ends with status 1, instead of Qt's abort, and never suggests
  // reinstalling. The displays named cannot be reached: no X server listens
  // on a socket path that does not exist, and the Wayland socket is looked
  // for in an empty folder.
  void NoDisplayIsRefusedPlainly_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("said");
    const QString x91 = "unix:/nonexistent/x11-socket:91";
    const QString x97 = "unix:/nonexistent/x11-socket:97";
    QTest::newRow("none set") << QStringList() << QStringList() << "no display";
    QTest::newRow("X display unreachable")
        << QStringList() << QStringList{"DISPLAY=" + x97}
        << "the X display \"" + x97 + "\" could not be opened, so there is nowhere to show";
    QTest::newRow("-display unreachable, another in DISPLAY")
        << QStringList{"-display", x97} << QStringList{"DISPLAY=" + x91}
        << "the X display \"" + x97 + "\" could not be opened";
    QTest::newRow("QT_QPA_PLATFORM names no plugin")
        << QStringList() << QStringList{"QT_QPA_PLATFORM=nonexistent"}
        << "Qt's platform plugin \"nonexistent\" is not installed, so there is nowhere to show "
           "the window. The installed ones are: ";
    QTest::newRow("-platform names no plugin")
        << QStringList{"-platform", "nosuch"} << QStringList{"DISPLAY=" + x91}
        << "Qt's platform plugin \"nosuch\" is not installed";
    QTest::newRow("Wayland socket missing")
        << QStringList()
        << QStringList{"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=no-socket",
                       "XDG_RUNTIME_DIR=" + runtime_dir_.path()}
        << "the Wayland display \"no-socket\" could not be reached (no socket at " +
               runtime_dir_.path() + "/no-socket)";
    // A platform plugin that starts but finds no screen.
    QTest::newRow("frame buffer platform without a frame buffer")
        << QStringList() << QStringList{"QT_QPA_PLATFORM=linuxfb:fb=/nonexistent/fb0"}
        << "there is no screen to show the window on";
  }

  void NoDisplayIsRefusedPlainly() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(QString, said);
    // Qt 6.8 warns on stderr when it starts in a locale that is not UTF-8, as
    // a container or `env -i` gives; C.UTF-8 is on every Debian system.
    const xvfb::ToolResult program =
        RunProgram(arguments, QStringList{"LC_ALL=C.UTF-8"} + environment,
                   {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"});
    QVERIFY(!program.timed_out);
    QVERIFY2(program.status.exited, qPrintable(QString::fromStdString(program.status.Describe())));
    QCOMPARE(program.status.code, 1);
    const QString error = Text(program.err);
    QVERIFY2(error.contains(said), qPrintable(error));
    QVERIFY2(!error.contains("Reinstalling"), qPrintable(error));
  }

 private:
  // The built program run to its end with `arguments`, through env(1): the
  // variables `unset` removed from this process's environment, then each
  // NAME=VALUE of `set` added. It is started with posix_spawn rather than
  // QProcess, which starts a child with clone(CLONE_PIDFD): qemu's user-mode
  // emulator before 8.0 refuses that flag, so that an ARM64 build of this
  // test run under it could start no program at all.
  static xvfb::ToolResult RunProgram(const QStringList& arguments, const QStringList& set,
                                     std::initializer_list<const char*> unset) {
    std::vector<std::string> argv{"env"};
    for (const char* name : unset) argv.insert(argv.end(), {"-u", name});
    for (const QString& variable : set) argv.push_back(variable.toStdString());
    argv.emplace_back(BRIGHTNESS_EXAMPLE_PATH);
    for (const QString& argument : arguments) argv.push_back(argument.toStdString());
    return xvfb::RunTool(argv, {}, std::chrono::milliseconds(30000));
  }
  static QString Text(const std::string& bytes) {
    return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
  }

  // An empty folder, where a Wayland socket is looked for in vain.
  QTemporaryDir runtime_dir_;
};

QTEST_MAIN(FrmBrightnessTest)
#include "frm_brightness_test.moc"
