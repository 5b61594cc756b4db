/*
 * Gathers trace events in memory and writes them out as one JSON document. The constructor fixes
 * the time origin, names the process and its two tracks and writes the file once. Add turns a
 * change into one event for the whole and one for each bar that TimelineBars gives, without
 * touching the file; they reach it at the next Write, which puts out everything gathered since the
 * start.
 */
#include "window/trace_writer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <utility>

#include "window/change_timeline.h"

namespace window {
namespace {

constexpr int kProcess = 1;

QString FromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A floating-point count keeps the fractions: 1,500 ns becomes 1.5.
double Microseconds(std::chrono::nanoseconds time) {
  return std::chrono::duration<double, std::micro>(time).count();
}

// The track of a method: a thread of its own, numbered from 1.
int Track(size_t method_index) { return static_cast<int>(method_index) + 1; }

// Nesting is not stated anywhere in the event: viewers derive it from times that enclose one
// another on the same track, so begin and length must fit the surrounding event.
QJsonObject Complete(const QString& name, const QString& category, int track,
                     std::chrono::nanoseconds begin, std::chrono::nanoseconds length) {
  return QJsonObject{{"name", name},
                     {"cat", category},
                     {"ph", "X"},
                     {"pid", kProcess},
                     {"tid", track},
                     {"ts", Microseconds(begin)},
                     {"dur", Microseconds(length)}};
}

// A metadata event, which carries no time and only labels the track with this number.
QJsonObject TrackName(int track, std::string_view name) {
  return QJsonObject{{"name", "thread_name"},
                     {"ph", "M"},
                     {"pid", kProcess},
                     {"tid", track},
                     {"args", QJsonObject{{"name", FromView(name)}}}};
}

const char* Category(bitmap::ChangeStep::Kind kind) {
  switch (kind) {
    case bitmap::ChangeStep::Kind::kReading:
      return "reading";
    case bitmap::ChangeStep::Kind::kSweep:
      return "sweep";
    case bitmap::ChangeStep::Kind::kWriteBack:
      return "write-back";
    case bitmap::ChangeStep::Kind::kDrawing:
      return "drawing";
  }
  return "";
}

}  // namespace

TraceWriter::TraceWriter(QString path, std::string_view first_method,
                         std::string_view second_method)
    : path_(std::move(path)), origin_(std::chrono::steady_clock::now()) {
  events_.append(QJsonObject{{"name", "process_name"},
                             {"ph", "M"},
                             {"pid", kProcess},
                             {"args", QJsonObject{{"name", "brightness-example"}}}});
  events_.append(TrackName(Track(0), first_method));
  events_.append(TrackName(Track(1), second_method));
  // A failure throws out of the constructor, so no writer exists whose file could not be written
  // at the start.
  Write();
}

void TraceWriter::Add(const TracedChange& change) {
  const int track = Track(change.method_index);
  // Both times are read from the steady clock, so setting the system's time does not shift the
  // events.
  const std::chrono::nanoseconds start = change.cost.began - origin_;
  QJsonObject whole = Complete(QStringLiteral("%1 change").arg(FromView(change.method)),
                               QStringLiteral("change"), track, start, change.cost.whole);
  whole.insert("args", QJsonObject{{"method", FromView(change.method)},
                                   {"percentage", FromView(change.percentage)},
                                   {"factor", static_cast<double>(change.factor)},
                                   {"AutoRedraw", change.auto_redraw},
                                   {"width", change.width},
                                   {"height", change.height}});
  events_.append(whole);
  // A write-back's event holds the drawing that follows its own time, which
  // its last call made; its own time is its argument.
  const std::vector<TimelineBar> bars = TimelineBars(change.cost);
  for (size_t i = 0; i < bars.size(); ++i) {
    const TimelineBar& bar = bars[i];
    std::chrono::nanoseconds length = bar.length;
    // The bound is checked before the next bar is read, as a write-back may be the last. A
    // write-back of 300 µs followed by a drawing of 200 µs gets a length of 500 and an own_us of
    // 300; the drawing still gets its own event on the next pass.
    const bool holds_drawing = bar.kind == bitmap::ChangeStep::Kind::kWriteBack &&
                               i + 1 < bars.size() &&
                               bars[i + 1].kind == bitmap::ChangeStep::Kind::kDrawing;
    if (holds_drawing) length += bars[i + 1].length;
    QJsonObject event = Complete(bar.name, QString::fromLatin1(Category(bar.kind)), track,
                                 start + bar.begin, length);
    // Every write-back carries own_us, whether or not a drawing was added to its length.
    if (bar.kind == bitmap::ChangeStep::Kind::kWriteBack) {
      event.insert("args", QJsonObject{{"own_us", Microseconds(bar.length)}});
    }
    events_.append(event);
  }
}

QByteArray TraceWriter::Json() const {
  return QJsonDocument(QJsonObject{{"traceEvents", events_}, {"displayTimeUnit", "ms"}})
      .toJson(QJsonDocument::Compact);
}

void TraceWriter::Write() const {
  QSaveFile file(path_);
  const QByteArray json = Json();
  // The order matters: commit() renames the temporary file over the old one and is reached only
  // after a complete write. On an earlier failure the old file stays as it was.
  if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit()) {
    // Both values go into one arg call, so a path that itself contains %2 is not taken for a
    // placeholder.
    throw TraceError(QStringLiteral("The trace cannot be written to %1: %2.")
                         .arg(path_, file.errorString())
                         .toStdString());
  }
}

}  // namespace window
