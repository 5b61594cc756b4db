#include "brightness/sweep_kernels_internal.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "base/cpu_kernels_internal.h"

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace brightness::internal {
namespace {

// The plain kernel: the rule every vector kernel must match byte for byte,
// also used by them for runs shorter than a vector and for pixels of more than
// four bytes.
void MapRunPlain(std::span<uint8_t> run, const ByteTable& table, size_t bytes_per_pixel) {
  if (bytes_per_pixel == 3) {
    for (uint8_t& byte : run) byte = table[byte];
    return;
  }
  for (size_t i = 0; i + bytes_per_pixel <= run.size(); i += bytes_per_pixel) {
    for (size_t k = 0; k < 3; ++k) run[i + k] = table[run[i + k]];
  }
}

// A block of a few columns reads a short run from each of many rows, a whole
// row apart: the hardware prefetcher follows runs along a row, not from row to
// row, so without help every row waits for memory once the picture is larger
// than the caches. Each kernel therefore asks, before row r, for the cache
// lines of the run kRowsAhead rows further on (on a picture of 4000 x 3000,
// 8 to 32 rows ahead measured alike). A prefetch only moves lines into the
// caches, so the bytes written stay the same; long runs are left to the
// hardware, which follows them. Always inlined: GCC takes a function whose
// only effect is a prefetch for one without effects and drops its calls.
constexpr size_t kRowsAhead = 16;
constexpr size_t kCacheLine = 64;
constexpr size_t kLongestPrefetchedRun = 4 * kCacheLine;

[[gnu::always_inline]] inline void PrefetchRunAhead(const RunBlock& block, size_t r) {
  if (block.run_bytes > kLongestPrefetchedRun || r + kRowsAhead >= block.rows) return;
  uint8_t* const run = block.bytes.data() + (r + kRowsAhead) * block.stride;
  // The last byte's line too: a run need not start on a line.
  for (size_t i = 0; i < block.run_bytes; i += kCacheLine) __builtin_prefetch(run + i, 1);
  __builtin_prefetch(run + block.run_bytes - 1, 1);
}

void MapBlockPlain(const RunBlock& block, const ByteTable& table) {
  const auto c = static_cast<size_t>(block.bytes_per_pixel);
  for (size_t r = 0; r < block.rows; ++r) {
    PrefetchRunAhead(block, r);
    MapRunPlain(block.bytes.subspan(r * block.stride, block.run_bytes), table, c);
  }
}

#if defined(__x86_64__)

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

// 0xff in the fourth byte of every pixel of 4 bytes: the byte that stays.
constexpr int kFourthByteMask = static_cast<int>(0xff000000u);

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
    const __m128i keep = _mm_set1_epi32(kFourthByteMask);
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
  const __m256i high = _mm256_xor_si256(in, _mm256_set1_epi8(Byte(0x80)));
  const __m256i by_bit6 = _mm256_add_epi8(in, in);
  const __m256i by_bit5 = _mm256_add_epi8(by_bit6, by_bit6);
  const __m256i by_bit4 = _mm256_add_epi8(by_bit5, by_bit5);
  const __m256i out = BlendAvx2(QuadAvx2(t, 0, in, high, by_bit4, by_bit5),
                                QuadAvx2(t, 4, in, high, by_bit4, by_bit5), by_bit6);
  if constexpr (kKeepFourth) {
    return BlendAvx2(out, in, _mm256_set1_epi32(kFourthByteMask));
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

// AVX-512 VBMI: vpermi2b picks one of 128 table bytes by the low 7 bits of
// each index byte, so two of them give entry v & 127 of the table's lower
// and of its upper half, and bit 7 of v (its sign, as a mask) picks between
// the two. At 4 bytes a pixel a masked blend then puts the fourth byte of
// every pixel back; vectors start a whole number of 64 bytes into a run,
// which starts at a pixel, so that byte is byte 3 of every 4. A run's last
// 1..63 bytes are loaded and stored under a mask of exactly those bytes,
// which neither reads nor writes any byte past the run.

struct Avx512Table {
  __m512i quarter[4];  // entries 0..63, 64..127, 128..191, 192..255
};

// Bit i set for every byte i that is the fourth of its pixel.
constexpr __mmask64 kFourthBytes = 0x8888888888888888ull;

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline Avx512Table MakeAvx512Table(
    const ByteTable& table) {
  Avx512Table t;
  for (size_t i = 0; i < 4; ++i) t.quarter[i] = _mm512_loadu_si512(table.data() + 64 * i);
  return t;
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i MapVectorAvx512(
    __m512i in, const Avx512Table& t, __mmask64 keep) {
  const __m512i lower = _mm512_permutex2var_epi8(t.quarter[0], in, t.quarter[1]);
  const __m512i upper = _mm512_permutex2var_epi8(t.quarter[2], in, t.quarter[3]);
  const __m512i out = _mm512_mask_blend_epi8(_mm512_movepi8_mask(in), lower, upper);
  return _mm512_mask_blend_epi8(keep, out, in);
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void MapBlockAvx512(const RunBlock& block,
                                                                           const ByteTable& table) {
  if (block.bytes_per_pixel > 4) return MapBlockPlain(block, table);
  const Avx512Table t = MakeAvx512Table(table);
  const __mmask64 keep = block.bytes_per_pixel == 4 ? kFourthBytes : 0;
  constexpr size_t kWidth = 64;
  const size_t n = block.run_bytes;
  for (size_t r = 0; r < block.rows; ++r) {
    PrefetchRunAhead(block, r);
    uint8_t* const bytes = block.bytes.data() + r * block.stride;
    size_t i = 0;
    for (; i + kWidth <= n; i += kWidth) {
      _mm512_storeu_si512(bytes + i, MapVectorAvx512(_mm512_loadu_si512(bytes + i), t, keep));
    }
    if (i < n) {
      const __mmask64 rest = (__mmask64{1} << (n - i)) - 1;  // n - i is 1..63
      const __m512i in = _mm512_maskz_loadu_epi8(rest, bytes + i);
      _mm512_mask_storeu_epi8(bytes + i, rest, MapVectorAvx512(in, t, keep));
    }
  }
}

using base::internal::InstructionSet;

constexpr SweepKernel kKernels[] = {
    {InstructionSet::kAvx512Vbmi, MapBlockAvx512},
    {InstructionSet::kAvx2, MapBlockAvx2},
    {InstructionSet::kSsse3, MapBlockSsse3},
    {InstructionSet::kPlain, MapBlockPlain},
};

#elif defined(__aarch64__)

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

void MapBlockNeon(const RunBlock& block, const ByteTable& table) {
  if (block.bytes_per_pixel > 4) return MapBlockPlain(block, table);
  const NeonTable t = MakeNeonTable(table);
  const auto c = static_cast<size_t>(block.bytes_per_pixel);
  // 0xff in the fourth byte of every pixel of 4 bytes: the byte that stays.
  const uint8x16_t keep = c == 4 ? vreinterpretq_u8_u32(vdupq_n_u32(0xff000000u)) : vdupq_n_u8(0);
  for (size_t r = 0; r < block.rows; ++r) {
    PrefetchRunAhead(block, r);
    MapRunNeon(block.bytes.subspan(r * block.stride, block.run_bytes), t, keep, table, c);
  }
}

constexpr SweepKernel kKernels[] = {
    {base::internal::InstructionSet::kNeon, MapBlockNeon},
    {base::internal::InstructionSet::kPlain, MapBlockPlain},
};

#else

constexpr SweepKernel kKernels[] = {
    {base::internal::InstructionSet::kPlain, MapBlockPlain},
};

#endif

}  // namespace

ByteTable LowBytesOf(const BrightnessTable& table) {
  ByteTable bytes{};
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(table[i]);
  return bytes;
}

std::span<const SweepKernel> SweepKernels() { return kKernels; }

bool AgreesWithPlain(BlockKernel candidate, BlockKernel plain) {
  // Entries that differ from their index and from each other, so that a byte
  // looked up in the wrong entry, or not looked up, shows.
  ByteTable table{};
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(255 - 7 * i);
  constexpr size_t kWidestVector = 64;
  constexpr size_t kRows = 2;
  constexpr size_t kMostPixels = 256 + kWidestVector;
  for (const int32_t bytes_per_pixel : {3, 4}) {
    const auto pixel_bytes = static_cast<size_t>(bytes_per_pixel);
    // Room for the longest block, its start moved to a 64-byte boundary and
    // one byte past it, and a vector after it. Byte k of pixel p holds
    // p + 85 k: every value in every byte of a pixel over 256 pixels. Filled
    // once: a shorter block is a prefix of a longer one.
    const size_t most_span = (2 * kRows - 1) * kMostPixels * pixel_bytes;
    std::vector<uint8_t> before(2 * kWidestVector + 1 + most_span + kWidestVector);
    for (size_t i = 0; i < before.size(); ++i) {
      before[i] = static_cast<uint8_t>(i / pixel_bytes + 85 * (i % pixel_bytes));
    }
    const auto address = reinterpret_cast<uintptr_t>(before.data());
    const size_t aligned = kWidestVector - address % kWidestVector;
    std::vector<uint8_t> by_candidate = before;
    std::vector<uint8_t> by_plain = before;
    for (const size_t first_pixels : {size_t{0}, size_t{256}}) {
      for (size_t pixels = first_pixels; pixels <= first_pixels + kWidestVector; ++pixels) {
        const size_t run_bytes = pixels * pixel_bytes;
        // One pixel's bytes between the rows, which must not change, nor
        // any byte before or after the block.
        const size_t stride = run_bytes + pixel_bytes;
        const size_t span = (kRows - 1) * stride + run_bytes;
        const size_t compared = 2 * kWidestVector + 1 + span + kWidestVector;
        for (const size_t start : {aligned, aligned + 1}) {
          const auto block_in = [&](std::vector<uint8_t>& bytes) {
            return RunBlock{.bytes = std::span<uint8_t>(bytes).subspan(start, span),
                            .run_bytes = run_bytes,
                            .stride = stride,
                            .rows = kRows,
                            .bytes_per_pixel = bytes_per_pixel};
          };
          std::copy_n(before.begin(), compared, by_candidate.begin());
          std::copy_n(before.begin(), compared, by_plain.begin());
          candidate(block_in(by_candidate), table);
          plain(block_in(by_plain), table);
          if (!std::ranges::equal(std::span(by_candidate).first(compared),
                                  std::span(by_plain).first(compared))) {
            return false;
          }
        }
      }
    }
  }
  return true;
}

BlockKernel ChooseSweepKernel(std::span<const SweepKernel> kernels) {
  return base::internal::FastestAgreeingVariant("the sweep", kernels, AgreesWithPlain);
}

BlockKernel FastestSweepKernel() {
  static const BlockKernel fastest = ChooseSweepKernel(SweepKernels());
  return fastest;
}

}  // namespace brightness::internal
