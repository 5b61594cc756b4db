// What the two changes share: the repacking of rows between a PixelArray,
// whose rows have no gaps, and a device's scan lines, which may be padded;
// and the meter that times a change by its parts.
#ifndef BITMAP_TRANSFER_INTERNAL_H_
#define BITMAP_TRANSFER_INTERNAL_H_

#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "bitmap/change_cost.h"
#include "bitmap/surface/picture_surface.h"
#include "platform/gdi/gdi.h"

namespace bitmap::internal {

// The record of the box's persistent image, zero-filled and then filled by
// GetObjectA; all zero when that fails.
[[nodiscard]] gdi::BITMAP ReadBitmapRecord(PictureSurface& box);

// Copies the first `row_bytes` bytes of every row that both buffers hold
// whole, rows being `src_stride` bytes apart in `src` and `dst_stride` apart
// in `dst`. Bytes past `row_bytes` in each `dst` row are left as they are.
// Requires row_bytes <= both strides; a zero stride copies nothing.
void CopyRows(std::span<const uint8_t> src, size_t src_stride, std::span<uint8_t> dst,
              size_t dst_stride, size_t row_bytes);

// A device's scan lines for the rows of a PixelArray. When a scan line is a
// row, the device calls read and write the rows themselves and nothing is
// copied; otherwise they go through whole scan lines staged here, which keep
// their padding bytes from one transfer to the next.
class ScanLines {
 public:
  // Rows of `row_bytes`, scan lines of `line_bytes`; `staged_bytes` is the
  // size of the staged scan lines, used only when the two differ.
  ScanLines(size_t row_bytes, size_t line_bytes, size_t staged_bytes)
      : row_bytes_(row_bytes),
        line_bytes_(line_bytes),
        staged_(row_bytes == line_bytes ? 0 : staged_bytes) {}

  // Has `read` fill the scan lines, then puts their pixels into `rows`.
  template <std::invocable<std::span<uint8_t>> Read>
  void ReadInto(std::span<uint8_t> rows, Read read) {
    if (AreRows()) {
      read(rows);
      return;
    }
    read(std::span<uint8_t>(staged_));
    CopyRows(staged_, line_bytes_, rows, row_bytes_, row_bytes_);
  }

  // Puts the pixels of `rows` into the scan lines, then has `write` hand
  // them to the device.
  template <std::invocable<std::span<const uint8_t>> Write>
  void WriteFrom(std::span<const uint8_t> rows, Write write) {
    if (AreRows()) {
      write(rows);
      return;
    }
    CopyRows(rows, row_bytes_, staged_, line_bytes_, row_bytes_);
    write(std::span<const uint8_t>(staged_));
  }

 private:
  // Whether the device calls see the rows themselves.
  bool AreRows() const { return row_bytes_ == line_bytes_; }

  size_t row_bytes_;
  size_t line_bytes_;
  std::vector<uint8_t> staged_;
};

// Times a change one part after another on the steady clock, from its
// making to Finish. At most one part is timed at any moment; the time of the
// drawings that the surface made meanwhile goes to the cost's drawing time
// instead, with their count, and the time they were held on the screen goes
// nowhere, not even to the whole. Each stretch of a part, and the drawings
// made in it, are kept as the cost's steps.
class CostMeter {
 public:
  // A part of ChangeCost; null for time that belongs to no part.
  using Part = std::chrono::nanoseconds ChangeCost::*;

  // Starts the whole, timing no part yet; `surface` is the one the change
  // draws on.
  explicit CostMeter(const PictureSurface& surface);

  // Makes room for the steps of a change whose sweep goes over columns
  // 0..last_column of an array `array_width` columns wide, so that keeping
  // them allocates nothing while the sweep runs. The sweep stops at the
  // array's last column, whatever the scale width asks for, so the room is
  // bounded by what the array holds. The meter has room for those of a
  // picture 1024 columns wide from its making.
  void ReserveForSweep(int32_t last_column, int32_t array_width);
  // Ends the part being timed and starts `next` (null: none).
  void SwitchTo(Part next);
  // Ends the part being timed and the whole; the cost.
  [[nodiscard]] ChangeCost Finish();

 private:
  // The time from the change's start to `at`, less the time drawings were
  // held on the screen meanwhile (`tally` is the surface's at `at`).
  std::chrono::nanoseconds Offset(std::chrono::steady_clock::time_point at,
                                  const DrawingTally& tally) const;

  const PictureSurface& surface_;
  Part part_ = nullptr;
  const std::chrono::steady_clock::time_point first_;
  std::chrono::steady_clock::time_point start_;
  const DrawingTally first_tally_;
  DrawingTally tally_;
  ChangeCost cost_;
};

}  // namespace bitmap::internal

#endif  // BITMAP_TRANSFER_INTERNAL_H_
