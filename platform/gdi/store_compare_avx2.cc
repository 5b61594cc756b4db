// Store-and-compare kernels for x86-64 AVX2: 32 bytes a vector, the bytes
// that differ from the old found by a byte compare and its movemask. Both
// kernels run one loop (RunStores) and differ only in how a vector of
// new bytes is read from the source. A run that does not start on a vector
// boundary starts with a whole vector that overlaps the first aligned one,
// and a run of a vector or more ends with one or two vectors, the last
// overlapping the one before it, so that no byte past the run is read or
// written; a shorter run goes through the plain loop.
// As in the AVX-512 kernels, no load follows a store that overlaps it in part
// (it would wait for the store to leave the store buffer): the last vectors'
// old bytes are loaded before they are stored, and the first vector is stored
// last. In place, overlapping vectors compare the same old bytes, and a
// vector whose bytes are all the old ones is not stored: the bitmap already
// holds them, and a write of a picture that changed in a strip then stores
// little more than the strip.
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

// The new bytes of a copy: the source's own.
struct CopyRead {
  static constexpr size_t kUnitBytes = 1;
  const uint8_t* s;
  __attribute__((target("avx2"))) __m256i operator()(size_t x) const { return Load32(s + x); }
};

// The new bytes of 8 pixels from B, G, R triples: the triples' 24 bytes as
// two lanes (the first 4 pixels at the start of the low one, the last 4 at
// byte 4 of the high one), spread to quads whose fourth byte is 0xFF.
struct SpreadRead {
  static constexpr size_t kUnitBytes = 4;
  const uint8_t* s;
  __attribute__((target("avx2"))) __m256i operator()(size_t x) const {
    const uint8_t* p = s + 3 * x;
    const __m256i eight =
        _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(p)), Load16(p + 8), 1);
    const __m256i spread =
        _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                         4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
    const __m256i unused = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    return _mm256_or_si256(_mm256_shuffle_epi8(eight, spread), unused);
  }
};

// Stores `v` at `p` unless the store is in place and changes no byte of it.
__attribute__((target("avx2"))) void StoreChanged(uint8_t* p, __m256i v, uint64_t mask,
                                                  bool in_place) {
  if (!in_place || mask != 0) Store32(p, v);
}

// Stores n units of `read`'s new bytes into `d`, comparing them with `o`'s;
// `read(x)` gives the vector of the units from x on, for any x up to n less
// a vector's units. n is at least a vector's units.
template <typename Read>
__attribute__((target("avx2"))) ChangedRange RunStores(size_t n, const uint8_t* o, uint8_t* d,
                                                       const Read& read) {
  constexpr size_t kUnitBytes = Read::kUnitBytes;
  constexpr size_t kUnits = kVector / kUnitBytes;
  const bool in_place = o == d;
  MaskBounds bounds;
  const size_t head = UnitsToAlignment(d, kUnitBytes, kVector);
  __m256i first = _mm256_setzero_si256();
  uint32_t first_mask = 0;
  if (head > 0) {
    first = read(0);
    first_mask = Differing(first, Load32(o));
    bounds.Note(first_mask, 0);
  }
  size_t x = head;
  for (; x + 2 * kUnits <= n; x += 2 * kUnits) {
    const __m256i a = read(x);
    const __m256i b = read(x + kUnits);
    const uint8_t* before = o + kUnitBytes * x;
    const uint64_t mask =
        Differing(a, Load32(before)) | uint64_t{Differing(b, Load32(before + kVector))} << 32;
    if (!in_place || mask != 0) {
      Store32(d + kUnitBytes * x, a);
      Store32(d + kUnitBytes * x + kVector, b);
    }
    bounds.Note(mask, kUnitBytes * x);
  }
  // Fewer than two vectors remain: the last ends the run, and the one before
  // it, where more than one remains, starts where the loop stopped.
  const size_t last = n - kUnits;
  if (x < last) {
    const __m256i a = read(x);
    const __m256i b = read(last);
    const uint32_t mask_a = Differing(a, Load32(o + kUnitBytes * x));
    const uint32_t mask_b = Differing(b, Load32(o + kUnitBytes * last));
    StoreChanged(d + kUnitBytes * x, a, mask_a, in_place);
    StoreChanged(d + kUnitBytes * last, b, mask_b, in_place);
    bounds.Note(mask_a, kUnitBytes * x);
    bounds.Note(mask_b, kUnitBytes * last);
  } else if (x < n) {
    const __m256i b = read(last);
    const uint32_t mask_b = Differing(b, Load32(o + kUnitBytes * last));
    bounds.Note(mask_b, kUnitBytes * last);
    StoreChanged(d + kUnitBytes * last, b, mask_b, in_place);
  }
  if (head > 0) StoreChanged(d, first, first_mask, in_place);
  return bounds.Range(kUnitBytes);
}

}  // namespace

__attribute__((target("avx2"))) ChangedRange CopyCompareAvx2(std::span<const uint8_t> src,
                                                             std::span<const uint8_t> old,
                                                             std::span<uint8_t> dst) {
  const size_t n = UnitsOf(src, 1, old, dst, 1);
  if (n < kVector) return CopyComparePlain(src, old, dst);
  return RunStores(n, old.data(), dst.data(), CopyRead{src.data()});
}

__attribute__((target("avx2"))) ChangedRange Bgr24ToBgrx32CompareAvx2(std::span<const uint8_t> src,
                                                                      std::span<const uint8_t> old,
                                                                      std::span<uint8_t> dst) {
  const size_t n = UnitsOf(src, 3, old, dst, 4);
  if (n < kVector / 4) return Bgr24ToBgrx32ComparePlain(src, old, dst);
  return RunStores(n, old.data(), dst.data(), SpreadRead{src.data()});
}

}  // namespace gdi::internal

#endif  // defined(__x86_64__)
