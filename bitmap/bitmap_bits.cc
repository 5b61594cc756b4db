// The device-dependent change. The bitmap's record is read once and gives the
// transfer count every read and write-back uses; the bitmap handle is read
// from the picture box at each use, never kept.
#include "bitmap/bitmap_bits.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <limits>
#include <span>
#include <string>

#include "base/errors.h"
#include "bitmap/transfer_internal.h"
#include "brightness/errors.h"
#include "brightness/level_table.h"
#include "brightness/pixel_array.h"
#include "brightness/sweep.h"
#include "platform/gdi/gdi.h"

namespace bitmap {
namespace {

// The sweep rewrites bytes 0..2 of every pixel.
constexpr int16_t kLeastBytesPerPixel = 3;

// bmWidthBytes x bmHeight, which a real bitmap always keeps within int32.
int32_t TransferCount(const gdi::BITMAP& bm) {
  const int64_t count = int64_t{bm.bmWidthBytes} * bm.bmHeight;
  if (count < 0 || count > std::numeric_limits<int32_t>::max()) {
    throw brightness::OverflowError("The picture's bitmap of " + std::to_string(count) +
                                    " bytes cannot be transferred.");
  }
  return static_cast<int32_t>(count);
}

}  // namespace

ChangeCost DrawBitmapBitsBrightness(PictureSurface& dst_picture, float brightness) {
  internal::CostMeter meter(dst_picture);
  const brightness::BrightnessTable table = brightness::BuildBrightnessTable(brightness);
  meter.SwitchTo(&ChangeCost::read);
  const gdi::BITMAP bm = internal::ReadBitmapRecord(dst_picture);

  // Whole-number division of 16-bit values, truncated: 32 -> 4, 24 -> 3.
  const int16_t bytes_per_pixel = static_cast<int16_t>(bm.bmBitsPixel / 8);
  if (bytes_per_pixel < kLeastBytesPerPixel && bm.bmWidth > 0 && bm.bmHeight > 0) {
    throw brightness::UnsupportedPixelsError(
        "This change works only at 24 or 32 bits per pixel; the display has " +
        std::to_string(bm.bmBitsPixel) + ".");
  }
  const int32_t count = TransferCount(bm);
  brightness::PixelArray bitmap_bytes;
  bitmap_bytes.Allocate(bytes_per_pixel, bm.bmWidth, bm.bmHeight);

  // When the scan lines are the array's rows (every width at 32 bits, even
  // widths at 24) the bits move straight in and out of the array. Otherwise
  // they go through whole scan lines, which also keep the padding bytes as
  // read, so that every write-back leaves them as they were.
  const size_t line_bytes = static_cast<size_t>(std::max(bm.bmWidthBytes, 0));
  internal::ScanLines scan_lines(bitmap_bytes.RowBytes(), line_bytes, static_cast<size_t>(count));
  scan_lines.ReadInto(bitmap_bytes.Bytes(), [&](std::span<uint8_t> bits) {
    gdi::GetBitmapBits(dst_picture.Image().Handle, count, bits);
  });

  meter.SwitchTo(&ChangeCost::sweep);
  const int32_t last_column = brightness::LastIndexFromScale(dst_picture.ScaleWidth());
  const int32_t last_row = brightness::LastIndexFromScale(dst_picture.ScaleHeight());
  meter.ReserveForSweep(last_column, bitmap_bytes.Width());
  const auto flush = [&] {
    meter.SwitchTo(&ChangeCost::write_back);
    scan_lines.WriteFrom(bitmap_bytes.Bytes(), [&](std::span<const uint8_t> bits) {
      FlushBitmapBytes(dst_picture, count, bits);
    });
    meter.SwitchTo(&ChangeCost::sweep);
  };
  // Passed by reference, so that the std::function holding it allocates
  // nothing between the reading and the first flush.
  brightness::SweepChannels(
      bitmap_bytes, table, last_column, last_row,
      [&dst_picture] { return dst_picture.AutoRedraw() == kTrue; }, std::cref(flush));
  return meter.Finish();
}

void FlushBitmapBytes(PictureSurface& dst_picture, int32_t count,
                      std::span<const uint8_t> bitmap_bytes) {
  if (count < 0 || static_cast<size_t>(count) > bitmap_bytes.size()) {
    throw base::Error("The picture's bits cannot be written back: " + std::to_string(count) +
                      " bytes are to be written from " + std::to_string(bitmap_bytes.size()) + ".");
  }
  gdi::SetBitmapBits(dst_picture.Image().Handle, count, bitmap_bytes);
  dst_picture.SetPicture(dst_picture.Image());
  dst_picture.Refresh();
}

}  // namespace bitmap
