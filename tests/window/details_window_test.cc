// The Details window as it draws what the main window holds: the level
// table's curve for a table of texts, typed in the text box; the picture's
// level counts now and before the last change, through changes and undo;
// each method's timeline of the change's own steps, its bars in order and
// named by the pointer and the keyboard; and the context menu's command and
// shortcut that open it.
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QtTest>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bitmap/change_cost.h"
#include "brightness/level_table.h"
#include "platform/forms/picture_box_widget.h"
#include "tests/window/recorded_window.h"
#include "window/change_timeline.h"
#include "window/chart_style.h"
#include "window/details_window.h"
#include "window/frm_brightness.h"
#include "window/frm_brightness_description.h"
#include "window/level_histogram.h"

namespace window {
namespace {

using Kind = bitmap::ChangeStep::Kind;

using window_test::Recorded;

DetailsWindow& OpenDetails(Recorded& w) {
  w.form.ShowDetails();
  if (!QTest::qWaitForWindowExposed(w.form.Details())) qFatal("the Details window did not show");
  return *w.form.Details();
}

// The counts of a picture, read pixel by pixel through Qt.
LevelCounts CountedByQt(const QImage& picture) {
  LevelCounts levels;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb pixel = picture.pixel(x, y);
      ++levels.counts[0][static_cast<size_t>(qRed(pixel))];
      ++levels.counts[1][static_cast<size_t>(qGreen(pixel))];
      ++levels.counts[2][static_cast<size_t>(qBlue(pixel))];
    }
  }
  levels.pixels = int64_t{picture.width()} * picture.height();
  return levels;
}

bool SameCounts(const LevelCounts& a, const LevelCounts& b) {
  return a.counts == b.counts && a.pixels == b.pixels;
}

