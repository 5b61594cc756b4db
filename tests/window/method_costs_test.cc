// The texts a method's button gives of its costs: the times as they are
// written, what the tooltip reads as, before any change, with one method's
// change and with both, and the sentence a screen reader is told when a
// change is done.
#include <QKeySequence>
#include <QTest>
#include <QTextDocument>
#include <chrono>
#include <optional>

#include "bitmap/change_cost.h"
#include "window/method_costs.h"

namespace {

using std::chrono::microseconds;
using std::chrono::nanoseconds;

constexpr char kHow[] = "Changes the <picture> & draws it.";
constexpr QKeyCombination kHelp = Qt::SHIFT | Qt::Key_F1;
constexpr char kRoute[] = "Shift+F1 shows this from the keyboard.";

const bitmap::ChangeCost kDib{.read = microseconds(50),
                              .sweep = microseconds(100),
                              .write_back = microseconds(200),
                              .drawing = microseconds(1600),
                              .drawings = 17,
                              .whole = microseconds(2000),
                              .began = {},
                              .steps = {}};
const bitmap::ChangeCost kBits{.read = microseconds(150),
                               .sweep = microseconds(100),
                               .write_back = microseconds(450),
                               .drawing = microseconds(1234),
                               .drawings = 1,
                               .whole = microseconds(2000),
                               .began = {},
                               .steps = {}};

// The lines a rich text reads as, without its markup, blank lines and the
// blanks around each.
QStringList Lines(const QString& rich_text) {
  QTextDocument document;
  document.setHtml(rich_text);
  QStringList lines = document.toPlainText().split('\n', Qt::SkipEmptyParts);
  for (QString& line : lines) line = line.trimmed();
  return lines;
}

}  // namespace

class MethodCostsTest : public QObject {
  Q_OBJECT

 private slots:
  void Milliseconds_data() {
    QTest::addColumn<qint64>("nanoseconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64{0} << "0.00 ms";
    QTest::newRow("under a hundredth") << qint64{4'000} << "0.00 ms";
    QTest::newRow("fraction") << qint64{420'000} << "0.42 ms";
    QTest::newRow("just under 10") << qint64{9'994'000} << "9.99 ms";
    QTest::newRow("rounds to 10") << qint64{9'996'000} << "10.0 ms";
    QTest::newRow("tens") << qint64{12'340'000} << "12.3 ms";
    QTest::newRow("just under 100") << qint64{99'449'000} << "99.4 ms";
    QTest::newRow("a decimal up to 99.9") << qint64{99'600'000} << "99.6 ms";
    QTest::newRow("99.9 still") << qint64{99'940'000} << "99.9 ms";
    QTest::newRow("rounds to 100") << qint64{99'960'000} << "100 ms";
    QTest::newRow("whole from 100") << qint64{1'234'567'000} << "1235 ms";
  }
  void Milliseconds() {
    QFETCH(qint64, nanoseconds);
    QFETCH(QString, text);
    QCOMPARE(window::Milliseconds(std::chrono::nanoseconds(nanoseconds)), text);
  }

  // One sentence of the change's own time and drawings, whatever the
  // number of drawings.
  void Announcements_data() {
    QTest::addColumn<qint64>("drawings");
    QTest::addColumn<QString>("text");
    QTest::newRow("17") << qint64{17}
                        << "Brightness 150 % by DIB Sections: own time 0.35 ms, 17 drawings";
    QTest::newRow("1") << qint64{1}
                       << "Brightness 150 % by DIB Sections: own time 0.35 ms, 1 drawing";
  }
  void Announcements() {
    QFETCH(qint64, drawings);
    QFETCH(QString, text);
    bitmap::ChangeCost cost = kDib;
    cost.drawings = drawings;
    QCOMPARE(window::ChangeAnnouncement("Brightness 150 % by DIB Sections", cost), text);
  }

  // The tooltip reads as the key that shows it from the keyboard and the
  // explanation until a change is made, then adds a table of both methods'
  // figures, row by row, with "not yet" for a method that has made none,
  // and the comparison once both have.
  void ToolTips() {
    const window::MethodFigures dib{"DIB Sections", kDib};
    const window::MethodFigures bits{"BitmapBits", kBits};
    const window::MethodFigures no_dib{"DIB Sections", std::nullopt};
    const window::MethodFigures no_bits{"BitmapBits", std::nullopt};
    for (const QString& tool_tip : {window::CostToolTip(kHelp, kHow, dib, bits),
                                    window::CostToolTip(kHelp, kHow, no_dib, no_bits)}) {
      QVERIFY(Qt::mightBeRichText(tool_tip));
    }
    QCOMPARE(Lines(window::CostToolTip(kHelp, kHow, no_dib, no_bits)), (QStringList{kRoute, kHow}));

    const QStringList both = Lines(window::CostToolTip(kHelp, kHow, dib, bits));
    const QStringList expected_both = {
        kRoute,        kHow,         "Last change",
        "This button", "BitmapBits", "Reading",
        "0.05 ms",     "0.15 ms",    "Sweep",
        "0.10 ms",     "0.10 ms",    "Writing back",
        "0.20 ms",     "0.45 ms",    "Own time",
        "0.35 ms",     "0.70 ms",    "Drawing on the screen",
        "1.60 ms",     "1.23 ms",    "Drawings",
        "17",          "1",          "Its own time was 0.50 × that of BitmapBits."};
    QCOMPARE(both, expected_both);

    const QStringList one = Lines(window::CostToolTip(kHelp, kHow, no_dib, bits));
    const QStringList expected_one = {
        kRoute,    kHow,      "Last change", "This button", "BitmapBits", "Reading",
        "not yet", "0.15 ms", "Sweep",       "not yet",     "0.10 ms",    "Writing back",
        "not yet", "0.45 ms", "Own time",    "not yet",     "0.70 ms",    "Drawing on the screen",
        "not yet", "1.23 ms", "Drawings",    "not yet",     "1"};
    QCOMPARE(one, expected_one);
  }

  // With no own time to compare against, no comparison is made.
  void NoComparisonAgainstNothing() {
    const window::MethodFigures dib{"DIB Sections", kDib};
    const window::MethodFigures costless{"BitmapBits", bitmap::ChangeCost{}};
    QVERIFY(!window::CostToolTip(kHelp, kHow, dib, costless).contains("Its own time"));
    QCOMPARE(Lines(window::CostToolTip(kHelp, kHow, costless, dib)).last(),
             "Its own time was 0.00 × that of DIB Sections.");
  }
};

QTEST_MAIN(MethodCostsTest)
#include "method_costs_test.moc"
