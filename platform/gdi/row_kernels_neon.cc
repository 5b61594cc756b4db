// The NEON row conversions (64-bit ARM).
#include "platform/gdi/row_kernel_variants_internal.h"

#if defined(__aarch64__)
#include <arm_neon.h>

namespace gdi::internal {

// NEON: the structure loads and stores (ld3/st3, ld4/st4, ld2/st2) split 16
// pixels into one register per byte of a pixel and join them again, so each
// conversion is a whole step of 16 pixels that reads and writes exactly their
// bytes; the last 0..15 pixels go through the plain loop.
constexpr size_t kNeonPixels = 16;

void Bgr24ToBgrx32Neon(std::span<const uint8_t> src, std::span<uint8_t> dst) {
  const size_t n = Pixels(src, kBgrBytes, dst, kBgrxBytes);
  const uint8x16_t unused = vdupq_n_u8(kUnusedByte);
  size_t x = 0;
  for (; x + kNeonPixels <= n; x += kNeonPixels) {
    const uint8x16x3_t bgr = vld3q_u8(src.data() + 3 * x);
    vst4q_u8(dst.data() + 4 * x, uint8x16x4_t{{bgr.val[0], bgr.val[1], bgr.val[2], unused}});
  }
  Bgr24ToBgrx32Plain(src.subspan(3 * x), dst.subspan(4 * x));
}

void Bgrx32ToBgr24Neon(std::span<const uint8_t> src, std::span<uint8_t> dst) {
  const size_t n = Pixels(src, kBgrxBytes, dst, kBgrBytes);
  size_t x = 0;
  for (; x + kNeonPixels <= n; x += kNeonPixels) {
    const uint8x16x4_t bgrx = vld4q_u8(src.data() + 4 * x);
    vst3q_u8(dst.data() + 3 * x, uint8x16x3_t{{bgrx.val[0], bgrx.val[1], bgrx.val[2]}});
  }
  Bgrx32ToBgr24Plain(src.subspan(4 * x), dst.subspan(3 * x));
}

// The 16-bit pixel's low byte is green's bits 2..4 over blue's top five, its
// high byte red's top five over green's top three: each a shift-and-insert.
void Bgr24ToRgb565Neon(std::span<const uint8_t> src, std::span<uint8_t> dst) {
  const size_t n = Pixels(src, kBgrBytes, dst, k565Bytes);
  size_t x = 0;
  for (; x + kNeonPixels <= n; x += kNeonPixels) {
    const uint8x16x3_t bgr = vld3q_u8(src.data() + 3 * x);
    const uint8x16_t low = vsliq_n_u8(vshrq_n_u8(bgr.val[0], 3), vshrq_n_u8(bgr.val[1], 2), 5);
    const uint8x16_t high = vsriq_n_u8(bgr.val[2], bgr.val[1], 5);
    vst2q_u8(dst.data() + 2 * x, uint8x16x2_t{{low, high}});
  }
  Bgr24ToRgb565Plain(src.subspan(3 * x), dst.subspan(2 * x));
}

// Each channel's bits are put at the top of a byte, then its top bits are
// inserted again below them (shift right and insert), as the plain loop
// repeats them.
void Rgb565ToBgr24Neon(std::span<const uint8_t> src, std::span<uint8_t> dst) {
  const size_t n = Pixels(src, k565Bytes, dst, kBgrBytes);
  size_t x = 0;
  for (; x + kNeonPixels <= n; x += kNeonPixels) {
    const uint8x16x2_t v = vld2q_u8(src.data() + 2 * x);
    const uint8x16_t low = v.val[0];
    const uint8x16_t high = v.val[1];
    const uint8x16_t blue = vshlq_n_u8(low, 3);
    // Green's six bits on top: high's bits 0..2, then low's bits 5..7.
    const uint8x16_t green = vsriq_n_u8(vshlq_n_u8(high, 5), low, 3);
    vst3q_u8(dst.data() + 3 * x,
             uint8x16x3_t{{vsriq_n_u8(blue, blue, 5), vsriq_n_u8(green, green, 6),
                           vsriq_n_u8(high, high, 5)}});
  }
  Rgb565ToBgr24Plain(src.subspan(2 * x), dst.subspan(3 * x));
}

}  // namespace gdi::internal
#endif  // defined(__aarch64__)
