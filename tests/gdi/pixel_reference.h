// Plain per-pixel models of the device formats and the 24-bit DIB layout,
// written independently of the row converters under test.
#ifndef TESTS_GDI_PIXEL_REFERENCE_H_
#define TESTS_GDI_PIXEL_REFERENCE_H_

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/gdi/gdi.h"

namespace gdi_test {

// Computes where a pixel lies in a device bitmap or a bottom-up DIB and converts it to and from
// blue, green, red, one pixel at a time. The stride helpers feed the offset helpers, and DibPixel
// reads through DibOffset. Coordinates count from the picture's top-left corner in both layouts,
// and the helpers do not check ranges, so callers pass sizes and positions that are valid.
struct Bgr {
  uint8_t b, g, r;
  bool operator==(const Bgr&) const = default;
};

// Bytes per pixel at a depth: 15-bit pixels take 16 bits.
inline size_t PixelBytes(int32_t depth) { return static_cast<size_t>((depth + 7) / 8); }

inline size_t DeviceStride(int32_t width, int32_t bpp) {
  const size_t bytes = static_cast<size_t>(width) * PixelBytes(bpp);
  return bytes % 2 == 0 ? bytes : bytes + 1;
}

inline size_t DibStride(int32_t width) {
  const size_t bytes = static_cast<size_t>(width) * 3;
  return (bytes + 3) / 4 * 4;
}

// Device rows run top-down: pixel (2, 1) of a 24-bit bitmap 3 wide is at 10 + 6 = 16.
inline size_t DeviceOffset(int32_t x, int32_t y, int32_t width, int32_t bpp) {
  return static_cast<size_t>(y) * DeviceStride(width, bpp) +
         static_cast<size_t>(x) * PixelBytes(bpp);
}

// (x, y) counted from the picture's top-left corner; the DIB is bottom-up.
inline size_t DibOffset(int32_t x, int32_t y, int32_t width, int32_t height) {
  return static_cast<size_t>(height - 1 - y) * DibStride(width) + static_cast<size_t>(x) * 3;
}

// Expects value below 2^bits. Refilling the low bits from the top makes full intensity reach 255:
// 31 in 5 bits gives 248 | 7, where a shift alone would stop at 248.
inline uint8_t Widen(unsigned value, int bits) {
  const unsigned wide = value << (8 - bits);
  return static_cast<uint8_t>(wide | (wide >> bits));
}

inline Bgr DecodeDevicePixel(const uint8_t* p, int32_t bpp) {
  if (bpp == 15) {
    const unsigned v = p[0] + 256u * p[1];
    // The last % 32 drops bit 15, which carries no colour.
    return {Widen(v % 32, 5), Widen(v / 32 % 32, 5), Widen(v / 1024 % 32, 5)};
  }
  if (bpp == 16) {
    const unsigned v = p[0] + 256u * p[1];
    return {Widen(v % 32, 5), Widen(v / 32 % 64, 6), Widen(v / 2048, 5)};
  }
  return {p[0], p[1], p[2]};
}

// Division drops the low bits, so a round trip can lose detail: 100 becomes 12 in 5 bits and
// widens back to 99.
inline void EncodeDevicePixel(Bgr c, int32_t bpp, uint8_t* p) {
  if (bpp == 15) {
    const unsigned v = (c.r / 8u) * 1024u + (c.g / 8u) * 32u + c.b / 8u;
    p[0] = static_cast<uint8_t>(v % 256);
    p[1] = static_cast<uint8_t>(v / 256);
    return;
  }
  if (bpp == 16) {
    const unsigned v = (c.r / 8u) * 2048u + (c.g / 4u) * 32u + c.b / 8u;
    p[0] = static_cast<uint8_t>(v % 256);
    p[1] = static_cast<uint8_t>(v / 256);
    return;
  }
  p[0] = c.b;
  p[1] = c.g;
  p[2] = c.r;
  if (bpp == 32) p[3] = 0xFF;
}

inline Bgr DibPixel(const std::vector<uint8_t>& dib, int32_t x, int32_t y, int32_t width,
                    int32_t height) {
  const size_t o = DibOffset(x, y, width, height);
  return {dib[o], dib[o + 1], dib[o + 2]};
}

inline std::vector<uint8_t> RandomBytes(size_t size, unsigned seed) {
  std::mt19937 engine(seed);
  // Draws int because the standard does not allow uint8_t as this distribution's type.
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(byte(engine));
  return bytes;
}

// Returns a copy, so later drawing does not alter it. A bad handle and an empty bitmap both give
// an empty vector.
inline std::vector<uint8_t> Bytes(gdi::HBITMAP bitmap) {
  const auto view = gdi::AccessBitmap(bitmap);
  if (!view) return {};
  return {view->bits.begin(), view->bits.end()};
}

}  // namespace gdi_test

#endif  // TESTS_GDI_PIXEL_REFERENCE_H_
