// Row kernels: a plain loop for each conversion, on x86-64 SSSE3, AVX2 and
// AVX-512 VBMI byte-shuffle versions of the 24 <-> 32-bit ones and SSSE3
// versions of the 16-bit ones, and on 64-bit ARM NEON versions of all four.
// A vector kernel runs its wide steps only while the loads stay inside `src`,
// then hands the rest of the row to the next narrower kernel, ending with the
// plain loop.
#include "platform/gdi/row_kernels_internal.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace gdi::internal {
namespace {

constexpr size_t kBgrBytes = 3;
constexpr size_t kBgrxBytes = 4;
constexpr size_t k565Bytes = 2;
constexpr uint8_t kUnusedByte = 0xFF;

size_t Pixels(std::span<const uint8_t> src, size_t src_pixel, std::span<uint8_t> dst,
              size_t dst_pixel) {
  return std::min(src.size() / src_pixel, dst.size() / dst_pixel);
}

// The plain loops write byte by byte, so they hold on any byte order.
void Bgr24ToBgrx32Plain(std::span<const uint8_t> src, std::span<uint8_t> dst) {
  const size_t n = Pixels(src, kBgrBytes, dst, kBgrxBytes);
  const uint8_t* __restrict s = src.data();
  uint8_t* __restrict d = dst.data();
  for (size_t x = 0; x < n; ++x) {
    d[4 * x] = s[3 * x];
    d[4 * x + 1] = s[3 * x + 1];
    d[4 * x + 2] = s[3 * x + 2];
    d[4 * x + 3] = kUnusedByte;
  }
}

void Bgrx32ToBgr24Plain(std::span<const uint8_t> src, std::span<uint8_t> dst) {
  const size_t n = Pixels(src, kBgrxBytes, dst, kBgrBytes);
  const uint8_t* __restrict s = src.data();
  uint8_t* __restrict d = dst.data();
  for (size_t x = 0; x < n; ++x) {
    d[3 * x] = s[4 * x];
    d[3 * x + 1] = s[4 * x + 1];
    d[3 * x + 2] = s[4 * x + 2];
  }
}

void Bgr24ToRgb565Plain(std::span<const uint8_t> src, std::span<uint8_t> dst) {
  const size_t n = Pixels(src, kBgrBytes, dst, k565Bytes);
  const uint8_t* __restrict s = src.data();
  uint8_t* __restrict d = dst.data();
  for (size_t x = 0; x < n; ++x) {
    const unsigned v = ((unsigned{s[3 * x + 2]} >> 3) << 11) |
                       ((unsigned{s[3 * x + 1]} >> 2) << 5) | (unsigned{s[3 * x]} >> 3);
    d[2 * x] = static_cast<uint8_t>(v & 0xFFu);
    d[2 * x + 1] = static_cast<uint8_t>(v >> 8);
  }
}

void Rgb565ToBgr24Plain(std::span<const uint8_t> src, std::span<uint8_t> dst) {
  const size_t n = Pixels(src, k565Bytes, dst, kBgrBytes);
  const uint8_t* __restrict s = src.data();
  uint8_t* __restrict d = dst.data();
  for (size_t x = 0; x < n; ++x) {
    const unsigned v = unsigned{s[2 * x]} | (unsigned{s[2 * x + 1]} << 8);
    const unsigned r5 = v >> 11;
    const unsigned g6 = (v >> 5) & 0x3Fu;
    const unsigned b5 = v & 0x1Fu;
    d[3 * x] = static_cast<uint8_t>((b5 << 3) | (b5 >> 2));
    d[3 * x + 1] = static_cast<uint8_t>((g6 << 2) | (g6 >> 4));
    d[3 * x + 2] = static_cast<uint8_t>((r5 << 3) | (r5 >> 2));
  }
}

uint8_t Widen5(unsigned level) { return static_cast<uint8_t>((level << 3) | (level >> 2)); }

void Bgr24ToRgb555Plain(std::span<const uint8_t> src, std::span<uint8_t> dst) {
  const size_t n = Pixels(src, kBgrBytes, dst, k565Bytes);
  const uint8_t* __restrict s = src.data();
  uint8_t* __restrict d = dst.data();
  for (size_t x = 0; x < n; ++x) {
    const unsigned v = ((unsigned{s[3 * x + 2]} >> 3) << 10) |
                       ((unsigned{s[3 * x + 1]} >> 3) << 5) | (unsigned{s[3 * x]} >> 3);
    d[2 * x] = static_cast<uint8_t>(v & 0xFFu);
    d[2 * x + 1] = static_cast<uint8_t>(v >> 8);
  }
}

void Rgb555ToBgr24Plain(std::span<const uint8_t> src, std::span<uint8_t> dst) {
  const size_t n = Pixels(src, k565Bytes, dst, kBgrBytes);
  const uint8_t* __restrict s = src.data();
  uint8_t* __restrict d = dst.data();
  for (size_t x = 0; x < n; ++x) {
    const unsigned v = unsigned{s[2 * x]} | (unsigned{s[2 * x + 1]} << 8);
    d[3 * x] = Widen5(v & 0x1Fu);
    d[3 * x + 1] = Widen5((v >> 5) & 0x1Fu);
    d[3 * x + 2] = Widen5((v >> 10) & 0x1Fu);
  }
}

#if defined(__x86_64__)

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
constexpr ShuffleMask kSpreadBgr =
    MakeMask([](int k) { return k % 4 == 3 ? -1 : k / 4 * 3 + k % 4; });
// Four quads packed to twelve bytes, the top four zero.
constexpr ShuffleMask kPackBgr = MakeMask([](int k) { return k < 12 ? k / 3 * 4 + k % 3 : -1; });

// From 8 pixels as bytes b0..b7 g0..g7 (`bg`) and r0..r7 (`rr`), the DIB bytes
// first + 0 .. first + 15 of those pixels.
constexpr ShuffleMask BlueGreenPick(int first) {
  return MakeMask([first](int k) {
    const int byte = first + k;
    if (byte >= 24 || byte % 3 == 2) return -1;
    return byte % 3 * 8 + byte / 3;
  });
}
constexpr ShuffleMask RedPick(int first) {
  return MakeMask([first](int k) {
    const int byte = first + k;
    return byte < 24 && byte % 3 == 2 ? byte / 3 : -1;
  });
}
constexpr ShuffleMask kBlueGreenLow = BlueGreenPick(0);
constexpr ShuffleMask kRedLow = RedPick(0);
constexpr ShuffleMask kBlueGreenHigh = BlueGreenPick(16);
constexpr ShuffleMask kRedHigh = RedPick(16);

// From 8 DIB pixels split as bytes 0..15 (`first` 0) and 16..23 (`first`
// 16), channel `channel` of each pixel in byte `lane_byte` of its 16-bit
// lane, the other byte zero.
constexpr ShuffleMask ChannelPick(int channel, int lane_byte, int first) {
  return MakeMask([=](int k) {
    if (k % 2 != lane_byte) return -1;
    const int byte = k / 2 * 3 + channel - first;
    return byte >= 0 && byte < 16 ? byte : -1;
  });
}
constexpr ShuffleMask kBlueLow = ChannelPick(0, 0, 0);
constexpr ShuffleMask kBlueHigh = ChannelPick(0, 0, 16);
constexpr ShuffleMask kGreenLow = ChannelPick(1, 0, 0);
constexpr ShuffleMask kGreenHigh = ChannelPick(1, 0, 16);
constexpr ShuffleMask kRedLowToTop = ChannelPick(2, 1, 0);
constexpr ShuffleMask kRedHighToTop = ChannelPick(2, 1, 16);

__attribute__((target("ssse3"))) __m128i Load(const ShuffleMask& mask) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask.data()));
}
__attribute__((target("ssse3"))) __m128i Load16(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
__attribute__((target("ssse3"))) void Store16(uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

__attribute__((target("ssse3"))) void Bgr24ToBgrx32Ssse3(std::span<const uint8_t> src,
                                                         std::span<uint8_t> dst) {
  const size_t n = Pixels(src, kBgrBytes, dst, kBgrxBytes);
  const uint8_t* s = src.data();
  uint8_t* d = dst.data();
  const __m128i spread = Load(kSpreadBgr);
  const __m128i unused = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  size_t x = 0;
  // 16 pixels from exactly 48 bytes: three loads, realigned to four groups.
  for (; x + 16 <= n; x += 16) {
    const __m128i a = Load16(s + 3 * x);
    const __m128i b = Load16(s + 3 * x + 16);
    const __m128i c = Load16(s + 3 * x + 32);
    Store16(d + 4 * x, _mm_or_si128(_mm_shuffle_epi8(a, spread), unused));
    Store16(d + 4 * x + 16,
            _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(b, a, 12), spread), unused));
    Store16(d + 4 * x + 32,
            _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(c, b, 8), spread), unused));
    Store16(d + 4 * x + 48, _mm_or_si128(_mm_shuffle_epi8(_mm_srli_si128(c, 4), spread), unused));
  }
  // 4 pixels from a 16-byte load: 6 pixels must be left for it to fit.
  for (; x + 6 <= n; x += 4) {
    Store16(d + 4 * x, _mm_or_si128(_mm_shuffle_epi8(Load16(s + 3 * x), spread), unused));
  }
  Bgr24ToBgrx32Plain(src.subspan(3 * x), dst.subspan(4 * x));
}

