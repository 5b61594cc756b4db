// Store-and-compare kernels for x86-64 AVX2: 32 bytes a vector, the bytes
// that differ from the old found by a byte compare and its movemask. A run
// that does not start on a vector boundary starts with a whole vector that
// overlaps the first aligned one, and a run of a vector or more ends with one
// or two vectors, the last overlapping the one before it, so that no byte
// past the run is read or written; a shorter run goes through the plain loop.
// As in the AVX-512 kernels, no load follows a store that overlaps it in part
// (it would wait for the store to leave the store buffer): the last vectors'
// old bytes are loaded before they are stored, and the first vector is stored
// last. In place, overlapping vectors compare the same old bytes.
#include "platform/gdi/store_compare_internal.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <algorithm>

namespace gdi::internal {
namespace {

constexpr size_t kVector = 32;

__attribute__((target("avx2"))) __m256i Load32(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
__attribute__((target("avx2"))) void Store32(uint8_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}
__attribute__((target("avx2"))) __m128i Load16(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// One bit per byte of `now` that differs from `before`.
__attribute__((target("avx2"))) uint32_t Differing(__m256i now, __m256i before) {
  return ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(now, before)));
}

// The 8 pixels' 24 bytes from `s`, as two lanes: the first 4 pixels at the
// start of the low one, the last 4 at byte 4 of the high one.
__attribute__((target("avx2"))) __m256i LoadEightBgr(const uint8_t* s) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(s)), Load16(s + 8), 1);
}

// Those 8 pixels as B, G, R, 0xFF quads.
__attribute__((target("avx2"))) __m256i SpreadEight(const uint8_t* s) {
  // B, G, R of each pixel to its quad, the fourth byte zero, then 0xFF.
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                          4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
  const __m256i unused = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  return _mm256_or_si256(_mm256_shuffle_epi8(LoadEightBgr(s), spread), unused);
}

}  // namespace

__attribute__((target("avx2"))) ChangedRange CopyCompareAvx2(std::span<const uint8_t> src,
                                                             std::span<const uint8_t> old,
                                                             std::span<uint8_t> dst) {
  const size_t n = UnitsOf(src, 1, old, dst, 1);
  if (n < kVector) return CopyComparePlain(src, old, dst);
  const uint8_t* s = src.data();
  const uint8_t* o = old.data();
  uint8_t* d = dst.data();
  MaskBounds bounds;
  const size_t head = UnitsToAlignment(d, 1, kVector);
  __m256i first = _mm256_setzero_si256();
  if (head > 0) {
    first = Load32(s);
    bounds.Note(Differing(first, Load32(o)), 0);
  }
  size_t x = head;
  for (; x + 2 * kVector <= n; x += 2 * kVector) {
    const __m256i a = Load32(s + x);
    const __m256i b = Load32(s + x + kVector);
    const uint64_t mask =
        Differing(a, Load32(o + x)) | uint64_t{Differing(b, Load32(o + x + kVector))} << kVector;
    Store32(d + x, a);
    Store32(d + x + kVector, b);
    bounds.Note(mask, x);
  }
  // Fewer than two vectors remain: the last ends the run, and the one before
  // it, where more than one remains, starts where the loop stopped.
  const size_t last = n - kVector;
  if (x < last) {
    const __m256i a = Load32(s + x);
    const __m256i b = Load32(s + last);
    const uint32_t mask_a = Differing(a, Load32(o + x));
    const uint32_t mask_b = Differing(b, Load32(o + last));
    Store32(d + x, a);
    Store32(d + last, b);
    bounds.Note(mask_a, x);
    bounds.Note(mask_b, last);
  } else if (x < n) {
    const __m256i b = Load32(s + last);
    bounds.Note(Differing(b, Load32(o + last)), last);
    Store32(d + last, b);
  }
  if (head > 0) Store32(d, first);
  return bounds.Range(1);
}

__attribute__((target("avx2"))) ChangedRange Bgr24ToBgrx32CompareAvx2(std::span<const uint8_t> src,
                                                                      std::span<const uint8_t> old,
                                                                      std::span<uint8_t> dst) {
  constexpr size_t kPixels = 8;
  const size_t n = UnitsOf(src, 3, old, dst, 4);
  if (n < kPixels) return Bgr24ToBgrx32ComparePlain(src, old, dst);
  const uint8_t* s = src.data();
  const uint8_t* o = old.data();
  uint8_t* d = dst.data();
  MaskBounds bounds;
  const size_t head = UnitsToAlignment(d, 4, kVector);
  __m256i first = _mm256_setzero_si256();
  if (head > 0) {
    first = SpreadEight(s);
    bounds.Note(Differing(first, Load32(o)), 0);
  }
  size_t x = head;
  for (; x + 2 * kPixels <= n; x += 2 * kPixels) {
    const __m256i a = SpreadEight(s + 3 * x);
    const __m256i b = SpreadEight(s + 3 * (x + kPixels));
    const uint64_t mask = Differing(a, Load32(o + 4 * x)) |
                          uint64_t{Differing(b, Load32(o + 4 * x + kVector))} << kVector;
    Store32(d + 4 * x, a);
    Store32(d + 4 * x + kVector, b);
    bounds.Note(mask, 4 * x);
  }
  // Fewer than two groups remain: the last ends the run, and the one before
  // it, where more than one remains, starts where the loop stopped.
  const size_t last = n - kPixels;
  if (x < last) {
    const __m256i a = SpreadEight(s + 3 * x);
    const __m256i b = SpreadEight(s + 3 * last);
    const uint32_t mask_a = Differing(a, Load32(o + 4 * x));
    const uint32_t mask_b = Differing(b, Load32(o + 4 * last));
    Store32(d + 4 * x, a);
    Store32(d + 4 * last, b);
    bounds.Note(mask_a, 4 * x);
    bounds.Note(mask_b, 4 * last);
  } else if (x < n) {
    const __m256i b = SpreadEight(s + 3 * last);
    bounds.Note(Differing(b, Load32(o + 4 * last)), 4 * last);
    Store32(d + 4 * last, b);
  }
  if (head > 0) Store32(d, first);
  return bounds.Range(4);
}

}  // namespace gdi::internal

#endif  // defined(__x86_64__)
