// The AVX2 row conversions (x86-64).
#include "platform/gdi/row_kernel_variants_internal.h"

#if defined(__x86_64__)
namespace gdi::internal {
namespace {

// 8 pixels from two 16-byte loads 12 bytes apart, one per lane: reads 28
// bytes from `s`, writes 32 to `d`.
__attribute__((target("avx2"))) void SpreadEightAvx2(const uint8_t* s, uint8_t* d, __m256i spread,
                                                     __m256i unused) {
  const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(s)), Load16(s + 12), 1);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                      _mm256_or_si256(_mm256_shuffle_epi8(v, spread), unused));
}

}  // namespace

__attribute__((target("avx2"))) void Bgr24ToBgrx32Avx2(std::span<const uint8_t> src,
                                                       std::span<uint8_t> dst) {
  const size_t n = Pixels(src, kBgrBytes, dst, kBgrxBytes);
  const uint8_t* s = src.data();
  uint8_t* d = dst.data();
  const __m256i spread = _mm256_broadcastsi128_si256(Load(kSpreadBgr));
  const __m256i unused = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  size_t x = 0;
  // Two groups of 8 a step; the last load reaches 52 bytes in, so 18 pixels
  // must be left.
  for (; x + 18 <= n; x += 16) {
    SpreadEightAvx2(s + 3 * x, d + 4 * x, spread, unused);
    SpreadEightAvx2(s + 3 * x + 24, d + 4 * x + 32, spread, unused);
  }
  _mm256_zeroupper();  // the tail runs legacy SSE code
  Bgr24ToBgrx32Ssse3(src.subspan(3 * x), dst.subspan(4 * x));
}

__attribute__((target("avx2"))) void Bgrx32ToBgr24Avx2(std::span<const uint8_t> src,
                                                       std::span<uint8_t> dst) {
  const size_t n = Pixels(src, kBgrxBytes, dst, kBgrBytes);
  const uint8_t* s = src.data();
  uint8_t* d = dst.data();
  const __m256i pack = _mm256_broadcastsi128_si256(Load(kPackBgr));
  // The two lanes' twelve bytes brought together at the bottom.
  const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  size_t x = 0;
  for (; x + 8 <= n; x += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * x));
    const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, pack), join);
    Store16(d + 3 * x, _mm256_castsi256_si128(packed));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 3 * x + 16),
                     _mm256_extracti128_si256(packed, 1));
  }
  _mm256_zeroupper();  // the tail runs legacy SSE code
  Bgrx32ToBgr24Ssse3(src.subspan(4 * x), dst.subspan(3 * x));
}

}  // namespace gdi::internal
#endif  // defined(__x86_64__)
