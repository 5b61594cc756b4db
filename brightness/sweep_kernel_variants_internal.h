// The sweep's block kernels, one for each instruction set, each in its own
// file (sweep_kernels_<set>.cc) and each giving exactly the plain kernel's
// bytes; sweep_kernels.cc names them in one table. What they share: the
// plain loop for runs shorter than a vector, and the prefetch of the rows
// ahead. Internal to brightness/.
#ifndef BRIGHTNESS_SWEEP_KERNEL_VARIANTS_INTERNAL_H_
#define BRIGHTNESS_SWEEP_KERNEL_VARIANTS_INTERNAL_H_

#include <cstddef>
#include <cstdint>
#include <span>

#include "brightness/sweep_kernels_internal.h"

namespace brightness::internal {

void MapBlockPlain(const RunBlock& block, const ByteTable& table);
#if defined(__x86_64__)
void MapBlockSsse3(const RunBlock& block, const ByteTable& table);
void MapBlockAvx2(const RunBlock& block, const ByteTable& table);
void MapBlockAvx512(const RunBlock& block, const ByteTable& table);
#elif defined(__aarch64__)
void MapBlockNeon(const RunBlock& block, const ByteTable& table);
#endif

// The plain rule for one run: the rule every vector kernel must match byte for
// byte, also used by them for runs shorter than a vector.
void MapRunPlain(std::span<uint8_t> run, const ByteTable& table, size_t bytes_per_pixel);

// A block of a few columns reads a short run from each of many rows, a whole
// row apart: the hardware prefetcher follows runs along a row, not from row to
// row, so without help every row waits for memory once the picture is larger
// than the caches. Each kernel therefore asks, before row r, for the cache
// lines of the run kRowsAhead rows further on (on a picture of 4000 x 3000,
// 8 to 32 rows ahead measured alike). A prefetch only moves lines into the
// caches, so the bytes written stay the same; long runs are left to the
// hardware, which follows them. Always inlined: GCC takes a function whose
// only effect is a prefetch for one without effects and drops its calls.
inline constexpr size_t kRowsAhead = 16;
inline constexpr size_t kCacheLine = 64;
inline constexpr size_t kLongestPrefetchedRun = 4 * kCacheLine;

[[gnu::always_inline]] inline void PrefetchRunAhead(const RunBlock& block, size_t r) {
  if (block.run_bytes > kLongestPrefetchedRun || r + kRowsAhead >= block.rows) return;
  uint8_t* const run = block.bytes.data() + (r + kRowsAhead) * block.stride;
  // The last byte's line too: a run need not start on a line.
  for (size_t i = 0; i < block.run_bytes; i += kCacheLine) __builtin_prefetch(run + i, 1);
  __builtin_prefetch(run + block.run_bytes - 1, 1);
}

// 0xff in the fourth byte of every pixel of 4 bytes: the byte that stays.
inline constexpr uint32_t kFourthByteMask = 0xff000000u;

}  // namespace brightness::internal

#endif  // BRIGHTNESS_SWEEP_KERNEL_VARIANTS_INTERNAL_H_
