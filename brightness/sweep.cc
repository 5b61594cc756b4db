#include "brightness/sweep.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "brightness/errors.h"

namespace brightness {
namespace {

void SweepColumn(PixelArray& pixels, const BrightnessTable& table, int32_t x, int32_t last_row) {
  for (int32_t y = 0; y <= last_row; ++y) {
    for (int32_t k = 2; k >= 0; --k) {
      uint8_t& level = pixels.At(k, x, y);
      level = static_cast<uint8_t>(table[level]);
    }
  }
}

}  // namespace

void SweepChannels(PixelArray& pixels, const BrightnessTable& table, int32_t last_column,
                   int32_t last_row, const std::function<bool()>& auto_redraw_is_on,
                   const std::function<void()>& flush) {
  last_column = std::min(last_column, pixels.Width() - 1);
  last_row = std::min(last_row, pixels.Height() - 1);
  if (pixels.BytesPerPixel() < 3 && last_column >= 0 && last_row >= 0) {
    throw UnsupportedPixelsError("Pixels of " + std::to_string(pixels.BytesPerPixel()) +
                                 " bytes cannot be changed: at least 3 are needed.");
  }
  for (int32_t x = 0; x <= last_column; ++x) {
    SweepColumn(pixels, table, x, last_row);
    if (auto_redraw_is_on() && x % kFlushPeriod == 0) flush();
  }
  flush();
}

int32_t LastIndexFromScale(float scale) {
  const double last = static_cast<double>(scale) - 1.0;
  // Half to even, independent of the floating-point environment.
  double rounded = std::floor(last);
  const double fraction = last - rounded;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(rounded, 2.0) != 0.0)) rounded += 1.0;
  if (!(rounded >= static_cast<double>(std::numeric_limits<int32_t>::min()) &&
        rounded <= static_cast<double>(std::numeric_limits<int32_t>::max()))) {
    throw OverflowError("The picture's size " + std::to_string(scale) +
                        " is too large to be swept.");
  }
  return static_cast<int32_t>(rounded);
}

}  // namespace brightness
