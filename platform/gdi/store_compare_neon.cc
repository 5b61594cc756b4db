// Store-and-compare kernels for 64-bit ARM NEON: 16 bytes or 16 pixels a
// step, the units that differ from the old narrowed to four bits each of one
// 64-bit word. A run of a step or more ends with a last step that overlaps
// the one before it, so that no byte past the run is read or written; a
// shorter run goes through the plain loop. In place, the overlapping step
// reads back bytes already stored, which compare equal: their change was
// found by the step before.
#include "platform/gdi/store_compare_internal.h"

#if defined(__aarch64__)
#include <arm_neon.h>

#include <algorithm>
#include <bit>

namespace gdi::internal {
namespace {

constexpr size_t kStep = 16;

// Four bits for each of the 16 lanes of `differs` (all ones or zero each).
uint64_t LaneMask(uint8x16_t differs) {
  return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(differs), 4)), 0);
}

// Notes the lanes of a step starting at unit `first` whose bits are set.
void NoteLanes(ChangeBounds& bounds, uint64_t mask, size_t first) {
  if (mask == 0) return;
  bounds.Note(first + static_cast<size_t>(std::countr_zero(mask)) / 4,
              first + (63 - static_cast<size_t>(std::countl_zero(mask))) / 4 + 1);
}

}  // namespace

ChangedRange CopyCompareNeon(std::span<const uint8_t> src, std::span<const uint8_t> old,
                             std::span<uint8_t> dst) {
  const size_t n = UnitsOf(src, 1, old, dst, 1);
  if (n < kStep) return CopyComparePlain(src, old, dst);
  ChangeBounds bounds;
  for (size_t x = 0; x < n; x += kStep) {
    x = std::min(x, n - kStep);
    const uint8x16_t now = vld1q_u8(src.data() + x);
    const uint8x16_t differs = vmvnq_u8(vceqq_u8(now, vld1q_u8(old.data() + x)));
    vst1q_u8(dst.data() + x, now);
    NoteLanes(bounds, LaneMask(differs), x);
  }
  return bounds.Range();
}

ChangedRange Bgr24ToBgrx32CompareNeon(std::span<const uint8_t> src, std::span<const uint8_t> old,
                                      std::span<uint8_t> dst) {
  const size_t n = UnitsOf(src, 3, old, dst, 4);
  if (n < kStep) return Bgr24ToBgrx32ComparePlain(src, old, dst);
  const uint8x16_t unused = vdupq_n_u8(0xFF);
  ChangeBounds bounds;
  for (size_t x = 0; x < n; x += kStep) {
    x = std::min(x, n - kStep);
    const uint8x16x3_t bgr = vld3q_u8(src.data() + 3 * x);
    const uint8x16x4_t before = vld4q_u8(old.data() + 4 * x);
    const uint8x16_t same =
        vandq_u8(vandq_u8(vceqq_u8(bgr.val[0], before.val[0]), vceqq_u8(bgr.val[1], before.val[1])),
                 vandq_u8(vceqq_u8(bgr.val[2], before.val[2]), vceqq_u8(unused, before.val[3])));
    vst4q_u8(dst.data() + 4 * x, uint8x16x4_t{{bgr.val[0], bgr.val[1], bgr.val[2], unused}});
    NoteLanes(bounds, LaneMask(vmvnq_u8(same)), x);
  }
  return bounds.Range();
}

}  // namespace gdi::internal

#endif  // defined(__aarch64__)
