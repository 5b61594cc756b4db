// The row conversions' kernels, one file for each instruction set
// (row_kernels_<set>.cc), each giving exactly the plain loop's bytes;
// row_kernels.cc names them in one table for each conversion. What they
// share: the pixel sizes, the count of pixels a call converts, and on x86-64
// the byte shuffles of the 24 <-> 32-bit conversions. A vector kernel runs
// its wide steps only while its loads and stores stay inside the rows, then
// hands the rest of the row to the next narrower kernel, ending with the
// plain loop. Internal to the device interface.
#ifndef PLATFORM_GDI_ROW_KERNEL_VARIANTS_INTERNAL_H_
#define PLATFORM_GDI_ROW_KERNEL_VARIANTS_INTERNAL_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace gdi::internal {

inline constexpr size_t kBgrBytes = 3;
inline constexpr size_t kBgrxBytes = 4;
inline constexpr size_t k565Bytes = 2;
inline constexpr uint8_t kUnusedByte = 0xFF;

// The pixels a call converts: as many as both rows hold.
inline size_t Pixels(std::span<const uint8_t> src, size_t src_pixel, std::span<uint8_t> dst,
                     size_t dst_pixel) {
  return std::min(src.size() / src_pixel, dst.size() / dst_pixel);
}

void Bgr24ToBgrx32Plain(std::span<const uint8_t> src, std::span<uint8_t> dst);
void Bgrx32ToBgr24Plain(std::span<const uint8_t> src, std::span<uint8_t> dst);
void Bgr24ToRgb565Plain(std::span<const uint8_t> src, std::span<uint8_t> dst);
void Rgb565ToBgr24Plain(std::span<const uint8_t> src, std::span<uint8_t> dst);
void Bgr24ToRgb555Plain(std::span<const uint8_t> src, std::span<uint8_t> dst);
void Rgb555ToBgr24Plain(std::span<const uint8_t> src, std::span<uint8_t> dst);

#if defined(__x86_64__)
void Bgr24ToBgrx32Ssse3(std::span<const uint8_t> src, std::span<uint8_t> dst);
void Bgrx32ToBgr24Ssse3(std::span<const uint8_t> src, std::span<uint8_t> dst);
void Bgr24ToRgb565Ssse3(std::span<const uint8_t> src, std::span<uint8_t> dst);
void Rgb565ToBgr24Ssse3(std::span<const uint8_t> src, std::span<uint8_t> dst);
void Bgr24ToBgrx32Avx2(std::span<const uint8_t> src, std::span<uint8_t> dst);
void Bgrx32ToBgr24Avx2(std::span<const uint8_t> src, std::span<uint8_t> dst);
void Bgr24ToBgrx32Avx512(std::span<const uint8_t> src, std::span<uint8_t> dst);
void Bgrx32ToBgr24Avx512(std::span<const uint8_t> src, std::span<uint8_t> dst);

// A pshufb control: byte k of the result is byte pick(k) of the source, or
// zero where pick(k) is negative.
using ShuffleMask = std::array<int8_t, 16>;
template <typename Pick>
constexpr ShuffleMask MakeMask(Pick pick) {
  ShuffleMask mask{};
  for (int k = 0; k < 16; ++k) mask[static_cast<size_t>(k)] = static_cast<int8_t>(pick(k));
  return mask;
}

// Four B, G, R triples (bytes 0..11) spread to four B, G, R, 0 quads.
inline constexpr ShuffleMask kSpreadBgr =
    MakeMask([](int k) { return k % 4 == 3 ? -1 : k / 4 * 3 + k % 4; });
// Four quads packed to twelve bytes, the top four zero.
inline constexpr ShuffleMask kPackBgr =
    MakeMask([](int k) { return k < 12 ? k / 3 * 4 + k % 3 : -1; });

__attribute__((target("ssse3"))) inline __m128i Load(const ShuffleMask& mask) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask.data()));
}
__attribute__((target("ssse3"))) inline __m128i Load16(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
__attribute__((target("ssse3"))) inline void Store16(uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
#elif defined(__aarch64__)
void Bgr24ToBgrx32Neon(std::span<const uint8_t> src, std::span<uint8_t> dst);
void Bgrx32ToBgr24Neon(std::span<const uint8_t> src, std::span<uint8_t> dst);
void Bgr24ToRgb565Neon(std::span<const uint8_t> src, std::span<uint8_t> dst);
void Rgb565ToBgr24Neon(std::span<const uint8_t> src, std::span<uint8_t> dst);
#endif

}  // namespace gdi::internal

#endif  // PLATFORM_GDI_ROW_KERNEL_VARIANTS_INTERNAL_H_
