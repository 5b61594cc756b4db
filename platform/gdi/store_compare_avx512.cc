// Store-and-compare kernels for x86-64 AVX-512 (BW for the copy, VBMI for
// the byte permutation of the conversion): 64 bytes a vector, the bytes that
// differ from the old as a compare mask. Both kernels run one loop
// (RunStores) and differ only in how a vector of new bytes is read
// from the source. Every load and store is of a whole vector: on the AMD
// processors with AVX-512, a memory access under a partial mask costs far
// more than one without. A run that does not start on a vector boundary
// starts with a whole vector that overlaps the first aligned one, and a run
// of a vector or more ends with one or two vectors, the last overlapping the
// one before it, so that no byte past the run is read or written; a shorter
// run goes to the AVX2 kernel.
//
// No load follows a store that overlaps it in part: such a load waits until
// the store has left the processor's store buffer (store-to-load forwarding
// fails), which in place, where the old bytes are the destination's, would
// cost a stall at each end of every run. The last vectors' old bytes are all
// loaded before they are stored, and the first vector, whose old bytes are
// loaded first, is stored last. In place, overlapping vectors therefore
// compare the same old bytes and find the same changes, and a vector whose
// bytes are all the old ones is not stored: the bitmap already holds them.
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

// The new bytes of a copy: the source's own.
struct CopyRead {
  static constexpr size_t kUnitBytes = 1;
  const uint8_t* s;
  __attribute__((target("avx512f,avx512bw,avx512vbmi"))) __m512i operator()(size_t x) const {
    return Load64(s + x);
  }
};

// 16 B, G, R triples from byte k of a vector spread to quads (byte 3 of each
// taken from anywhere; it is replaced).
constexpr std::array<uint8_t, 64> SpreadFrom(size_t k) {
  std::array<uint8_t, 64> index{};
  for (size_t i = 0; i < 64; ++i)
    index[i] = static_cast<uint8_t>(i % 4 == 3 ? 0 : k + i / 4 * 3 + i % 4);
  return index;
}
constexpr std::array<uint8_t, 64> kSpread = SpreadFrom(0);

// How the 48 source bytes of 16 pixels are read: as one load of 64, or as
// loads of 32 and 16. One load is the faster where the rows come from the
// nearer caches; the two, of which fewer straddle two cache lines, where
// they come from the last-level cache or memory.
enum class TripleLoads { kOne, kTwo };

// The new bytes of 16 pixels from B, G, R triples, as B, G, R, 0xFF quads:
// permuted from the source bytes at the pixels' first, while 64 of those lie
// inside the row, else from the row's last 64, further in. The masked
// permutation keeps 0xFF in every fourth byte: the unmasked one starts from
// an undefined vector that GCC 12 reports as maybe uninitialised. The mask
// is of register lanes, not of memory.
template <TripleLoads kLoads>
struct SpreadRead {
  static constexpr size_t kUnitBytes = 4;
  const uint8_t* s;
  size_t n;
  __m512i spread;
  __attribute__((target("avx512f,avx512bw,avx512vbmi"))) __m512i operator()(size_t x) const {
    const __mmask64 fourth_bytes = 0x8888888888888888ull;
    const __m512i unused = _mm512_set1_epi8(static_cast<char>(0xFF));
    if (3 * x + kVector <= 3 * n) {
      return _mm512_mask_permutexvar_epi8(unused, ~fourth_bytes, spread, Triples(s + 3 * x));
    }
    const size_t tail = 3 * n - kVector;
    const __m512i index =
        _mm512_add_epi8(spread, _mm512_set1_epi8(static_cast<char>(3 * x - tail)));
    return _mm512_mask_permutexvar_epi8(unused, ~fourth_bytes, index, Load64(s + tail));
  }
  // The 48 bytes from p in the vector's first 48; the permutation takes no
  // other (its last 16 are p's next, or undefined).
  __attribute__((target("avx512f,avx512bw,avx512vbmi"))) static __m512i Triples(const uint8_t* p) {
    if constexpr (kLoads == TripleLoads::kOne) {
      return Load64(p);
    } else {
      return _mm512_inserti32x4(
          _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), 2);
    }
  }
};

// Stores `v` at `p` unless the store is in place and changes no byte of it.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void StoreChanged(uint8_t* p, __m512i v,
                                                                         uint64_t mask,
                                                                         bool in_place) {
  if (!in_place || mask != 0) Store64(p, v);
}

