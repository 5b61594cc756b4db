// The repacking of rows the two transfers share, between a PixelArray, whose
// rows have no gaps, and a device's scan lines, which may be padded.
#ifndef BITMAP_TRANSFER_INTERNAL_H_
#define BITMAP_TRANSFER_INTERNAL_H_

#include <cstddef>
#include <cstdint>
#include <span>

#include "bitmap/surface/picture_surface.h"
#include "platform/gdi/gdi.h"

namespace bitmap::internal {

// The record of the box's persistent image, zero-filled and then filled by
// GetObjectA; all zero when that fails.
gdi::BITMAP ReadBitmapRecord(PictureSurface& box);

// Copies the first `row_bytes` bytes of every row that both buffers hold
// whole, rows being `src_stride` bytes apart in `src` and `dst_stride` apart
// in `dst`. Bytes past `row_bytes` in each `dst` row are left as they are.
// Requires row_bytes <= both strides; a zero stride copies nothing.
void CopyRows(std::span<const uint8_t> src, size_t src_stride, std::span<uint8_t> dst,
              size_t dst_stride, size_t row_bytes);

}  // namespace bitmap::internal

#endif  // BITMAP_TRANSFER_INTERNAL_H_
