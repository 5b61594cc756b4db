// A change's timeline as the Details window draws it and the trace file
// holds it: one bar for each of the change's steps (the reading, each sweep
// block, each write-back, each write-back's drawing), named and numbered in
// the order they ran, on the clock the tooltips' figures come from; and the
// same in words.
#ifndef WINDOW_CHANGE_TIMELINE_H_
#define WINDOW_CHANGE_TIMELINE_H_

#include <QString>
#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

#include "bitmap/change_cost.h"

namespace window {

struct TimelineBar {
  bitmap::ChangeStep::Kind kind = bitmap::ChangeStep::Kind::kReading;
  // "Reading", "Sweep block 3", "Write-back 3", "Drawing 3".
  QString name;
  // From the change's start.
  std::chrono::nanoseconds begin{0};
  std::chrono::nanoseconds length{0};
};

// The figure a kind of step adds up to: the reading, sweep, writing-back or
// drawing time of the change, as the tooltips give it.
[[nodiscard]] std::chrono::nanoseconds TotalOf(const bitmap::ChangeCost& cost,
                                               bitmap::ChangeStep::Kind kind);

// The bars of a change's steps, one for each.
[[nodiscard]] std::vector<TimelineBar> TimelineBars(const bitmap::ChangeCost& cost);

// "Reading: 23.8 µs, at 0.012 ms" (the name, its length, where it starts).
[[nodiscard]] QString DescribeBar(const TimelineBar& bar);

// A method's last change in words: the totals of each kind of step, as the
// tooltip gives them, then every step in order; or that it made none yet.
[[nodiscard]] QString DescribeTimeline(std::string_view method,
                                       const std::optional<bitmap::ChangeCost>& cost);

// A short time for a bar: "3.1 µs", "250 µs", "1.25 ms".
[[nodiscard]] QString ShortTime(std::chrono::nanoseconds time);

}  // namespace window

#endif  // WINDOW_CHANGE_TIMELINE_H_
