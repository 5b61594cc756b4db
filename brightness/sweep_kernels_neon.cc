// The NEON sweep kernel (64-bit ARM).
#include "brightness/sweep_kernel_variants_internal.h"

#if defined(__aarch64__)
#include <arm_neon.h>

namespace brightness::internal {
namespace {

// NEON: tbl looks up 16 bytes in a table of up to 64 bytes in four registers
// and gives 0 for an index past it; tbx does the same but leaves the byte it
// is given for such an index. So tbl on the table's first quarter, then tbx on
// each further quarter with the index less 64, 128 and 192 (which wraps below
// zero to an index past 63 for every byte of an earlier quarter), leaves each
// byte v with entry v. At 4 bytes a pixel a bit select then puts the fourth
// byte of every pixel back; vectors start a whole number of 16 bytes into a
// run, which starts at a pixel, so that byte is byte 3 of every 4.
//
// A run shorter than one vector goes through the plain loop. A run longer than
// a vector but not a whole number of them ends with a vector that overlaps the
// one before: it is loaded and mapped before any byte of the run is stored,
// so the overlapped bytes get the same value twice, and no byte outside the
// run is read or written.

struct NeonTable {
  uint8x16x4_t quarter[4];  // entries 0..63, 64..127, 128..191, 192..255
};

NeonTable MakeNeonTable(const ByteTable& table) {
  NeonTable t;
  for (size_t i = 0; i < 4; ++i) t.quarter[i] = vld1q_u8_x4(table.data() + 64 * i);
  return t;
}

inline uint8x16_t MapVectorNeon(uint8x16_t in, const NeonTable& t, uint8x16_t keep) {
  const uint8x16_t quarter = vdupq_n_u8(64);
  uint8x16_t index = in;
  uint8x16_t out = vqtbl4q_u8(t.quarter[0], index);
  index = vsubq_u8(index, quarter);
  out = vqtbx4q_u8(out, t.quarter[1], index);
  index = vsubq_u8(index, quarter);
  out = vqtbx4q_u8(out, t.quarter[2], index);
  index = vsubq_u8(index, quarter);
  out = vqtbx4q_u8(out, t.quarter[3], index);
  return vbslq_u8(keep, in, out);
}

void MapRunNeon(std::span<uint8_t> run, const NeonTable& t, uint8x16_t keep, const ByteTable& table,
                size_t bytes_per_pixel) {
  constexpr size_t kWidth = 16;
  const size_t n = run.size();
  if (n < kWidth) {
    MapRunPlain(run, table, bytes_per_pixel);
    return;
  }
  uint8_t* const bytes = run.data();
  const uint8x16_t last = MapVectorNeon(vld1q_u8(bytes + n - kWidth), t, keep);
  size_t i = 0;
  // Four vectors a step, whose lookups do not wait on each other.
  for (; i + 4 * kWidth < n; i += 4 * kWidth) {
    const uint8x16x4_t in = vld1q_u8_x4(bytes + i);
    const uint8x16x4_t out = {{MapVectorNeon(in.val[0], t, keep), MapVectorNeon(in.val[1], t, keep),
                               MapVectorNeon(in.val[2], t, keep),
                               MapVectorNeon(in.val[3], t, keep)}};
    vst1q_u8_x4(bytes + i, out);
  }
  for (; i + kWidth < n; i += kWidth) {
    vst1q_u8(bytes + i, MapVectorNeon(vld1q_u8(bytes + i), t, keep));
  }
  vst1q_u8(bytes + n - kWidth, last);
}

}  // namespace

void MapBlockNeon(const RunBlock& block, const ByteTable& table) {
  if (block.bytes_per_pixel > 4) return MapBlockPlain(block, table);
  const NeonTable t = MakeNeonTable(table);
  const auto c = static_cast<size_t>(block.bytes_per_pixel);
  const uint8x16_t keep =
      c == 4 ? vreinterpretq_u8_u32(vdupq_n_u32(kFourthByteMask)) : vdupq_n_u8(0);
  for (size_t r = 0; r < block.rows; ++r) {
    PrefetchRunAhead(block, r);
    MapRunNeon(block.bytes.subspan(r * block.stride, block.run_bytes), t, keep, table, c);
  }
}

}  // namespace brightness::internal

#endif  // defined(__aarch64__)
