// Store-and-compare kernels for x86-64 AVX-512 (BW for the copy, VBMI for
// the byte permutation of the conversion): 64 bytes a vector, the bytes that
// differ from the old as a compare mask. Every load and store is of a whole
// vector: on the AMD processors with AVX-512, a memory access under a
// partial mask costs far more than one without. A run that does not start on
// a vector boundary starts with a whole vector that overlaps the first
// aligned one, and a run of a vector or more ends with one or two vectors,
// the last overlapping the one before it, so that no byte past the run is
// read or written; a shorter run goes to the AVX2 kernel.
//
// No load follows a store that overlaps it in part: such a load waits until
// the store has left the processor's store buffer (store-to-load forwarding
// fails), which in place, where the old bytes are the destination's, would
// cost a stall at each end of every run. The last vectors' old bytes are all
// loaded before they are stored, and the first vector, whose old bytes are
// loaded first, is stored last. In place, overlapping vectors therefore
// compare the same old bytes and find the same changes.
#include "platform/gdi/store_compare_internal.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <algorithm>
#include <array>

namespace gdi::internal {
namespace {

constexpr size_t kVector = 64;

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) __m512i Load64(const uint8_t* p) {
  return _mm512_loadu_si512(p);
}
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void Store64(uint8_t* p, __m512i v) {
  _mm512_storeu_si512(p, v);
}

// 16 B, G, R triples from byte k of a vector spread to quads (byte 3 of each
// taken from anywhere; it is replaced).
constexpr std::array<uint8_t, 64> SpreadFrom(size_t k) {
  std::array<uint8_t, 64> index{};
  for (size_t i = 0; i < 64; ++i)
    index[i] = static_cast<uint8_t>(i % 4 == 3 ? 0 : k + i / 4 * 3 + i % 4);
  return index;
}
constexpr std::array<uint8_t, 64> kSpread = SpreadFrom(0);

// The 16 pixels whose triples start at byte `index`'s first entry of `in`,
// as B, G, R, 0xFF quads. The masked form keeps 0xFF in every fourth byte:
// the unmasked one starts from an undefined vector that GCC 12 reports as
// maybe uninitialised. The mask is of register lanes, not of memory.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) __m512i Spread(__m512i index, __m512i in) {
  const __mmask64 fourth_bytes = 0x8888888888888888ull;
  return _mm512_mask_permutexvar_epi8(_mm512_set1_epi8(static_cast<char>(0xFF)), ~fourth_bytes,
                                      index, in);
}

}  // namespace

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) ChangedRange CopyCompareAvx512(
    std::span<const uint8_t> src, std::span<const uint8_t> old, std::span<uint8_t> dst) {
  const size_t n = UnitsOf(src, 1, old, dst, 1);
  if (n < kVector) return CopyCompareAvx2(src, old, dst);
  const uint8_t* s = src.data();
  const uint8_t* o = old.data();
  uint8_t* d = dst.data();
  MaskBounds bounds;
  const size_t head = UnitsToAlignment(d, 1, kVector);
  __m512i first = _mm512_setzero_si512();
  if (head > 0) {
    first = Load64(s);
    bounds.Note(_mm512_cmpneq_epi8_mask(first, Load64(o)), 0);
  }
  size_t x = head;
  for (; x + 2 * kVector <= n; x += 2 * kVector) {
    const __m512i a = Load64(s + x);
    const __m512i b = Load64(s + x + kVector);
    const uint64_t mask_a = _mm512_cmpneq_epi8_mask(a, Load64(o + x));
    const uint64_t mask_b = _mm512_cmpneq_epi8_mask(b, Load64(o + x + kVector));
    Store64(d + x, a);
    Store64(d + x + kVector, b);
    if ((mask_a | mask_b) != 0) {
      bounds.Note(mask_a, x);
      bounds.Note(mask_b, x + kVector);
    }
  }
  // Fewer than two vectors remain: the last vector ends the run, and the one
  // before it, where more than one remains, starts where the loop stopped.
  const size_t last = n - kVector;
  if (x < last) {
    const __m512i a = Load64(s + x);
    const __m512i b = Load64(s + last);
    const uint64_t mask_a = _mm512_cmpneq_epi8_mask(a, Load64(o + x));
    const uint64_t mask_b = _mm512_cmpneq_epi8_mask(b, Load64(o + last));
    Store64(d + x, a);
    Store64(d + last, b);
    bounds.Note(mask_a, x);
    bounds.Note(mask_b, last);
  } else if (x < n) {
    const __m512i b = Load64(s + last);
    bounds.Note(_mm512_cmpneq_epi8_mask(b, Load64(o + last)), last);
    Store64(d + last, b);
  }
  if (head > 0) Store64(d, first);
  return bounds.Range(1);
}

// 16 pixels a vector. The loads of 64 source bytes run while they stay
// inside the row; the last one or two groups take their 48 bytes from the
// row's last 64, permuted from further in.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) ChangedRange Bgr24ToBgrx32CompareAvx512(
    std::span<const uint8_t> src, std::span<const uint8_t> old, std::span<uint8_t> dst) {
  constexpr size_t kPixels = 16;
  // The pixels whose 3 bytes a row needs to hold one whole vector.
  constexpr size_t kLeast = (kVector + 2) / 3;
  const size_t n = UnitsOf(src, 3, old, dst, 4);
  if (n < kLeast) return Bgr24ToBgrx32CompareAvx2(src, old, dst);
  const uint8_t* s = src.data();
  const uint8_t* o = old.data();
  uint8_t* d = dst.data();
  const __m512i spread = _mm512_loadu_si512(kSpread.data());
  MaskBounds bounds;
  const size_t head = UnitsToAlignment(d, 4, kVector);
  __m512i first = spread;
  if (head > 0) {
    first = Spread(spread, Load64(s));
    bounds.Note(_mm512_cmpneq_epi8_mask(first, Load64(o)), 0);
  }
  size_t x = head;
  for (; x + kLeast <= n; x += kPixels) {
    const __m512i out = Spread(spread, Load64(s + 3 * x));
    const uint64_t mask = _mm512_cmpneq_epi8_mask(out, Load64(o + 4 * x));
    Store64(d + 4 * x, out);
    bounds.Note(mask, 4 * x);
  }
  if (x < n) {
    // Fewer than kLeast pixels remain, two groups at most: the last ends the
    // row, and the one before it, where more than one group remains, starts
    // where the loop stopped; both are permuted from the row's last 64
    // source bytes.
    const size_t tail = 3 * n - kVector;
    const __m512i in = Load64(s + tail);
    const size_t last = n - kPixels;
    const __m512i b =
        Spread(_mm512_add_epi8(spread, _mm512_set1_epi8(static_cast<char>(3 * last - tail))), in);
    if (x < last) {
      const __m512i a =
          Spread(_mm512_add_epi8(spread, _mm512_set1_epi8(static_cast<char>(3 * x - tail))), in);
      const uint64_t mask_a = _mm512_cmpneq_epi8_mask(a, Load64(o + 4 * x));
      const uint64_t mask_b = _mm512_cmpneq_epi8_mask(b, Load64(o + 4 * last));
      Store64(d + 4 * x, a);
      Store64(d + 4 * last, b);
      bounds.Note(mask_a, 4 * x);
      bounds.Note(mask_b, 4 * last);
    } else {
      bounds.Note(_mm512_cmpneq_epi8_mask(b, Load64(o + 4 * last)), 4 * last);
      Store64(d + 4 * last, b);
    }
  }
  if (head > 0) Store64(d, first);
  return bounds.Range(4);
}

}  // namespace gdi::internal

#endif  // defined(__x86_64__)
