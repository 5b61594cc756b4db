// ChangeCost: what one brightness change cost, by its parts, on the steady
// clock, with the drawings on the screen that it made told apart from the
// change's own work, and the time the drawings were held on the screen left
// out of every figure.
#ifndef BITMAP_CHANGE_COST_H_
#define BITMAP_CHANGE_COST_H_

#include <chrono>
#include <cstdint>

namespace bitmap {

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

  // The method's own time: reading, sweep and writing back.
  [[nodiscard]] std::chrono::nanoseconds Own() const { return read + sweep + write_back; }
};

}  // namespace bitmap

#endif  // BITMAP_CHANGE_COST_H_