// 8 pixels from two 16-byte loads 12 bytes apart, one per lane: reads 28
// bytes from `s`, writes 32 to `d`.
__attribute__((target("avx2"))) void SpreadEightAvx2(const uint8_t* s, uint8_t* d, __m256i spread,
                                                     __m256i unused) {
  const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(s)), Load16(s + 12), 1);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                      _mm256_or_si256(_mm256_shuffle_epi8(v, spread), unused));
}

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

__attribute__((target("ssse3"))) void Bgrx32ToBgr24Ssse3(std::span<const uint8_t> src,
                                                         std::span<uint8_t> dst) {
  const size_t n = Pixels(src, kBgrxBytes, dst, kBgrBytes);
  const uint8_t* s = src.data();
  uint8_t* d = dst.data();
  const __m128i pack = Load(kPackBgr);
  size_t x = 0;
  // 16 pixels packed to twelve bytes each group, joined into three stores.
  for (; x + 16 <= n; x += 16) {
    const __m128i a = _mm_shuffle_epi8(Load16(s + 4 * x), pack);
    const __m128i b = _mm_shuffle_epi8(Load16(s + 4 * x + 16), pack);
    const __m128i c = _mm_shuffle_epi8(Load16(s + 4 * x + 32), pack);
    const __m128i e = _mm_shuffle_epi8(Load16(s + 4 * x + 48), pack);
    Store16(d + 3 * x, _mm_or_si128(a, _mm_slli_si128(b, 12)));
    Store16(d + 3 * x + 16, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
    Store16(d + 3 * x + 32, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(e, 4)));
  }
  Bgrx32ToBgr24Plain(src.subspan(4 * x), dst.subspan(3 * x));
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

__attribute__((target("ssse3"))) void Bgr24ToRgb565Ssse3(std::span<const uint8_t> src,
                                                         std::span<uint8_t> dst) {
  const size_t n = Pixels(src, kBgrBytes, dst, k565Bytes);
  const uint8_t* s = src.data();
  uint8_t* d = dst.data();
  const __m128i blue_low = Load(kBlueLow), blue_high = Load(kBlueHigh);
  const __m128i green_low = Load(kGreenLow), green_high = Load(kGreenHigh);
  const __m128i red_low = Load(kRedLowToTop), red_high = Load(kRedHighToTop);
  const __m128i red_bits = _mm_set1_epi16(static_cast<short>(0xF800));
  const __m128i green_bits = _mm_set1_epi16(0x07E0);
  size_t x = 0;
  // 8 pixels from exactly 24 bytes: a 16-byte and an 8-byte load.
  for (; x + 8 <= n; x += 8) {
    const __m128i lo = Load16(s + 3 * x);
    const __m128i hi = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 3 * x + 16));
    const __m128i b = _mm_or_si128(_mm_shuffle_epi8(lo, blue_low), _mm_shuffle_epi8(hi, blue_high));
    const __m128i g =
        _mm_or_si128(_mm_shuffle_epi8(lo, green_low), _mm_shuffle_epi8(hi, green_high));
    const __m128i r = _mm_or_si128(_mm_shuffle_epi8(lo, red_low), _mm_shuffle_epi8(hi, red_high));
    const __m128i v = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(r, red_bits), _mm_and_si128(_mm_slli_epi16(g, 3), green_bits)),
        _mm_srli_epi16(b, 3));
    Store16(d + 2 * x, v);
  }
  Bgr24ToRgb565Plain(src.subspan(3 * x), dst.subspan(2 * x));
}

