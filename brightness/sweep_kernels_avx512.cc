// The AVX-512 VBMI sweep kernel (x86-64).
#include "brightness/sweep_kernel_variants_internal.h"

#if defined(__x86_64__)
// GCC 12 reports many of its own AVX-512 intrinsics as using an
// uninitialised vector (one they start from and overwrite whole), at every
// call; the report is of its header's code, so it is turned off before it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

namespace brightness::internal {
namespace {

// vpermi2b picks one of 128 table bytes by the low 7 bits of each index
// byte, so two of them give entry v & 127 of the table's lower and of its
// upper half, and bit 7 of v (its sign, as a mask) picks between the two. At
// 4 bytes a pixel a blend under a fixed mask then puts the fourth byte of
// every pixel back; every piece of a run starts a multiple of 4 bytes into
// it, and the run starts at a pixel, so that byte is byte 3 of every 4.
//
// No load or store is masked: on some processors one under a partial mask
// costs nearly twice a whole one when the bytes come from memory. A run ends
// instead with a piece that overlaps the one before, loaded and mapped before
// any byte of the run is stored, so that the overlapped bytes get the same
// value twice: a 64-byte vector, or 32 bytes where the run's last 1..32 bytes
// fit in them; runs shorter than a vector are two overlapping pieces of 32,
// 16 or 8 bytes, mapped in the vector's low bytes; runs under 8 bytes go
// through the plain loop. No byte outside the run is read or written.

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

// The `kWidth` (64, 32, 16 or 8) bytes at `at`, in a vector's low bytes.
template <size_t kWidth>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i LoadPiece(const uint8_t* at) {
  if constexpr (kWidth == 64) return _mm512_loadu_si512(at);
  if constexpr (kWidth == 32) {
    return _mm512_zextsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)));
  }
  if constexpr (kWidth == 16) {
    return _mm512_zextsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
  }
  if constexpr (kWidth == 8) {
    return _mm512_zextsi128_si512(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)));
  }
}

template <size_t kWidth>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline void StorePiece(uint8_t* at,
                                                                              __m512i v) {
  if constexpr (kWidth == 64) _mm512_storeu_si512(at, v);
  if constexpr (kWidth == 32) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), _mm512_castsi512_si256(v));
  }
  if constexpr (kWidth == 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm512_castsi512_si128(v));
  }
  if constexpr (kWidth == 8) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(at), _mm512_castsi512_si128(v));
  }
}

template <size_t kWidth>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i MappedPiece(
    const uint8_t* at, const Avx512Table& t, __mmask64 keep) {
  return MapVectorAvx512(LoadPiece<kWidth>(at), t, keep);
}

// A run of n >= 64 bytes: its last kLast bytes (32 or 64) loaded and mapped
// first, then its first `whole` bytes, a multiple of 64 that reaches at
// least to n - kLast, in vectors, then the last bytes stored.
template <size_t kLast>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline void MapVectorsThenLast(
    uint8_t* bytes, size_t n, size_t whole, const Avx512Table& t, __mmask64 keep) {
  const __m512i last = MappedPiece<kLast>(bytes + n - kLast, t, keep);
  for (size_t i = 0; i < whole; i += 64) {
    StorePiece<64>(bytes + i, MappedPiece<64>(bytes + i, t, keep));
  }
  StorePiece<kLast>(bytes + n - kLast, last);
}

// A run of kWidth <= n < 2 kWidth bytes as two pieces, at its start and at
// its end.
template <size_t kWidth>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline void MapTwoPieces(
    uint8_t* bytes, size_t n, const Avx512Table& t, __mmask64 keep) {
  const __m512i first = MappedPiece<kWidth>(bytes, t, keep);
  const __m512i last = MappedPiece<kWidth>(bytes + n - kWidth, t, keep);
  StorePiece<kWidth>(bytes, first);
  StorePiece<kWidth>(bytes + n - kWidth, last);
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline void MapRunAvx512(
    uint8_t* bytes, size_t n, const Avx512Table& t, __mmask64 keep, const ByteTable& table,
    size_t bytes_per_pixel) {
  if (n >= 64) {
    const size_t past_whole = n % 64;
    const size_t whole = n - past_whole;
    if (past_whole == 0) return MapVectorsThenLast<64>(bytes, n, whole - 64, t, keep);
    if (past_whole <= 32) return MapVectorsThenLast<32>(bytes, n, whole, t, keep);
    return MapVectorsThenLast<64>(bytes, n, whole, t, keep);
  }
  if (n >= 32) return MapTwoPieces<32>(bytes, n, t, keep);
  if (n >= 16) return MapTwoPieces<16>(bytes, n, t, keep);
  if (n >= 8) return MapTwoPieces<8>(bytes, n, t, keep);
  MapRunPlain({bytes, n}, table, bytes_per_pixel);
}

// Rows whose runs end in 1..32 bytes past their whole vectors, such as the
// 75 bytes of 25 columns of 3 bytes: that end is covered by the run's last
// 32 bytes, and the ends of two rows share one vector, one in each half.
// Both ends are loaded and mapped before any byte of their rows is stored.
// A quarter fewer lookups than a last piece for each row.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void MapRowPairsAvx512(
    const RunBlock& block, const Avx512Table& t, __mmask64 keep, const ByteTable& table, size_t c) {
  const size_t n = block.run_bytes;
  const size_t whole = n - n % 64;
  size_t r = 0;
  for (; r + 1 < block.rows; r += 2) {
    PrefetchRunAhead(block, r);
    PrefetchRunAhead(block, r + 1);
    uint8_t* const first = block.bytes.data() + r * block.stride;
    uint8_t* const second = first + block.stride;
    const __m512i ends = MapVectorAvx512(
        _mm512_inserti64x4(LoadPiece<32>(first + n - 32),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(second + n - 32)),
                           1),
        t, keep);
    for (size_t i = 0; i < whole; i += 64) {
      StorePiece<64>(first + i, MappedPiece<64>(first + i, t, keep));
    }
    for (size_t i = 0; i < whole; i += 64) {
      StorePiece<64>(second + i, MappedPiece<64>(second + i, t, keep));
    }
    StorePiece<32>(first + n - 32, ends);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(second + n - 32),
                        _mm512_extracti64x4_epi64(ends, 1));
  }
  if (r < block.rows) MapRunAvx512(block.bytes.data() + r * block.stride, n, t, keep, table, c);
}

}  // namespace

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void MapBlockAvx512(const RunBlock& block,
                                                                           const ByteTable& table) {
  if (block.bytes_per_pixel > 4) return MapBlockPlain(block, table);
  const Avx512Table t = MakeAvx512Table(table);
  const __mmask64 keep = block.bytes_per_pixel == 4 ? kFourthBytes : 0;
  const auto c = static_cast<size_t>(block.bytes_per_pixel);
  const size_t past_whole = block.run_bytes % 64;
  if (block.run_bytes >= 64 && past_whole != 0 && past_whole <= 32) {
    return MapRowPairsAvx512(block, t, keep, table, c);
  }
  for (size_t r = 0; r < block.rows; ++r) {
    PrefetchRunAhead(block, r);
    MapRunAvx512(block.bytes.data() + r * block.stride, block.run_bytes, t, keep, table, c);
  }
}

}  // namespace brightness::internal

#endif  // defined(__x86_64__)
