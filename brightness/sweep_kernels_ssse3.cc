// The SSSE3 sweep kernel (x86-64).
#include "brightness/sweep_kernel_variants_internal.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace brightness::internal {
namespace {

// The vector kernels look a byte v up in the 256-entry table with byte
// shuffles, which index 16 entries by the low nibble and give 0 wherever the
// index has its top bit set. For v below 128 and i = 7, 6, ..., 0, the index
// v + (0x70 - 16 i), formed by adding 16 at each step with unsigned
// saturation, keeps v's low nibble and has its top bit clear exactly when
// v < 16 (i + 1). So the shuffle of sub-table i answers for every v of the
// high nibbles 0..i, and with sub-table i holding entries 16 i.. xor entries
// 16 (i + 1).. (i < 7), the xor of the eight answers telescopes to entry v.
// The same on v ^ 0x80 covers v from 128 up, and each half gives 0 for the
// other half's bytes. Three operations per sub-table, no blends.
//
// A run shorter than one vector goes through the plain loop. A run longer than
// a vector but not a whole number of them ends with a vector that overlaps the
// one before: it is loaded and mapped before any byte of the run is stored,
// so the overlapped bytes get the same value twice, and no byte outside the
// run is read or written.

// The sub-tables as described, each 16 entries.
ByteTable TelescopedTable(const ByteTable& table) {
  ByteTable t{};
  for (size_t v = 0; v < 256; ++v) {
    const bool last_of_half = (v / 16) % 8 == 7;
    t[v] = last_of_half ? table[v] : static_cast<uint8_t>(table[v] ^ table[v + 16]);
  }
  return t;
}

char Byte(int value) { return static_cast<char>(value); }

struct Ssse3Table {
  __m128i part[16];
};

__attribute__((target("ssse3"))) Ssse3Table MakeSsse3Table(const ByteTable& table) {
  const ByteTable telescoped = TelescopedTable(table);
  Ssse3Table t;
  for (size_t i = 0; i < 16; ++i) {
    t.part[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(telescoped.data() + 16 * i));
  }
  return t;
}

template <bool kKeepFourth>
__attribute__((target("ssse3"))) inline __m128i MapVectorSsse3(__m128i in, const Ssse3Table& t) {
  const __m128i step = _mm_set1_epi8(16);
  __m128i low_index = in;
  __m128i high_index = _mm_xor_si128(in, _mm_set1_epi8(Byte(0x80)));
  __m128i out = _mm_xor_si128(_mm_shuffle_epi8(t.part[7], low_index),
                              _mm_shuffle_epi8(t.part[15], high_index));
#pragma GCC unroll 7
  for (int i = 6; i >= 0; --i) {
    low_index = _mm_adds_epu8(low_index, step);
    high_index = _mm_adds_epu8(high_index, step);
    out = _mm_xor_si128(out, _mm_shuffle_epi8(t.part[i], low_index));
    out = _mm_xor_si128(out, _mm_shuffle_epi8(t.part[8 + i], high_index));
  }
  if constexpr (kKeepFourth) {
    const __m128i keep = _mm_set1_epi32(static_cast<int>(kFourthByteMask));
    out = _mm_or_si128(_mm_andnot_si128(keep, out), _mm_and_si128(keep, in));
  }
  return out;
}

template <bool kKeepFourth>
__attribute__((target("ssse3"))) void MapRunSsse3(std::span<uint8_t> run, const Ssse3Table& t,
                                                  const ByteTable& table) {
  constexpr size_t kWidth = 16;
  const size_t n = run.size();
  if (n < kWidth) {
    MapRunPlain(run, table, kKeepFourth ? 4 : 3);
    return;
  }
  uint8_t* const bytes = run.data();
  const __m128i last = MapVectorSsse3<kKeepFourth>(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + n - kWidth)), t);
  for (size_t i = 0; i + kWidth < n; i += kWidth) {
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + i), MapVectorSsse3<kKeepFourth>(in, t));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + n - kWidth), last);
}

template <bool kKeepFourth>
__attribute__((target("ssse3"))) void MapRowsSsse3(const RunBlock& block, const ByteTable& table) {
  const Ssse3Table t = MakeSsse3Table(table);
  for (size_t r = 0; r < block.rows; ++r) {
    PrefetchRunAhead(block, r);
    MapRunSsse3<kKeepFourth>(block.bytes.subspan(r * block.stride, block.run_bytes), t, table);
  }
}

}  // namespace

void MapBlockSsse3(const RunBlock& block, const ByteTable& table) {
  switch (block.bytes_per_pixel) {
    case 3:
      return MapRowsSsse3<false>(block, table);
    case 4:
      return MapRowsSsse3<true>(block, table);
    default:
      return MapBlockPlain(block, table);
  }
}

}  // namespace brightness::internal

#endif  // defined(__x86_64__)
