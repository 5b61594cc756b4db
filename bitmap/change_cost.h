// ChangeCost: what one brightness change cost, by its parts, on the steady
// clock, with the drawings on the screen that it made told apart from the
// change's own work, and the time the drawings were held on the screen left
// out of every figure. The change's steps, in the order they ran, make its
// timeline on the same clock.
#ifndef BITMAP_CHANGE_COST_H_
#define BITMAP_CHANGE_COST_H_

#include <chrono>
#include <cstdint>
#include <vector>

namespace bitmap {

// One step of a change on its timeline: a part's stretch of time between two
// switches of the meter (the reading, one block of the sweep between two
// flush points, one write-back), or the drawings made in the stretch before
// it, which follow that stretch. Times are offsets from the change's start
// on a clock that leaves out the time drawings were held on the screen, so
// the steps tile the change from its reading on without gaps or overlaps.
struct ChangeStep {
  enum class Kind : uint8_t { kReading, kSweep, kWriteBack, kDrawing };
  Kind kind = Kind::kReading;
  std::chrono::nanoseconds begin{0};
  std::chrono::nanoseconds length{0};
  // kDrawing: how many drawings it holds (one at each write-back).
  int64_t drawings = 0;
};

struct ChangeCost {
  // Reading the picture into the array: its record, the array's allocation
  // and the device call that fills it.
  std::chrono::nanoseconds read{0};
  // The sweep over the columns with its flush points, but without what they
  // do: the level table's pass and the asking whether auto-redraw is on.
  std::chrono::nanoseconds sweep{0};
  // The writes back at the flush points, without the drawings they make.
  std::chrono::nanoseconds write_back{0};
  // The drawings on the screen: the time spent drawing them, and how many.
  std::chrono::nanoseconds drawing{0};
  int64_t drawings = 0;
  // The whole change, from its first step to its last: the parts, the
  // drawings, and what lies between them (building the level table, reading
  // the clock).
  std::chrono::nanoseconds whole{0};
  // When the change began, on the steady clock.
  std::chrono::steady_clock::time_point began{};
  // The steps in the order they ran. The lengths of each kind add up to
  // that part's figure above, those of the drawings to `drawing`.
  std::vector<ChangeStep> steps;

  // The method's own time: reading, sweep and writing back.
  [[nodiscard]] std::chrono::nanoseconds Own() const { return read + sweep + write_back; }
};

}  // namespace bitmap

#endif  // BITMAP_CHANGE_COST_H_
