// The AVX2 sweep kernel (x86-64).
#include "brightness/sweep_kernel_variants_internal.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace brightness::internal {
namespace {

// A run shorter than one vector goes through the plain loop. A run longer than
// a vector but not a whole number of them ends with a vector that overlaps the
// one before: it is loaded and mapped before any byte of the run is stored,
// so the overlapped bytes get the same value twice, and no byte outside the
// run is read or written.
//
// AVX2: sub-table k holds entries 16 k..16 k + 15 as they are, in both
// 128-bit lanes (each lane shuffles on its own). A byte v finds its entry
// with one shuffle per sub-table and one combining operation each, no
// telescoping and no index steps:
//  - the shuffle of sub-table j (0..7) on v answers T[16 j + (v & 15)] where
//    v < 128 and 0 elsewhere; that of sub-table j + 8 on v ^ 0x80 answers
//    T[16 (j + 8) + (v & 15)] where v >= 128 and 0 elsewhere. Their or is
//    the entry of v for every v whose bits 4..6 are j.
//  - a tree of byte blends then picks one of those eight by bits 4, 5, 6 of
//    v; a blend reads the top bit of its mask byte, so the masks are v shifted
//    left by 3, 2, 1 within each byte (additions of a byte to itself).
// 16 shuffles, 8 ors and 7 blends per vector, few enough live values that
// two vectors can be mapped side by side.
struct Avx2Table {
  __m256i part[16];
};

__attribute__((target("avx2"))) Avx2Table MakeAvx2Table(const ByteTable& table) {
  Avx2Table t;
  for (size_t i = 0; i < 16; ++i) {
    t.part[i] = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.data() + 16 * i)));
  }
  return t;
}

// A blend on the top bit of each byte of mask: b where it is set, a where
// not. Written as the instruction itself: GCC turns the intrinsic into a
// compare of the mask with zero followed by the blend, one more operation
// for each of the masks, which costs a tenth of the kernel's time where
// 256-bit operations run as two halves.
__attribute__((target("avx2"))) inline __m256i BlendAvx2(__m256i a, __m256i b, __m256i mask) {
  __m256i out;
  asm("vpblendvb %3, %2, %1, %0" : "=x"(out) : "x"(a), "x"(b), "x"(mask));
  return out;
}

// The entry of every byte of `in` whose bits 4..6 are j; `high` is in ^ 0x80.
__attribute__((target("avx2"))) inline __m256i PairAvx2(const Avx2Table& t, int j, __m256i in,
                                                        __m256i high) {
  return _mm256_or_si256(_mm256_shuffle_epi8(t.part[j], in),
                         _mm256_shuffle_epi8(t.part[j + 8], high));
}

// The entry of every byte of `in` whose bits 5..6 are j / 4.
__attribute__((target("avx2"))) inline __m256i QuadAvx2(const Avx2Table& t, int j, __m256i in,
                                                        __m256i high, __m256i by_bit4,
                                                        __m256i by_bit5) {
  return BlendAvx2(BlendAvx2(PairAvx2(t, j, in, high), PairAvx2(t, j + 1, in, high), by_bit4),
                   BlendAvx2(PairAvx2(t, j + 2, in, high), PairAvx2(t, j + 3, in, high), by_bit4),
                   by_bit5);
}

template <bool kKeepFourth>
__attribute__((target("avx2"))) inline __m256i MapVectorAvx2(__m256i in, const Avx2Table& t) {
  const __m256i high = _mm256_xor_si256(in, _mm256_set1_epi8(static_cast<char>(0x80)));
  const __m256i by_bit6 = _mm256_add_epi8(in, in);
  const __m256i by_bit5 = _mm256_add_epi8(by_bit6, by_bit6);
  const __m256i by_bit4 = _mm256_add_epi8(by_bit5, by_bit5);
  const __m256i out = BlendAvx2(QuadAvx2(t, 0, in, high, by_bit4, by_bit5),
                                QuadAvx2(t, 4, in, high, by_bit4, by_bit5), by_bit6);
  if constexpr (kKeepFourth) {
    return BlendAvx2(out, in, _mm256_set1_epi32(static_cast<int>(kFourthByteMask)));
  }
  return out;
}