__attribute__((target("ssse3"))) void Rgb565ToBgr24Ssse3(std::span<const uint8_t> src,
                                                         std::span<uint8_t> dst) {
  const size_t n = Pixels(src, k565Bytes, dst, kBgrBytes);
  const uint8_t* s = src.data();
  uint8_t* d = dst.data();
  const __m128i bg_low = Load(kBlueGreenLow), r_low = Load(kRedLow);
  const __m128i bg_high = Load(kBlueGreenHigh), r_high = Load(kRedHigh);
  const __m128i five = _mm_set1_epi16(0x1F), six = _mm_set1_epi16(0x3F);
  size_t x = 0;
  // 8 pixels from 16 bytes to exactly 24: a 16-byte and an 8-byte store.
  for (; x + 8 <= n; x += 8) {
    const __m128i v = Load16(s + 2 * x);
    const __m128i b5 = _mm_and_si128(v, five);
    const __m128i g6 = _mm_and_si128(_mm_srli_epi16(v, 5), six);
    const __m128i r5 = _mm_srli_epi16(v, 11);
    const __m128i b = _mm_or_si128(_mm_slli_epi16(b5, 3), _mm_srli_epi16(b5, 2));
    const __m128i g = _mm_or_si128(_mm_slli_epi16(g6, 2), _mm_srli_epi16(g6, 4));
    const __m128i r = _mm_or_si128(_mm_slli_epi16(r5, 3), _mm_srli_epi16(r5, 2));
    const __m128i bg = _mm_packus_epi16(b, g);
    const __m128i rr = _mm_packus_epi16(r, r);
    Store16(d + 3 * x, _mm_or_si128(_mm_shuffle_epi8(bg, bg_low), _mm_shuffle_epi8(rr, r_low)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 3 * x + 16),
                     _mm_or_si128(_mm_shuffle_epi8(bg, bg_high), _mm_shuffle_epi8(rr, r_high)));
  }
  Rgb565ToBgr24Plain(src.subspan(2 * x), dst.subspan(3 * x));
}

