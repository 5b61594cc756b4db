// The AVX-512 VBMI row conversions (x86-64).
#include "platform/gdi/row_kernel_variants_internal.h"

#if defined(__x86_64__)
// GCC 12 reports many of its own AVX-512 intrinsics as using an
// uninitialised vector (one they start from and overwrite whole), at every
// call; the report is of its header's code, so it is turned off before it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

namespace gdi::internal {
namespace {

// One vpermb moves 16 pixels between their 48 DIB bytes and their 64 device
// bytes, across the whole register. No load or store is masked: on some
// processors one under a partial mask costs nearly twice a whole one when
// the bytes come from memory. Each step instead loads and stores whole
// registers, or whole 32- and 16-byte halves and quarters, that lie inside
// both rows; the row's last 16 pixels are a step that overlaps the one
// before, and writes its shared pixels again with the same bytes. Rows too
// short for a step go to the AVX2 kernel.
using PermuteIndex = std::array<uint8_t, 64>;
template <typename Pick>
constexpr PermuteIndex MakeIndex(Pick pick) {
  PermuteIndex index{};
  for (int k = 0; k < 64; ++k) index[static_cast<size_t>(k)] = static_cast<uint8_t>(pick(k));
  return index;
}
// 16 triples spread to quads (byte 3 of each taken from anywhere; it is
// replaced), and 16 quads packed to triples in the low 48 bytes.
constexpr PermuteIndex kSpread64 =
    MakeIndex([](int k) { return k % 4 == 3 ? 0 : k / 4 * 3 + k % 4; });
constexpr PermuteIndex kPack64 = MakeIndex([](int k) { return k < 48 ? k / 3 * 4 + k % 3 : 0; });

// Bit i set for every byte i that is the fourth of its pixel.
constexpr __mmask64 kFourthBytes = 0x8888888888888888ull;

// The fewest pixels whose 3-byte source fills a whole register.
constexpr size_t kPixelsInALoad = (64 + kBgrBytes - 1) / kBgrBytes;

// 16 pixels spread from the register loaded at `s` + `load`, where their
// bytes start `offset` bytes in, to the 64 bytes at `d`.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline void SpreadSixteen(
    const uint8_t* s, size_t offset, uint8_t* d, __m512i spread, __m512i unused) {
  const __m512i index = _mm512_add_epi8(spread, _mm512_set1_epi8(static_cast<char>(offset)));
  const __m512i in = _mm512_loadu_si512(s);
  // The masked form, which keeps `unused` in every fourth byte.
  _mm512_storeu_si512(d, _mm512_mask_permutexvar_epi8(unused, ~kFourthBytes, index, in));
}

// 16 pixels packed from the 64 bytes at `s` to the 48 at `d`.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline void PackSixteen(const uint8_t* s,
                                                                               uint8_t* d,
                                                                               __m512i pack) {
  const __m512i packed = _mm512_permutexvar_epi8(pack, _mm512_loadu_si512(s));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm512_castsi512_si256(packed));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), _mm512_extracti32x4_epi32(packed, 2));
}

}  // namespace

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void Bgr24ToBgrx32Avx512(
    std::span<const uint8_t> src, std::span<uint8_t> dst) {
  const size_t n = Pixels(src, kBgrBytes, dst, kBgrxBytes);
  if (n < kPixelsInALoad) return Bgr24ToBgrx32Avx2(src, dst);
  const uint8_t* s = src.data();
  uint8_t* d = dst.data();
  const __m512i spread = _mm512_loadu_si512(kSpread64.data());
  const __m512i unused = _mm512_set1_epi8(static_cast<char>(kUnusedByte));
  size_t x = 0;
  for (; x + kPixelsInALoad <= n; x += 16) SpreadSixteen(s + 3 * x, 0, d + 4 * x, spread, unused);
  // The last 1..21 pixels from the register that ends where the row ends:
  // those from x when they are 16 or more, then the last 16.
  const size_t last_load = 3 * n - 64;
  if (x + 16 <= n) {
    SpreadSixteen(s + last_load, 3 * x - last_load, d + 4 * x, spread, unused);
    x += 16;
  }
  if (x < n)
    SpreadSixteen(s + last_load, 3 * (n - 16) - last_load, d + 4 * (n - 16), spread, unused);
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void Bgrx32ToBgr24Avx512(
    std::span<const uint8_t> src, std::span<uint8_t> dst) {
  const size_t n = Pixels(src, kBgrxBytes, dst, kBgrBytes);
  if (n < 16) return Bgrx32ToBgr24Avx2(src, dst);
  const uint8_t* s = src.data();
  uint8_t* d = dst.data();
  const __m512i pack = _mm512_loadu_si512(kPack64.data());
  size_t x = 0;
  for (; x + 16 <= n; x += 16) PackSixteen(s + 4 * x, d + 3 * x, pack);
  if (x < n) PackSixteen(s + 4 * (n - 16), d + 3 * (n - 16), pack);
}

}  // namespace gdi::internal
#endif  // defined(__x86_64__)
