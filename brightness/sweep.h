// The channel sweep: runs bytes 0..2 of every pixel inside the bounds through
// a level table, column by column from the left, and lets the caller show the
// picture after columns 0, 25, 50, ... while auto-redraw is on, and once at
// the end. At the flush after column x, columns 0..x are completely changed
// and no byte of a later column has been touched.
#ifndef BRIGHTNESS_SWEEP_H_
#define BRIGHTNESS_SWEEP_H_

#include <cstdint>
#include <functional>

#include "brightness/level_table.h"
#include "brightness/pixel_array.h"

namespace brightness {

inline constexpr int32_t kFlushPeriod = 25;

// Sweeps columns 0..last_column and rows 0..last_row (none when below 0).
// auto_redraw_is_on is asked once after every column; flush runs after each
// column x with x % 25 == 0 while it answers true, and once more at the end.
// Bounds beyond the array are clipped to it, so no byte outside it is ever
// touched. Throws UnsupportedPixelsError, before touching anything, when the
// array has fewer than 3 bytes per pixel and anything would be swept. An
// exception from either callable ends the sweep at once, without the final
// flush; the columns done so far stay done.
void SweepChannels(PixelArray& pixels, const BrightnessTable& table, int32_t last_column,
                   int32_t last_row, const std::function<bool()>& auto_redraw_is_on,
                   const std::function<void()>& flush);

// Makes now the first-use choice of the kernels SweepChannels runs, at 3
// and 4 bytes a pixel, with and without flush points, so that a caller can
// take its cost where nothing is timed: otherwise the first sweep of each
// kind makes it, inside the time of the change that runs it.
void ChooseSweepKernels();

// The last index swept for a scale size: scale - 1, formed in double precision
// (exactly, for every size that can fit) and rounded to the nearest integer,
// a half to the even neighbour. Throws OverflowError outside int32 (and NaN).
[[nodiscard]] int32_t LastIndexFromScale(float scale);

}  // namespace brightness

#endif  // BRIGHTNESS_SWEEP_H_