// AVX-512 VBMI: one vpermb moves 16 pixels between their 48 DIB bytes and
// their 64 device bytes, across the whole register. The last 1..15 pixels are
// loaded and stored under masks of exactly their bytes, which neither read
// nor write any byte past either row, so no narrower kernel is needed.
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

// The mask of the first `bytes` (0..64) bytes.
constexpr __mmask64 FirstBytes(size_t bytes) {
  return bytes >= 64 ? ~__mmask64{0} : (__mmask64{1} << bytes) - 1;
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void Bgr24ToBgrx32Avx512(
    std::span<const uint8_t> src, std::span<uint8_t> dst) {
  const size_t n = Pixels(src, kBgrBytes, dst, kBgrxBytes);
  const uint8_t* s = src.data();
  uint8_t* d = dst.data();
  const __m512i spread = _mm512_loadu_si512(kSpread64.data());
  const __mmask64 fourth_bytes = 0x8888888888888888ull;
  const __m512i unused = _mm512_set1_epi8(static_cast<char>(kUnusedByte));
  for (size_t x = 0; x < n; x += 16) {
    const size_t pixels = std::min<size_t>(16, n - x);
    const __m512i in = _mm512_maskz_loadu_epi8(FirstBytes(3 * pixels), s + 3 * x);
    // The masked form, which keeps `unused` in every fourth byte: the
    // unmasked one starts from an undefined vector that GCC 12 reports as
    // maybe uninitialised.
    const __m512i out = _mm512_mask_permutexvar_epi8(unused, ~fourth_bytes, spread, in);
    _mm512_mask_storeu_epi8(d + 4 * x, FirstBytes(4 * pixels), out);
  }
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void Bgrx32ToBgr24Avx512(
    std::span<const uint8_t> src, std::span<uint8_t> dst) {
  const size_t n = Pixels(src, kBgrxBytes, dst, kBgrBytes);
  const uint8_t* s = src.data();
  uint8_t* d = dst.data();
  const __m512i pack = _mm512_loadu_si512(kPack64.data());
  for (size_t x = 0; x < n; x += 16) {
    const size_t pixels = std::min<size_t>(16, n - x);
    const __m512i in = _mm512_maskz_loadu_epi8(FirstBytes(4 * pixels), s + 4 * x);
    const __mmask64 stored = FirstBytes(3 * pixels);
    _mm512_mask_storeu_epi8(d + 3 * x, stored, _mm512_maskz_permutexvar_epi8(stored, pack, in));
  }
}

using base::internal::InstructionSet;

constexpr RowKernelVariant kBgr24ToBgrx32[] = {
    {InstructionSet::kAvx512Vbmi, Bgr24ToBgrx32Avx512},
    {InstructionSet::kAvx2, Bgr24ToBgrx32Avx2},
    {InstructionSet::kSsse3, Bgr24ToBgrx32Ssse3},
    {InstructionSet::kPlain, Bgr24ToBgrx32Plain},
};
constexpr RowKernelVariant kBgrx32ToBgr24[] = {
    {InstructionSet::kAvx512Vbmi, Bgrx32ToBgr24Avx512},
    {InstructionSet::kAvx2, Bgrx32ToBgr24Avx2},
    {InstructionSet::kSsse3, Bgrx32ToBgr24Ssse3},
    {InstructionSet::kPlain, Bgrx32ToBgr24Plain},
};
constexpr RowKernelVariant kBgr24ToRgb565[] = {
    {InstructionSet::kSsse3, Bgr24ToRgb565Ssse3},
    {InstructionSet::kPlain, Bgr24ToRgb565Plain},
};
constexpr RowKernelVariant kRgb565ToBgr24[] = {
    {InstructionSet::kSsse3, Rgb565ToBgr24Ssse3},
    {InstructionSet::kPlain, Rgb565ToBgr24Plain},
};

#elif defined(__aarch64__)

// NEON: the structure loads and stores (ld3/st3, ld4/st4, ld2/st2) split 16
// pixels into one register per byte of a pixel and join them again, so each
// conversion is a whole step of 16 pixels that reads and writes exactly their
// bytes; the last 0..15 pixels go through the plain loop.
constexpr size_t kNeonPixels = 16;

void Bgr24ToBgrx32Neon(std::span<const uint8_t> src, std::span<uint8_t> dst) {
  const size_t n = Pixels(src, kBgrBytes, dst, kBgrxBytes);
  const uint8x16_t unused = vdupq_n_u8(kUnusedByte);
  size_t x = 0;
  for (; x + kNeonPixels <= n; x += kNeonPixels) {
    const uint8x16x3_t bgr = vld3q_u8(src.data() + 3 * x);
    vst4q_u8(dst.data() + 4 * x, uint8x16x4_t{{bgr.val[0], bgr.val[1], bgr.val[2], unused}});
  }
  Bgr24ToBgrx32Plain(src.subspan(3 * x), dst.subspan(4 * x));
}

void Bgrx32ToBgr24Neon(std::span<const uint8_t> src, std::span<uint8_t> dst) {
  const size_t n = Pixels(src, kBgrxBytes, dst, kBgrBytes);
  size_t x = 0;
  for (; x + kNeonPixels <= n; x += kNeonPixels) {
    const uint8x16x4_t bgrx = vld4q_u8(src.data() + 4 * x);
    vst3q_u8(dst.data() + 3 * x, uint8x16x3_t{{bgrx.val[0], bgrx.val[1], bgrx.val[2]}});
  }
  Bgrx32ToBgr24Plain(src.subspan(4 * x), dst.subspan(3 * x));
}

// The 16-bit pixel's low byte is green's bits 2..4 over blue's top five, its
// high byte red's top five over green's top three: each a shift-and-insert.
void Bgr24ToRgb565Neon(std::span<const uint8_t> src, std::span<uint8_t> dst) {
  const size_t n = Pixels(src, kBgrBytes, dst, k565Bytes);
  size_t x = 0;
  for (; x + kNeonPixels <= n; x += kNeonPixels) {
    const uint8x16x3_t bgr = vld3q_u8(src.data() + 3 * x);
    const uint8x16_t low = vsliq_n_u8(vshrq_n_u8(bgr.val[0], 3), vshrq_n_u8(bgr.val[1], 2), 5);
    const uint8x16_t high = vsriq_n_u8(bgr.val[2], bgr.val[1], 5);
    vst2q_u8(dst.data() + 2 * x, uint8x16x2_t{{low, high}});
  }
  Bgr24ToRgb565Plain(src.subspan(3 * x), dst.subspan(2 * x));
}

// Each channel's bits are put at the top of a byte, then its top bits are
// inserted again below them (shift right and insert), as the plain loop
// repeats them.
void Rgb565ToBgr24Neon(std::span<const uint8_t> src, std::span<uint8_t> dst) {
  const size_t n = Pixels(src, k565Bytes, dst, kBgrBytes);
  size_t x = 0;
  for (; x + kNeonPixels <= n; x += kNeonPixels) {
    const uint8x16x2_t v = vld2q_u8(src.data() + 2 * x);
    const uint8x16_t low = v.val[0];
    const uint8x16_t high = v.val[1];
    const uint8x16_t blue = vshlq_n_u8(low, 3);
    // Green's six bits on top: high's bits 0..2, then low's bits 5..7.
    const uint8x16_t green = vsriq_n_u8(vshlq_n_u8(high, 5), low, 3);
    vst3q_u8(dst.data() + 3 * x,
             uint8x16x3_t{{vsriq_n_u8(blue, blue, 5), vsriq_n_u8(green, green, 6),
                           vsriq_n_u8(high, high, 5)}});
  }
  Rgb565ToBgr24Plain(src.subspan(2 * x), dst.subspan(3 * x));
}

using base::internal::InstructionSet;

constexpr RowKernelVariant kBgr24ToBgrx32[] = {
    {InstructionSet::kNeon, Bgr24ToBgrx32Neon},
    {InstructionSet::kPlain, Bgr24ToBgrx32Plain},
};
constexpr RowKernelVariant kBgrx32ToBgr24[] = {
    {InstructionSet::kNeon, Bgrx32ToBgr24Neon},
    {InstructionSet::kPlain, Bgrx32ToBgr24Plain},
};
constexpr RowKernelVariant kBgr24ToRgb565[] = {
    {InstructionSet::kNeon, Bgr24ToRgb565Neon},
    {InstructionSet::kPlain, Bgr24ToRgb565Plain},
};
constexpr RowKernelVariant kRgb565ToBgr24[] = {
    {InstructionSet::kNeon, Rgb565ToBgr24Neon},
    {InstructionSet::kPlain, Rgb565ToBgr24Plain},
};

#else  // neither x86-64 nor 64-bit ARM: the plain loops only

using base::internal::InstructionSet;

constexpr RowKernelVariant kBgr24ToBgrx32[] = {{InstructionSet::kPlain, Bgr24ToBgrx32Plain}};
constexpr RowKernelVariant kBgrx32ToBgr24[] = {{InstructionSet::kPlain, Bgrx32ToBgr24Plain}};
constexpr RowKernelVariant kBgr24ToRgb565[] = {{InstructionSet::kPlain, Bgr24ToRgb565Plain}};
constexpr RowKernelVariant kRgb565ToBgr24[] = {{InstructionSet::kPlain, Rgb565ToBgr24Plain}};

#endif

}  // namespace

std::span<const RowKernelVariant> Bgr24ToBgrx32Variants() { return kBgr24ToBgrx32; }
std::span<const RowKernelVariant> Bgrx32ToBgr24Variants() { return kBgrx32ToBgr24; }
std::span<const RowKernelVariant> Bgr24ToRgb565Variants() { return kBgr24ToRgb565; }
std::span<const RowKernelVariant> Rgb565ToBgr24Variants() { return kRgb565ToBgr24; }

bool AgreesWithPlain(RowKernel candidate, RowKernel plain, size_t src_pixel_bytes,
                     size_t dst_pixel_bytes) {
  constexpr size_t kWidestVector = 64;
  constexpr size_t kMostPixels = 256 + kWidestVector;
  constexpr uint8_t kGuardByte = 0xEE;
  std::vector<uint8_t> src(2 * kWidestVector + kMostPixels * src_pixel_bytes);
  // The destination with at least a vector's guard bytes on either side.
  std::vector<uint8_t> by_candidate(4 * kWidestVector + kMostPixels * dst_pixel_bytes);
  std::vector<uint8_t> by_plain(by_candidate.size());
  const auto src_address = reinterpret_cast<uintptr_t>(src.data());
  const auto dst_address = reinterpret_cast<uintptr_t>(by_candidate.data());
  for (const size_t misalign : {size_t{0}, size_t{1}}) {
    // Both rows on a 64-byte boundary, then one byte past it. Byte k of
    // source pixel p holds p + 97 k: every value in every byte of a pixel
    // over 256 pixels. Filled once: a shorter row is a prefix of a longer one.
    const size_t src_start = kWidestVector - src_address % kWidestVector + misalign;
    const size_t dst_start = 2 * kWidestVector - dst_address % kWidestVector + misalign;
    for (size_t i = 0; src_start + i < src.size(); ++i) {
      src[src_start + i] = static_cast<uint8_t>(i / src_pixel_bytes + 97 * (i % src_pixel_bytes));
    }
    for (const size_t first_pixels : {size_t{0}, size_t{256}}) {
      for (size_t pixels = first_pixels; pixels <= first_pixels + kWidestVector; ++pixels) {
        const size_t dst_bytes = pixels * dst_pixel_bytes;
        const size_t compared = dst_start + dst_bytes + kWidestVector;
        std::fill_n(by_candidate.begin(), compared, kGuardByte);
        std::fill_n(by_plain.begin(), compared, kGuardByte);
        const auto row = std::span<const uint8_t>(src).subspan(src_start, pixels * src_pixel_bytes);
        candidate(row, std::span<uint8_t>(by_candidate).subspan(dst_start, dst_bytes));
        plain(row, std::span<uint8_t>(by_plain).subspan(dst_start, dst_bytes));
        if (!std::ranges::equal(std::span(by_candidate).first(compared),
                                std::span(by_plain).first(compared))) {
          return false;
        }
      }
    }
  }
  return true;
}

RowKernel ChooseRowKernel(std::span<const RowKernelVariant> variants, size_t src_pixel_bytes,
                          size_t dst_pixel_bytes) {
  return base::internal::FastestAgreeingVariant(
      "the row conversions", variants, [=](RowKernel candidate, RowKernel plain) {
        return AgreesWithPlain(candidate, plain, src_pixel_bytes, dst_pixel_bytes);
      });
}

void Bgr24ToBgrx32(std::span<const uint8_t> src, std::span<uint8_t> dst) {
  static const RowKernel kernel = ChooseRowKernel(kBgr24ToBgrx32, kBgrBytes, kBgrxBytes);
  kernel(src, dst);
}
void Bgrx32ToBgr24(std::span<const uint8_t> src, std::span<uint8_t> dst) {
  static const RowKernel kernel = ChooseRowKernel(kBgrx32ToBgr24, kBgrxBytes, kBgrBytes);
  kernel(src, dst);
}
void Bgr24ToRgb565(std::span<const uint8_t> src, std::span<uint8_t> dst) {
  static const RowKernel kernel = ChooseRowKernel(kBgr24ToRgb565, kBgrBytes, k565Bytes);
  kernel(src, dst);
}
void Rgb565ToBgr24(std::span<const uint8_t> src, std::span<uint8_t> dst) {
  static const RowKernel kernel = ChooseRowKernel(kRgb565ToBgr24, k565Bytes, kBgrBytes);
  kernel(src, dst);
}
void Bgr24ToRgb555(std::span<const uint8_t> src, std::span<uint8_t> dst) {
  Bgr24ToRgb555Plain(src, dst);
}
void Rgb555ToBgr24(std::span<const uint8_t> src, std::span<uint8_t> dst) {
  Rgb555ToBgr24Plain(src, dst);
}

}  // namespace gdi::internal
