// The trace file of real changes on a headless picture box, read back with a
// JSON parser: every change an "X" event on its method's track with its
// arguments, holding its steps in the order they ran, each write-back
// holding its drawing, and the events' lengths adding up to the change's
// own figures; the file replaced whole, with no temporary file left; and a
// path that cannot be written refused with a message that names it.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <array>
#include <chrono>
#include <cmath>
#include <vector>

#include "bitmap/bitmap_bits.h"
#include "bitmap/change_cost.h"
#include "bitmap/dib_transfer.h"
#include "brightness/pixel_array.h"
#include "platform/surface/picture_box.h"
#include "window/trace_writer.h"

namespace window {
namespace {

constexpr double kMicrosecond = 1000.0;  // nanoseconds

double Us(std::chrono::nanoseconds time) {
  return static_cast<double>(time.count()) / kMicrosecond;
}

struct Event {
  QString name;
  QString category;
  int track = 0;
  double begin = 0;
  double length = 0;
  QJsonObject args;
  double End() const { return begin + length; }
};

std::vector<Event> CompleteEvents(const QByteArray& json) {
  QJsonParseError error{};
  const QJsonDocument trace = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError) qFatal("%s", qPrintable(error.errorString()));
  std::vector<Event> events;
  for (const QJsonValue value : trace.object()["traceEvents"].toArray()) {
    const QJsonObject event = value.toObject();
    if (event["ph"].toString() != "X") continue;
    events.push_back({event["name"].toString(), event["cat"].toString(), event["tid"].toInt(),
                      event["ts"].toDouble(), event["dur"].toDouble(), event["args"].toObject()});
  }
  return events;
}

// Whether `inner` lies within `outer`, to the rounding of a microsecond's
// thousandth.
bool Within(const Event& inner, const Event& outer) {
  constexpr double kSlack = 1e-3;
  return inner.begin >= outer.begin - kSlack && inner.End() <= outer.End() + kSlack;
}

// A change of each method on a headless box of the window's picture size,
// auto-redraw on for the first and off for the second.
std::array<TracedChange, 2> TwoChanges() {
  surface::PictureBox box(400, 300, 32);
  brightness::PixelArray pixel_data;
  std::array<TracedChange, 2> changes;
  changes[0] = {0,     "DIB Sections",
                "150", 1.5f,
                true,  400,
                300,   bitmap::DrawDIBSectionBrightness(box, box, 1.5f, pixel_data)};
  box.SetAutoRedraw(bitmap::kFalse);
  changes[1] = {1,     "BitmapBits", "50 %", 0.5f,
                false, 400,          300,    bitmap::DrawBitmapBitsBrightness(box, 0.5f)};
  return changes;
}

}  // namespace

class TraceWriterTest : public QObject {
  Q_OBJECT

 private slots:
  void EventsNestAndAddUpToTheChangesFigures() {
    QTemporaryDir folder;
    const QString path = folder.filePath("trace.json");
    TraceWriter writer(path, "DIB Sections", "BitmapBits");
    const std::array<TracedChange, 2> changes = TwoChanges();
    for (const TracedChange& change : changes) writer.Add(change);
    writer.Write();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const std::vector<Event> events = CompleteEvents(file.readAll());
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"trace.json"});

    size_t next = 0;
    for (const TracedChange& change : changes) {
      const bitmap::ChangeCost& cost = change.cost;
      QVERIFY(next < events.size());
      const Event whole = events[next++];
      QCOMPARE(whole.category, QStringLiteral("change"));
      QCOMPARE(whole.name, QString::fromStdString(change.method + " change"));
      QCOMPARE(whole.track, static_cast<int>(change.method_index) + 1);
      QCOMPARE(whole.length, Us(cost.whole));
      QCOMPARE(whole.args["method"].toString(), QString::fromStdString(change.method));
      QCOMPARE(whole.args["percentage"].toString(), QString::fromStdString(change.percentage));
      QCOMPARE(whole.args["AutoRedraw"].toBool(), change.auto_redraw);
      QCOMPARE(whole.args["width"].toInt(), 400);
      QCOMPARE(whole.args["height"].toInt(), 300);

      std::array<double, 4> sums{};
      std::array<int, 4> counts{};
      const Event* last = nullptr;
      const Event* write_back = nullptr;
      for (; next < events.size() && events[next].category != "change"; ++next) {
        const Event& step = events[next];
        QCOMPARE(step.track, whole.track);
        QVERIFY2(Within(step, whole), qPrintable(step.name));
        const QStringList kinds{"reading", "sweep", "write-back", "drawing"};
        const auto kind = static_cast<size_t>(kinds.indexOf(step.category));
        QVERIFY2(kind < 4, qPrintable(step.category));
        ++counts[kind];
        sums[kind] += step.length;
        if (step.category == "drawing") {
          // Inside the write-back just before it, which made it.
          QVERIFY(last == write_back && write_back != nullptr);
          QVERIFY2(Within(step, *write_back), qPrintable(step.name));
          QVERIFY(std::abs(step.End() - write_back->End()) < 1e-3);
        } else if (last != nullptr) {
          // One after another, each where the one before (with its
          // drawing) ended.
          const Event& before = last == write_back ? *write_back : *last;
          QVERIFY2(std::abs(step.begin - before.End()) < 1e-3, qPrintable(step.name));
        }
        if (step.category == "write-back") write_back = &step;
        last = step.category == "drawing" ? write_back : &step;
      }
      const int flushes = static_cast<int>(cost.drawings);
      QCOMPARE(counts, (std::array<int, 4>{1, flushes + 1, flushes, flushes}));
      constexpr double kSlack = 1e-3;
      QVERIFY(std::abs(sums[0] - Us(cost.read)) < kSlack);
      QVERIFY(std::abs(sums[1] - Us(cost.sweep)) < kSlack * counts[1]);
      // A write-back's event holds its drawing; its own time is the rest.
      QVERIFY(std::abs(sums[2] - sums[3] - Us(cost.write_back)) < kSlack * counts[2]);
      QVERIFY(std::abs(sums[3] - Us(cost.drawing)) < kSlack * counts[3]);
    }
    QCOMPARE(next, events.size());
  }

  // Each Write replaces the file whole with everything added so far.
  void WriteReplacesTheFileWhole() {
    QTemporaryDir folder;
    const QString path = folder.filePath("trace.json");
    TraceWriter writer(path, "DIB Sections", "BitmapBits");
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(CompleteEvents(file.readAll()).empty());
    file.close();
    const std::array<TracedChange, 2> changes = TwoChanges();
    writer.Add(changes[0]);
    writer.Write();
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray once = file.readAll();
    file.close();
    QCOMPARE(once, writer.Json());
    writer.Add(changes[1]);
    writer.Write();
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), writer.Json());
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"trace.json"});
  }

  void AnUnwritablePathIsRefused_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("missing folder") << "/nonexistent-folder/trace.json";
    QTest::newRow("a folder") << "/";
  }
  void AnUnwritablePathIsRefused() {
    QFETCH(QString, path);
    try {
      TraceWriter writer(path, "DIB Sections", "BitmapBits");
      QFAIL("not refused");
    } catch (const TraceError& e) {
      QVERIFY2(
          QString::fromUtf8(e.what()).startsWith("The trace cannot be written to " + path + ": "),
          e.what());
    }
  }
};

}  // namespace window

QTEST_MAIN(window::TraceWriterTest)
#include "trace_writer_test.moc"
