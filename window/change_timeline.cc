/*
 * Turns the recorded steps of a change into named bars and into sentences. TimelineBars makes one
 * bar per step, in the order given; DescribeBar words a single bar, and DescribeTimeline puts the
 * totals in front of the bars so worded. The name table and the counters are arrays indexed by a
 * step's kind. No state is kept between calls.
 */
#include "window/change_timeline.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "window/method_costs.h"

namespace window {
namespace {

using Kind = bitmap::ChangeStep::Kind;

struct KindNames {
  const char* one;   // a bar's name, before its number
  const char* many;  // a total's, in a sentence
};
// Indexed by the value of Kind, so the rows must stand in the order of its enumerators.
constexpr std::array<KindNames, 4> kKindNames = {{
    {"Reading", "reading"},
    {"Sweep block", "sweep blocks"},
    {"Write-back", "write-backs"},
    {"Drawing", "drawings"},
}};

const KindNames& NamesOf(Kind kind) { return kKindNames[static_cast<size_t>(kind)]; }

QString FromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

std::chrono::nanoseconds TotalOf(const bitmap::ChangeCost& cost, Kind kind) {
  switch (kind) {
    case Kind::kReading:
      return cost.read;
    case Kind::kSweep:
      return cost.sweep;
    case Kind::kWriteBack:
      return cost.write_back;
    case Kind::kDrawing:
      return cost.drawing;
  }
  // Reached only by a value outside the four kinds, which then counts as zero time.
  return {};
}

std::vector<TimelineBar> TimelineBars(const bitmap::ChangeCost& cost) {
  std::vector<TimelineBar> bars;
  bars.reserve(cost.steps.size());
  std::array<int, 4> numbers{};
  for (const bitmap::ChangeStep& step : cost.steps) {
    // Each kind counts on its own from 1: reading, sweep, write-back, sweep gives "Reading",
    // "Sweep block 1", "Write-back 1", "Sweep block 2".
    const int number = ++numbers[static_cast<size_t>(step.kind)];
    QString name = QString::fromLatin1(NamesOf(step.kind).one);
    if (step.kind != Kind::kReading) name += QStringLiteral(" %1").arg(number);
    bars.push_back({step.kind, std::move(name), step.begin, step.length});
  }
  return bars;
}

QString ShortTime(std::chrono::nanoseconds time) {
  const double microseconds = std::chrono::duration<double, std::micro>(time).count();
  // From 999.5 on, rounding to whole microseconds would print "1000 µs", so milliseconds take
  // over.
  if (microseconds >= 999.5) return Milliseconds(time);
  // The limit is 9.95 because one decimal would round it up to "10.0"; 9.94 gives "9.9" and 12.3
  // gives "12".
  return QStringLiteral("%1 µs").arg(
      QString::number(microseconds, 'f', microseconds < 9.95 ? 1 : 0));
}

QString DescribeBar(const TimelineBar& bar) {
  return QStringLiteral("%1: %2, at %3")
      .arg(bar.name, ShortTime(bar.length),
           QString::number(std::chrono::duration<double, std::milli>(bar.begin).count(), 'f', 3) +
               QStringLiteral(" ms"));
}

QString DescribeTimeline(std::string_view method, const std::optional<bitmap::ChangeCost>& cost) {
  if (!cost) return QStringLiteral("%1: no change yet.").arg(FromView(method));
  std::array<int64_t, 4> counts{};
  for (const bitmap::ChangeStep& step : cost->steps) ++counts[static_cast<size_t>(step.kind)];
  const auto total = [&](Kind kind) {
    const int64_t count = counts[static_cast<size_t>(kind)];
    // The count fills %1 first; the two strings then fill %2 and %3 together.
    return QStringLiteral("%1 %2 %3")
        .arg(count)
        .arg(QLatin1String(NamesOf(kind).many), Milliseconds(TotalOf(*cost, kind)));
  };
  QString text =
      QStringLiteral("%1, last change: whole %2; reading %3, %4, %5, own time %6; %7. Steps: ")
          .arg(FromView(method), Milliseconds(cost->whole), Milliseconds(cost->read),
               total(Kind::kSweep), total(Kind::kWriteBack), Milliseconds(cost->Own()),
               total(Kind::kDrawing));
  const std::vector<TimelineBar> bars = TimelineBars(*cost);
  for (size_t i = 0; i < bars.size(); ++i) {
    if (i > 0) text += QStringLiteral("; ");
    text += DescribeBar(bars[i]);
  }
  return text + '.';
}

}  // namespace window
