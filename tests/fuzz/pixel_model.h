// Reference pixel conversions for the fuzz targets, written from the device
// interface's documented formats: device pixels of 2, 3 or 4 bytes (at a
// depth of 16, 5-6-5 little-endian with red high, and at 15, 5-5-5 with bit
// 15 unused; blue, green, red; blue, green, red, unused) and
// 24-bit DIB pixels (blue, green, red). Widening repeats a channel's top
// bits, narrowing drops its low bits, drawing sets the unused byte to 0xFF.
#ifndef TESTS_FUZZ_PIXEL_MODEL_H_
#define TESTS_FUZZ_PIXEL_MODEL_H_

#include <array>
#include <cstddef>
#include <cstdint>

namespace fuzz {

using Bgr = std::array<uint8_t, 3>;

// A depth's bits per pixel: 15-bit pixels take 16.
inline int32_t BitsPerPixelOf(int32_t depth) { return depth == 15 ? 16 : depth; }

inline size_t BytesPerPixel(int32_t depth) {
  return static_cast<size_t>(BitsPerPixelOf(depth) / 8);
}

// Bytes per device scan line: the pixels' bytes brought up to an even count.
inline int64_t DeviceLineBytes(int64_t width, int32_t depth) {
  const int64_t bytes = width * (BitsPerPixelOf(depth) / 8);
  return bytes + bytes % 2;
}

// Bytes per 24-bit DIB scan line: brought up to a multiple of 4.
inline int64_t DibLineBytes(int64_t width) { return (width * 3 + 3) / 4 * 4; }

inline uint8_t Widen5(unsigned v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }
inline uint8_t Widen6(unsigned v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

// The device pixel at `pixel` as blue, green, red.
inline Bgr DeviceToBgr(int32_t bits_per_pixel, const uint8_t* pixel) {
  if (bits_per_pixel == 15) {
    const unsigned v = pixel[0] + 256u * pixel[1];
    return {Widen5(v & 31u), Widen5((v >> 5) & 31u), Widen5((v >> 10) & 31u)};
  }
  if (bits_per_pixel == 16) {
    const unsigned v = pixel[0] + 256u * pixel[1];
    return {Widen5(v & 31u), Widen6((v >> 5) & 63u), Widen5(v >> 11)};
  }
  return {pixel[0], pixel[1], pixel[2]};
}

// Writes blue, green, red as the device pixel at `pixel`.
inline void BgrToDevice(int32_t bits_per_pixel, const Bgr& bgr, uint8_t* pixel) {
  if (bits_per_pixel == 15) {
    const unsigned v = (bgr[2] >> 3u) * 1024u + (bgr[1] >> 3u) * 32u + (bgr[0] >> 3u);
    pixel[0] = static_cast<uint8_t>(v % 256u);
    pixel[1] = static_cast<uint8_t>(v / 256u);
    return;
  }
  if (bits_per_pixel == 16) {
    const unsigned v = (bgr[2] >> 3u) * 2048u + (bgr[1] >> 2u) * 32u + (bgr[0] >> 3u);
    pixel[0] = static_cast<uint8_t>(v % 256u);
    pixel[1] = static_cast<uint8_t>(v / 256u);
    return;
  }
  pixel[0] = bgr[0];
  pixel[1] = bgr[1];
  pixel[2] = bgr[2];
  if (bits_per_pixel == 32) pixel[3] = 0xFF;
}

}  // namespace fuzz

#endif  // TESTS_FUZZ_PIXEL_MODEL_H_