__attribute__((target("avx2"))) inline __m256i LoadAvx2(const uint8_t* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

__attribute__((target("avx2"))) inline void StoreAvx2(uint8_t* at, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), v);
}

// Always inlined, so that the callers' loops keep sub-tables in registers
// across runs instead of loading all sixteen for every vector.
template <bool kKeepFourth>
__attribute__((target("avx2"), always_inline)) inline void MapRunAvx2(std::span<uint8_t> run,
                                                                      const Avx2Table& t,
                                                                      const ByteTable& table) {
  constexpr size_t kWidth = 32;
  const size_t n = run.size();
  if (n < kWidth) {
    MapRunPlain(run, table, kKeepFourth ? 4 : 3);
    return;
  }
  uint8_t* const bytes = run.data();
  const __m256i last = MapVectorAvx2<kKeepFourth>(LoadAvx2(bytes + n - kWidth), t);
  for (size_t i = 0; i + kWidth < n; i += kWidth) {
    StoreAvx2(bytes + i, MapVectorAvx2<kKeepFourth>(LoadAvx2(bytes + i), t));
  }
  StoreAvx2(bytes + n - kWidth, last);
}

// The whole vectors of a run of n >= 32 bytes from its start, each loaded,
// mapped and stored before the next.
template <bool kKeepFourth>
__attribute__((target("avx2"))) void MapWholeVectorsAvx2(uint8_t* bytes, size_t n,
                                                         const Avx2Table& t) {
  for (size_t i = 0; i + 32 <= n; i += 32) {
    StoreAvx2(bytes + i, MapVectorAvx2<kKeepFourth>(LoadAvx2(bytes + i), t));
  }
}

// Rows whose runs end in 1..16 bytes past their last whole vector, such as
// the 75 or 100 bytes of 25 columns: that end is covered by the run's last 16
// bytes, and the ends of two rows share one vector, one in each lane. Both
// ends are loaded and mapped before any byte of their rows is stored, so the
// bytes they share with a whole vector get the same value twice. Half a
// vector less work per row than a full overlapping last vector.
template <bool kKeepFourth>
__attribute__((target("avx2"))) void MapRowPairsAvx2(const RunBlock& block, const Avx2Table& t,
                                                     const ByteTable& table) {
  const size_t n = block.run_bytes;
  size_t r = 0;
  for (; r + 1 < block.rows; r += 2) {
    PrefetchRunAhead(block, r);
    PrefetchRunAhead(block, r + 1);
    uint8_t* const first = block.bytes.data() + r * block.stride;
    uint8_t* const second = first + block.stride;
    const __m256i ends = MapVectorAvx2<kKeepFourth>(
        _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(second + n - 16),
                            reinterpret_cast<const __m128i*>(first + n - 16)),
        t);
    MapWholeVectorsAvx2<kKeepFourth>(first, n, t);
    MapWholeVectorsAvx2<kKeepFourth>(second, n, t);
    _mm256_storeu2_m128i(reinterpret_cast<__m128i*>(second + n - 16),
                         reinterpret_cast<__m128i*>(first + n - 16), ends);
  }
  if (r < block.rows) {
    MapRunAvx2<kKeepFourth>(block.bytes.subspan(r * block.stride, n), t, table);
  }
}

template <bool kKeepFourth>
__attribute__((target("avx2"))) void MapRowsAvx2(const RunBlock& block, const ByteTable& table) {
  const Avx2Table t = MakeAvx2Table(table);
  const size_t past_whole = block.run_bytes % 32;
  if (block.run_bytes >= 32 && past_whole != 0 && past_whole <= 16) {
    return MapRowPairsAvx2<kKeepFourth>(block, t, table);
  }
  for (size_t r = 0; r < block.rows; ++r) {
    PrefetchRunAhead(block, r);
    MapRunAvx2<kKeepFourth>(block.bytes.subspan(r * block.stride, block.run_bytes), t, table);
  }
}

}  // namespace

void MapBlockAvx2(const RunBlock& block, const ByteTable& table) {
  switch (block.bytes_per_pixel) {
    case 3:
      return MapRowsAvx2<false>(block, table);
    case 4:
      return MapRowsAvx2<true>(block, table);
    default:
      return MapBlockPlain(block, table);
  }
}

}  // namespace brightness::internal

#endif  // defined(__x86_64__)
