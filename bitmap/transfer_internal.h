// Pieces the two transfers share and their tests check: the DIB header both
// DIB calls are given, and the repacking of rows between a PixelArray, whose
// rows have no gaps, and a device's scan lines, which may be padded.
#ifndef BITMAP_TRANSFER_INTERNAL_H_
#define BITMAP_TRANSFER_INTERNAL_H_

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/gdi/gdi.h"

namespace bitmap::internal {

// A zero-filled header for a bottom-up 24-bit BI_RGB DIB of width x height:
// biSize 40, biWidth, biHeight, biPlanes 1, biBitCount 24; every other of its
// 1064 bytes, the colour table included, is zero.
gdi::BITMAPINFO MakeDibHeader(int32_t width, int32_t height);

// Copies the first `row_bytes` bytes of every row that both buffers hold
// whole, rows being `src_stride` bytes apart in `src` and `dst_stride` apart
// in `dst`. Bytes past `row_bytes` in each `dst` row are left as they are.
// Requires row_bytes <= both strides; a zero stride copies nothing.
void CopyRows(std::span<const uint8_t> src, size_t src_stride, std::span<uint8_t> dst,
              size_t dst_stride, size_t row_bytes);

}  // namespace bitmap::internal

#endif  // BITMAP_TRANSFER_INTERNAL_H_
