/*
 * Fetches the bitmap record behind a picture box and repacks rows between buffers of different
 * strides, which ScanLines relies on around its device calls.
 */
#include "bitmap/transfer_internal.h"

#include <algorithm>
#include <cstring>

namespace bitmap::internal {

gdi::BITMAP ReadBitmapRecord(PictureSurface& box) {
  gdi::BITMAP bm{};
  gdi::GetObjectA(box.Image().Handle, static_cast<int32_t>(sizeof(gdi::BITMAP)), bm);
  return bm;
}

void CopyRows(std::span<const uint8_t> src, size_t src_stride, std::span<uint8_t> dst,
              size_t dst_stride, size_t row_bytes) {
  if (src_stride == 0 || dst_stride == 0 || row_bytes == 0) return;
  row_bytes = std::min({row_bytes, src_stride, dst_stride});
  // Division drops a partial last row: 10 bytes at stride 4 count as 2 rows.
  const size_t rows = std::min(src.size() / src_stride, dst.size() / dst_stride);
  for (size_t row = 0; row < rows; ++row) {
    std::memcpy(dst.data() + row * dst_stride, src.data() + row * src_stride, row_bytes);
  }
}

}  // namespace bitmap::internal
