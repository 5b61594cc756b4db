// The device pixel formats: which depths a bitmap may have, how many bits a
// pixel of each takes, and the conversion of one scan line between a format
// and the B, G, R triples of a 24-bit DIB.
// Internal to the device interface and its tests.
#ifndef PLATFORM_GDI_PIXEL_FORMATS_INTERNAL_H_
#define PLATFORM_GDI_PIXEL_FORMATS_INTERNAL_H_

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/gdi/gdi.h"
#include "platform/gdi/store_compare_internal.h"

namespace gdi::internal {

// 15, 16, 24 or 32.
bool IsSupportedDepth(int32_t depth);

// 15-bit pixels are stored in 16 bits, the top bit unused.
int32_t BitsPerPixelOf(int32_t depth);

// The header of a 24-bit BI_RGB DIB, the only kind the calls exchange.
bool IsDib24Header(const BITMAPINFOHEADER& header);

// One device scan line of `pixels` pixels at `depth` into B, G, R triples.
// Both spans start at the first pixel and hold at least the pixels' bytes.
void DeviceRowToDib(int32_t depth, std::span<const uint8_t> src, std::span<uint8_t> dst,
                    size_t pixels);

// The bytes a drawing of `rows` lines of `pixels` B, G, R triples into a
// bitmap of `depth` reads and writes in all, source and destination: what
// StoreDibRow's kernel may depend on.
inline size_t DibDrawingBytes(size_t pixels, size_t rows, int32_t depth) {
  return pixels * rows * static_cast<size_t>(3 + BitsPerPixelOf(depth) / 8);
}

// B, G, R triples into one device scan line of `pixels` pixels at `depth`,
// returning the pixels whose bytes differ from those of `old`, which is
// either `dst` itself or a run of the same pixels apart from it (as the
// store-and-compare kernels take it). All three spans start at the first
// pixel and hold at least the pixels' bytes. `write_bytes` is the
// DibDrawingBytes of the whole drawing that the line is part of: the kernel
// may depend on it (Bgr24ToBgrx32CompareFor).
ChangedRange StoreDibRow(int32_t depth, std::span<const uint8_t> src, std::span<const uint8_t> old,
                         std::span<uint8_t> dst, size_t pixels, size_t write_bytes);

}  // namespace gdi::internal

#endif  // PLATFORM_GDI_PIXEL_FORMATS_INTERNAL_H_