// Stores n units of `read`'s new bytes into `d`, comparing them with `o`'s;
// `read(x)` gives the vector of the units from x on, for any x up to n less
// a vector's units. n is at least a vector's units.
// (Not formatted: clang-format's versions break its first line differently.)
// clang-format off
template <typename Read>
__attribute__((target("avx512f,avx512bw,avx512vbmi")))
ChangedRange RunStores(size_t n, const uint8_t* o, uint8_t* d, const Read& read) {
  // clang-format on
  constexpr size_t kUnitBytes = Read::kUnitBytes;
  constexpr size_t kUnits = kVector / kUnitBytes;
  const bool in_place = o == d;
  MaskBounds bounds;
  const size_t head = UnitsToAlignment(d, kUnitBytes, kVector);
  __m512i first = _mm512_setzero_si512();
  uint64_t first_mask = 0;
  if (head > 0) {
    first = read(0);
    first_mask = _mm512_cmpneq_epi8_mask(first, Load64(o));
    bounds.Note(first_mask, 0);
  }
  size_t x = head;
  for (; x + 2 * kUnits <= n; x += 2 * kUnits) {
    const __m512i a = read(x);
    const __m512i b = read(x + kUnits);
    const uint8_t* before = o + kUnitBytes * x;
    const uint64_t mask_a = _mm512_cmpneq_epi8_mask(a, Load64(before));
    const uint64_t mask_b = _mm512_cmpneq_epi8_mask(b, Load64(before + kVector));
    if ((mask_a | mask_b) != 0) {
      bounds.Note(mask_a, kUnitBytes * x);
      bounds.Note(mask_b, kUnitBytes * x + kVector);
    }
    if (!in_place || (mask_a | mask_b) != 0) {
      Store64(d + kUnitBytes * x, a);
      Store64(d + kUnitBytes * x + kVector, b);
    }
  }
  // Fewer than two vectors remain: the last vector ends the run, and the one
  // before it, where more than one remains, starts where the loop stopped.
  const size_t last = n - kUnits;
  if (x < last) {
    const __m512i a = read(x);
    const __m512i b = read(last);
    const uint64_t mask_a = _mm512_cmpneq_epi8_mask(a, Load64(o + kUnitBytes * x));
    const uint64_t mask_b = _mm512_cmpneq_epi8_mask(b, Load64(o + kUnitBytes * last));
    StoreChanged(d + kUnitBytes * x, a, mask_a, in_place);
    StoreChanged(d + kUnitBytes * last, b, mask_b, in_place);
    bounds.Note(mask_a, kUnitBytes * x);
    bounds.Note(mask_b, kUnitBytes * last);
  } else if (x < n) {
    const __m512i b = read(last);
    const uint64_t mask_b = _mm512_cmpneq_epi8_mask(b, Load64(o + kUnitBytes * last));
    bounds.Note(mask_b, kUnitBytes * last);
    StoreChanged(d + kUnitBytes * last, b, mask_b, in_place);
  }
  if (head > 0) StoreChanged(d, first, first_mask, in_place);
  return bounds.Range(kUnitBytes);
}

}  // namespace

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) ChangedRange CopyCompareAvx512(
    std::span<const uint8_t> src, std::span<const uint8_t> old, std::span<uint8_t> dst) {
  const size_t n = UnitsOf(src, 1, old, dst, 1);
  if (n < kVector) return CopyCompareAvx2(src, old, dst);
  return RunStores(n, old.data(), dst.data(), CopyRead{src.data()});
}

namespace {

// A row shorter than one vector's 64 source bytes goes to the AVX2 kernel:
// the reads need 64 bytes inside it.
template <TripleLoads kLoads>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) ChangedRange Bgr24ToBgrx32CompareBy(
    std::span<const uint8_t> src, std::span<const uint8_t> old, std::span<uint8_t> dst) {
  const size_t n = UnitsOf(src, 3, old, dst, 4);
  if (3 * n < kVector) return Bgr24ToBgrx32CompareAvx2(src, old, dst);
  return RunStores(n, old.data(), dst.data(),
                   SpreadRead<kLoads>{src.data(), n, _mm512_loadu_si512(kSpread.data())});
}

}  // namespace

ChangedRange Bgr24ToBgrx32CompareAvx512(std::span<const uint8_t> src, std::span<const uint8_t> old,
                                        std::span<uint8_t> dst) {
  return Bgr24ToBgrx32CompareBy<TripleLoads::kOne>(src, old, dst);
}

ChangedRange Bgr24ToBgrx32CompareAvx512Large(std::span<const uint8_t> src,
                                             std::span<const uint8_t> old, std::span<uint8_t> dst) {
  return Bgr24ToBgrx32CompareBy<TripleLoads::kTwo>(src, old, dst);
}

}  // namespace gdi::internal

#endif  // defined(__x86_64__)
