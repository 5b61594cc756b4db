// The difference search over runs of device pixels, and over whole bitmaps.
#include "platform/gdi/differences_internal.h"

#include <algorithm>
#include <cstring>

namespace gdi {
namespace {

// Runs are compared in chunks of this many bytes, a few machine words whose
// difference the compiler folds into vector instructions; the chunk that
// differs is then searched byte by byte.
constexpr size_t kCompareChunk = 32;

bool ChunksEqual(const uint8_t* a, const uint8_t* b) {
  uint64_t difference = 0;
  for (size_t k = 0; k < kCompareChunk; k += sizeof(uint64_t)) {
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, a + k, sizeof x);
    std::memcpy(&y, b + k, sizeof y);
    difference |= x ^ y;
  }
  return difference == 0;
}

// The first offset at which two runs of one length differ, or their length.
size_t FirstDifference(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  const size_t n = a.size();
  size_t i = 0;
  while (i + kCompareChunk <= n && ChunksEqual(a.data() + i, b.data() + i)) i += kCompareChunk;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// One past the last offset at which two runs of one length differ, or 0.
size_t EndOfDifference(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  size_t end = a.size();
  while (end >= kCompareChunk &&
         ChunksEqual(a.data() + end - kCompareChunk, b.data() + end - kCompareChunk)) {
    end -= kCompareChunk;
  }
  while (end > 0 && a[end - 1] == b[end - 1]) --end;
  return end;
}

}  // namespace

namespace internal {

PixelRect RowRect(ChangedRange pixels, int64_t column, int64_t row) {
  if (pixels.Empty()) return {};
  return {static_cast<int32_t>(column + static_cast<int64_t>(pixels.first)),
          static_cast<int32_t>(row),
          static_cast<int32_t>(column + static_cast<int64_t>(pixels.end)),
          static_cast<int32_t>(row + 1)};
}

PixelRect DifferingRun(std::span<const uint8_t> now, std::span<const uint8_t> before,
                       size_t bytes_per_pixel, int64_t column, int64_t row) {
  const size_t first = FirstDifference(now, before);
  if (first == now.size()) return {};
  const ChangedRange bytes{first, EndOfDifference(now, before)};
  return RowRect(PixelsOfBytes(bytes, bytes_per_pixel), column, row);
}

}  // namespace internal

PixelRect PixelRect::Hull(const PixelRect& other) const {
  if (other.Empty()) return *this;
  if (Empty()) return other;
  return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
          std::max(bottom, other.bottom)};
}

PixelRect DifferingRect(const DeviceBitmapView& a, const DeviceBitmapView& b) {
  if (a.width != b.width || a.height != b.height || a.depth != b.depth ||
      a.width_bytes != b.width_bytes) {
    return {0, 0, a.width, a.height};
  }
  PixelRect differing;
  if (a.bits.data() == b.bits.data()) return differing;  // shared bytes
  const size_t pixel_bytes = static_cast<size_t>(a.bits_per_pixel / 8);
  const size_t line = static_cast<size_t>(a.width_bytes);
  const size_t run = static_cast<size_t>(a.width) * pixel_bytes;
  for (int32_t y = 0; y < a.height; ++y) {
    const size_t start = static_cast<size_t>(y) * line;
    differing = differing.Hull(internal::DifferingRun(
        a.bits.subspan(start, run), b.bits.subspan(start, run), pixel_bytes, 0, y));
  }
  return differing;
}

}  // namespace gdi
