// The plain row conversions: they run anywhere, and are the rule the vector
// kernels match.
#include "platform/gdi/row_kernel_variants_internal.h"

namespace gdi::internal {

// The plain loops write byte by byte, so they hold on any byte order.
void Bgr24ToBgrx32Plain(std::span<const uint8_t> src, std::span<uint8_t> dst) {
  const size_t n = Pixels(src, kBgrBytes, dst, kBgrxBytes);
  // __restrict promises the compiler that the two rows don't overlap, so a conversion in place
  // through this loop would be undefined.
  const uint8_t* __restrict s = src.data();
  uint8_t* __restrict d = dst.data();
  for (size_t x = 0; x < n; ++x) {
    d[4 * x] = s[3 * x];
    d[4 * x + 1] = s[3 * x + 1];
    d[4 * x + 2] = s[3 * x + 2];
    // Written for each pixel, so the result never depends on what the destination held before.
    d[4 * x + 3] = kUnusedByte;
  }
}

void Bgrx32ToBgr24Plain(std::span<const uint8_t> src, std::span<uint8_t> dst) {
  const size_t n = Pixels(src, kBgrxBytes, dst, kBgrBytes);
  const uint8_t* __restrict s = src.data();
  uint8_t* __restrict d = dst.data();
  for (size_t x = 0; x < n; ++x) {
    d[3 * x] = s[4 * x];
    d[3 * x + 1] = s[4 * x + 1];
    // The source's fourth byte, s[4 * x + 3], is never read, so its value can't affect the result.
    d[3 * x + 2] = s[4 * x + 2];
  }
}

void Bgr24ToRgb565Plain(std::span<const uint8_t> src, std::span<uint8_t> dst) {
  const size_t n = Pixels(src, kBgrBytes, dst, k565Bytes);
  const uint8_t* __restrict s = src.data();
  uint8_t* __restrict d = dst.data();
  for (size_t x = 0; x < n; ++x) {
    // Low bits are cut off, not rounded. B, G, R = 0x12, 0x34, 0x56 gives 2, 13 and 10, so v =
    // 0x5000 | 0x01A0 | 0x0002 = 0x51A2, stored as A2 51.
    const unsigned v = ((unsigned{s[3 * x + 2]} >> 3) << 11) |
                       ((unsigned{s[3 * x + 1]} >> 2) << 5) | (unsigned{s[3 * x]} >> 3);
    d[2 * x] = static_cast<uint8_t>(v & 0xFFu);
    d[2 * x + 1] = static_cast<uint8_t>(v >> 8);
  }
}

void Rgb565ToBgr24Plain(std::span<const uint8_t> src, std::span<uint8_t> dst) {
  const size_t n = Pixels(src, k565Bytes, dst, kBgrBytes);
  const uint8_t* __restrict s = src.data();
  uint8_t* __restrict d = dst.data();
  for (size_t x = 0; x < n; ++x) {
    const unsigned v = unsigned{s[2 * x]} | (unsigned{s[2 * x + 1]} << 8);
    // v holds at most 16 bits, so the shift alone leaves five and no mask is needed.
    const unsigned r5 = v >> 11;
    const unsigned g6 = (v >> 5) & 0x3Fu;
    const unsigned b5 = v & 0x1Fu;
    // The top bits are repeated below, so that the full range is reached: 31 becomes 248 | 7 =
    // 255, 16 becomes 132 and 0 stays 0.
    d[3 * x] = static_cast<uint8_t>((b5 << 3) | (b5 >> 2));
    // Six bits need only two more: 63 becomes 252 | 3 = 255.
    d[3 * x + 1] = static_cast<uint8_t>((g6 << 2) | (g6 >> 4));
    d[3 * x + 2] = static_cast<uint8_t>((r5 << 3) | (r5 >> 2));
  }
}

namespace {

// `level` must be at most 31, as the cast drops higher bits: 32 would come out as 8.
uint8_t Widen5(unsigned level) { return static_cast<uint8_t>((level << 3) | (level >> 2)); }

}  // namespace

void Bgr24ToRgb555Plain(std::span<const uint8_t> src, std::span<uint8_t> dst) {
  const size_t n = Pixels(src, kBgrBytes, dst, k565Bytes);
  const uint8_t* __restrict s = src.data();
  uint8_t* __restrict d = dst.data();
  for (size_t x = 0; x < n; ++x) {
    // Green keeps five bits here and bit 15 stays zero: B, G, R = 0x12, 0x34, 0x56 gives 0x2800 |
    // 0x00C0 | 0x0002 = 0x28C2.
    const unsigned v = ((unsigned{s[3 * x + 2]} >> 3) << 10) |
                       ((unsigned{s[3 * x + 1]} >> 3) << 5) | (unsigned{s[3 * x]} >> 3);
    d[2 * x] = static_cast<uint8_t>(v & 0xFFu);
    d[2 * x + 1] = static_cast<uint8_t>(v >> 8);
  }
}

void Rgb555ToBgr24Plain(std::span<const uint8_t> src, std::span<uint8_t> dst) {
  const size_t n = Pixels(src, k565Bytes, dst, kBgrBytes);
  const uint8_t* __restrict s = src.data();
  uint8_t* __restrict d = dst.data();
  for (size_t x = 0; x < n; ++x) {
    const unsigned v = unsigned{s[2 * x]} | (unsigned{s[2 * x + 1]} << 8);
    d[3 * x] = Widen5(v & 0x1Fu);
    d[3 * x + 1] = Widen5((v >> 5) & 0x1Fu);
    // Bit 15 may be set in the source, so red needs the mask here, unlike in the 565 loop.
    d[3 * x + 2] = Widen5((v >> 10) & 0x1Fu);
  }
}

}  // namespace gdi::internal
