#include "brightness/sweep.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <string>

#include "brightness/errors.h"
#include "brightness/sweep_internal.h"
#include "brightness/sweep_kernels_internal.h"

namespace brightness {
namespace {

// Changes columns first..last, all rows 0..last_row, as one block: each row's
// bytes of those columns are one contiguous run, so the block goes through the
// table row by row at the speed of a vector loop; when the columns span whole
// rows, the block is a single run.
void MapColumns(PixelArray& pixels, const internal::ByteTable& table, int32_t first, int32_t last,
                int32_t last_row, internal::BlockKernel only) {
  if (last_row < 0) return;
  const auto bytes_per_pixel = static_cast<size_t>(pixels.BytesPerPixel());
  const auto rows = static_cast<size_t>(last_row) + 1;
  const size_t stride = pixels.RowBytes();
  const size_t run_bytes = static_cast<size_t>(last - first + 1) * bytes_per_pixel;
  const std::span<uint8_t> bytes = pixels.Bytes().subspan(
      static_cast<size_t>(first) * bytes_per_pixel, (rows - 1) * stride + run_bytes);
  internal::RunBlock block{.bytes = bytes,
                           .run_bytes = run_bytes,
                           .stride = stride,
                           .rows = rows,
                           .bytes_per_pixel = pixels.BytesPerPixel()};
  const bool whole = run_bytes == stride;
  if (whole) block = {bytes, bytes.size(), bytes.size(), 1, block.bytes_per_pixel};
  const internal::BlockKernel kernel =
      only != nullptr ? only : internal::SweepKernelFor({whole, block.bytes_per_pixel});
  kernel(block, table);
}

}  // namespace

void SweepChannels(PixelArray& pixels, const BrightnessTable& table, int32_t last_column,
                   int32_t last_row, const std::function<bool()>& auto_redraw_is_on,
                   const std::function<void()>& flush) {
  internal::SweepChannelsWith(nullptr, pixels, table, last_column, last_row, auto_redraw_is_on,
                              flush);
}

namespace internal {

void SweepChannelsWith(BlockKernel only, PixelArray& pixels, const BrightnessTable& table,
                       int32_t last_column, int32_t last_row,
                       const std::function<bool()>& auto_redraw_is_on,
                       const std::function<void()>& flush) {
  last_column = std::min(last_column, pixels.Width() - 1);
  last_row = std::min(last_row, pixels.Height() - 1);
  if (pixels.BytesPerPixel() < 3 && last_column >= 0 && last_row >= 0) {
    throw UnsupportedPixelsError("Pixels of " + std::to_string(pixels.BytesPerPixel()) +
                                 " bytes cannot be changed: at least 3 are needed.");
  }
  // The columns are changed in blocks that end where a flush is due or at the
  // last column: the queries for a block's columns are asked first, in column
  // order, then the block is changed, then the flush is made. So the callables
  // are called exactly as if the columns went one at a time, each flush sees
  // columns 0..x changed and no later byte touched, and a query that throws for
  // column x leaves columns 0..x changed and the rest as they were, as the
  // block is changed up to x before the exception goes on. What differs is
  // only what a query could see of the pixels while it runs, which nothing
  // relies on: the caller's query reads its auto-redraw setting.
  const internal::ByteTable bytes = internal::LowBytesOf(table);
  for (int32_t first = 0; first <= last_column;) {
    int32_t last = first;
    bool flush_due = false;
    try {
      for (;; ++last) {
        flush_due = auto_redraw_is_on() && last % kFlushPeriod == 0;
        if (flush_due || last == last_column) break;
      }
    } catch (...) {
      MapColumns(pixels, bytes, first, last, last_row, only);
      throw;
    }
    MapColumns(pixels, bytes, first, last, last_row, only);
    if (flush_due) flush();
    first = last + 1;
  }
  flush();
}

}  // namespace internal

void ChooseSweepKernels() {
  for (const int32_t bytes_per_pixel : {3, 4}) {
    for (const bool whole : {false, true}) internal::SweepKernelFor({whole, bytes_per_pixel});
  }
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