// Whether a pixel within a pixel of `point` is close to the curve's colour.
bool CurveDrawnAt(const QImage& image, QPointF point) {
  const int cx = qRound(point.x());
  const int cy = qRound(point.y());
  for (int y = cy - 1; y <= cy + 1; ++y) {
    for (int x = cx - 1; x <= cx + 1; ++x) {
      if (!image.rect().contains(x, y)) continue;
      const QColor seen = image.pixelColor(x, y);
      if (std::abs(seen.red() - kCurveLine.red()) + std::abs(seen.green() - kCurveLine.green()) +
              std::abs(seen.blue() - kCurveLine.blue()) <
          60) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

class DetailsWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // The curve for each text is the level table the buttons would use, drawn
  // through its 256 points, with the clipped range and the words for it; the
  // factor 0 is the flat line at 0, and a refused text shows the refusal.
  void CurveIsTheLevelTable_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("clipped_from");
    QTest::addColumn<QString>("said");
    QTest::newRow("150") << "150" << 170 << "Levels 170 to 255 are all clipped to 255: 86 of";
    QTest::newRow("100") << "100" << 256 << "No level is clipped.";
    QTest::newRow("50") << "50" << 256 << "level 255 becomes 127. No level is clipped.";
    QTest::newRow("0.5") << "0.5" << 256 << "level 255 becomes 1.";
    QTest::newRow("842150400") << "842150400" << 1 << "Levels 1 to 255 are all clipped to 255";
    QTest::newRow("empty") << "" << 256 << "The factor is 0: every level becomes 0";
    QTest::newRow("abc") << "abc" << 256 << "The factor is 0: every level becomes 0";
    QTest::newRow("842150500") << "842150500" << 256 << "No level table: ";
  }
  void CurveIsTheLevelTable() {
    QFETCH(QString, text);
    QFETCH(int, clipped_from);
    QFETCH(QString, said);
    Recorded w;
    DetailsWindow& details = OpenDetails(w);
    w.TxtBrightness().selectAll();
    // Typed, so that the curve follows the text box as the user types.
    QTest::keyClick(&w.TxtBrightness(), Qt::Key_Delete);
    QTest::keyClicks(&w.TxtBrightness(), text);
    LevelCurveView& curve = details.Curve();
    QCOMPARE(curve.Curve().clipped_from, clipped_from);
    QVERIFY2(curve.accessibleDescription().contains(said),
             qPrintable(curve.accessibleDescription()));
    const QImage drawn = curve.grab().toImage();
    const std::string typed = text.toStdString();
    std::optional<brightness::BrightnessTable> table;
    try {
      table = brightness::BuildBrightnessTable(brightness::BrightnessFactorFromText(typed));
    } catch (const brightness::BrightnessRangeError& e) {
      QVERIFY(!curve.Curve().table);
      QVERIFY(curve.accessibleDescription().endsWith(
          QString::fromStdString(brightness::BrightnessRangeMessage(typed, e.side()))));
      for (int level = 0; level < 256; ++level) {
        QVERIFY2(!CurveDrawnAt(drawn, curve.PointOf(level)), "a refused text draws no curve");
      }
      return;
    }
    QVERIFY(curve.Curve().table);
    QCOMPARE(*curve.Curve().table, *table);
    // The points lie at the table's levels, measured from level 0's point
    // (the table's first entry is always 0) on the square plot, whose
    // levels take as long up as across; the curve is drawn through each.
    const double zero = curve.PointOf(0).y();
    const double full = curve.PointOf(255).x() - curve.PointOf(0).x();
    for (int level = 0; level < 256; ++level) {
      const QPointF point = curve.PointOf(level);
      QCOMPARE(qRound((zero - point.y()) * 255 / full), (*table)[static_cast<size_t>(level)]);
      QVERIFY2(CurveDrawnAt(drawn, point), qPrintable(QStringLiteral("level %1").arg(level)));
    }
  }

  // The histogram counts exactly the pixels shown, now and before the last
  // change, after a change of each button and after an undo; with nothing
  // left to undo there is no picture before.
  void HistogramCountsThePicture() {
    Recorded w;
    DetailsWindow& details = OpenDetails(w);
    const QImage start = w.Picture1().ShownImage().copy();
    QVERIFY(SameCounts(details.Histogram().Now(), CountedByQt(start)));
    QVERIFY(!details.Histogram().Before());
    QImage before = start;
    for (const char* button : {"CmdBrightness", "CmdBrightnessBB"}) {
      w.Click(button);
      const QImage now = w.Picture1().ShownImage().copy();
      QVERIFY(now != before);
      QVERIFY(SameCounts(details.Histogram().Now(), CountedByQt(now)));
      QVERIFY(details.Histogram().Before());
      QVERIFY(SameCounts(*details.Histogram().Before(), CountedByQt(before)));
      before = now;
    }
    w.form.Undo();
    w.form.Undo();
    QVERIFY(SameCounts(details.Histogram().Now(), CountedByQt(start)));
    QVERIFY(!details.Histogram().Before());
    QVERIFY(details.Histogram().accessibleDescription().startsWith(
        "Levels of the 120,000 pixels now: red mean "));
    QVERIFY(w.messages.empty());
  }

  // Each row's bars are its change's steps: 1 reading, 18 sweep blocks, 17
  // write-backs and 17 drawings with auto-redraw on, their lengths adding up
  // to the figures the tooltips give, drawn left to right in the order they
  // ran within the row. The pointer over a bar names it, and so do the arrow
  // keys.
  void TimelineIsTheChangesSteps() {
    Recorded w;
    DetailsWindow& details = OpenDetails(w);
    ChangeTimelineView& timeline = details.Timeline();
    QVERIFY(timeline.accessibleDescription().contains("DIB Sections: no change yet."));
    w.Click("CmdBrightness");
    w.Click("CmdBrightnessBB");
    for (size_t row = 0; row < 2; ++row) {
      const bitmap::ChangeCost& cost = *w.form.LastCosts()[row];
      const std::vector<TimelineBar>& bars = timeline.Bars(row);
      std::array<int, 4> counts{};
      std::array<std::chrono::nanoseconds, 4> sums{};
      for (size_t i = 0; i < bars.size(); ++i) {
        const size_t kind = static_cast<size_t>(bars[i].kind);
        ++counts[kind];
        sums[kind] += bars[i].length;
        if (i > 0) QVERIFY(timeline.BarRect(row, i).left() >= timeline.BarRect(row, i - 1).left());
      }
      QCOMPARE(counts, (std::array<int, 4>{1, 18, 17, 17}));
      QCOMPARE(sums, (std::array<std::chrono::nanoseconds, 4>{cost.read, cost.sweep,
                                                              cost.write_back, cost.drawing}));
      QCOMPARE(bars[1].name, QStringLiteral("Sweep block 1"));
      QCOMPARE(bars.back().name, QStringLiteral("Sweep block 18"));
      QVERIFY(timeline.accessibleDescription().contains(
          QStringLiteral("%1, last change: whole ").arg(row == 0 ? "DIB Sections" : "BitmapBits")));
    }
    // The reading of the DIB change is its first bar, wide enough to point at.
    // Sent as the window system would: QTest moves only the cursor here,
    // which the offscreen platform does not turn into events.
    const QPointF over = timeline.BarRect(0, 0).center();
    QMouseEvent move(QEvent::MouseMove, over, timeline.mapToGlobal(over), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&timeline, &move);
    QVERIFY2(timeline.PickedText().startsWith("DIB Sections, Reading: "),
             qPrintable(timeline.PickedText()));
    timeline.setFocus();
    QTest::keyClick(&timeline, Qt::Key_Home);
    QTest::keyClick(&timeline, Qt::Key_Right);
    QVERIFY2(timeline.PickedText().startsWith("DIB Sections, Sweep block 1: "),
             qPrintable(timeline.PickedText()));
    QTest::keyClick(&timeline, Qt::Key_Down);
    QTest::keyClick(&timeline, Qt::Key_End);
    QVERIFY2(timeline.PickedText().startsWith("BitmapBits, Sweep block 18: "),
             qPrintable(timeline.PickedText()));
    QVERIFY(timeline.accessibleName().endsWith(timeline.PickedText()));
  }

  // "Details…" is in the picture's context menu with its shortcut, which
  // opens the window; it is not modal, and the charts take the focus in
  // turn with Tab.
  void OpensFromTheContextMenuAndItsShortcut() {
    Recorded w;
    QAction* command = nullptr;
    for (QAction* action : w.form.Control("Picture1").actions()) {
      if (action->text() == QStringLiteral("&Details…")) command = action;
    }
    QVERIFY(command != nullptr);
    QCOMPARE(command->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
    QVERIFY(w.form.Details() == nullptr);
    w.form.Control("CmdBrightness").setFocus();
    QTest::keyClick(&w.form.Control("CmdBrightness"), Qt::Key_D, Qt::ControlModifier);
    QVERIFY(w.form.Details() != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(w.form.Details()));
    QVERIFY(!w.form.Details()->isModal());
    QVERIFY(w.form.Details()->isWindow());
    DetailsWindow& details = *w.form.Details();
    details.Curve().setFocus();
    QTest::keyClick(&details.Curve(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), &details.Histogram());
    QTest::keyClick(&details.Histogram(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), &details.Timeline());
  }
};

}  // namespace window

QTEST_MAIN(window::DetailsWindowTest)
#include "details_window_test.moc"
