// The SSSE3 row conversions (x86-64).
#include "platform/gdi/row_kernel_variants_internal.h"

#if defined(__x86_64__)
namespace gdi::internal {
namespace {

// From 8 pixels as bytes b0..b7 g0..g7 (`bg`) and r0..r7 (`rr`), the DIB bytes
// first + 0 .. first + 15 of those pixels.
constexpr ShuffleMask BlueGreenPick(int first) {
  // A DIB byte belongs to pixel byte / 3 and channel byte % 3, and each channel takes eight bytes
  // of `bg`. With first 0, k = 4 is byte 4: channel 1 of pixel 1, so index 9, which is g1. An
  // index of -1 makes the shuffle write zero, which leaves room to OR the red in.
  return MakeMask([first](int k) {
    const int byte = first + k;
    // With first 16, only k = 0..7 are real bytes. The rest come out zero and are not stored.
    if (byte >= 24 || byte % 3 == 2) return -1;
    return byte % 3 * 8 + byte / 3;
  });
}
constexpr ShuffleMask RedPick(int first) {
  // Fills just the bytes that BlueGreenPick leaves zero for red: with first 0, k = 5 takes r1.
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
  // Lane k / 2 is the pixel. A byte outside this half gives -1, so the OR of both halves' shuffles
  // finds it once: red of pixel 5 is byte 17, absent with first 0 and index 1 with first 16.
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
// Red goes to the top byte of its lane, where its upper five bits already stand at bits 11 to 15
// and need no shift.
constexpr ShuffleMask kRedLowToTop = ChannelPick(2, 1, 0);
constexpr ShuffleMask kRedHighToTop = ChannelPick(2, 1, 16);

}  // namespace

__attribute__((target("ssse3"))) void Bgr24ToBgrx32Ssse3(std::span<const uint8_t> src,
                                                         std::span<uint8_t> dst) {
  const size_t n = Pixels(src, kBgrBytes, dst, kBgrxBytes);
  const uint8_t* s = src.data();
  uint8_t* d = dst.data();
  const __m128i spread = Load(kSpreadBgr);
  // x86 is little-endian, so the 0xFF at the top of each 32-bit lane is the pixel's fourth byte.
  const __m128i unused = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  size_t x = 0;
  // 16 pixels from exactly 48 bytes: three loads, realigned to four groups.
  for (; x + 16 <= n; x += 16) {
    const __m128i a = Load16(s + 3 * x);
    const __m128i b = Load16(s + 3 * x + 16);
    const __m128i c = Load16(s + 3 * x + 32);
    Store16(d + 4 * x, _mm_or_si128(_mm_shuffle_epi8(a, spread), unused));
    // Pixels 4 to 7 are source bytes 12 to 23: the last four of `a`, then the first eight of `b`.
    Store16(d + 4 * x + 16,
            _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(b, a, 12), spread), unused));
    // Pixels 8 to 11 are source bytes 24 to 35, so the window starts at byte 8 of `b`.
    Store16(d + 4 * x + 32,
            _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(c, b, 8), spread), unused));
    // Pixels 12 to 15 are the last twelve bytes of `c`. Shifting them down avoids a load at byte
    // 36, which would read four bytes past the 48.
    Store16(d + 4 * x + 48, _mm_or_si128(_mm_shuffle_epi8(_mm_srli_si128(c, 4), spread), unused));
  }
  // 4 pixels from a 16-byte load: 6 pixels must be left for it to fit.
  for (; x + 6 <= n; x += 4) {
    // Only twelve of the sixteen bytes loaded are used. Five pixels are just 15 bytes, one too few
    // for the load.
    Store16(d + 4 * x, _mm_or_si128(_mm_shuffle_epi8(Load16(s + 3 * x), spread), unused));
  }
  // At most five pixels are left: with n = 23 the loops take 16 and 4, and the plain loop the last
  // 3. When none are left, it gets empty spans.
  Bgr24ToBgrx32Plain(src.subspan(3 * x), dst.subspan(4 * x));
}

__attribute__((target("ssse3"))) void Bgrx32ToBgr24Ssse3(std::span<const uint8_t> src,
                                                         std::span<uint8_t> dst) {
  const size_t n = Pixels(src, kBgrxBytes, dst, kBgrBytes);
  const uint8_t* s = src.data();
  uint8_t* d = dst.data();
  // The ORs below need the top four bytes of each packed group to be zero, or they would spoil the
  // neighbouring group's bytes.
  const __m128i pack = Load(kPackBgr);
  size_t x = 0;
  // 16 pixels packed to twelve bytes each group, joined into three stores.
  for (; x + 16 <= n; x += 16) {
    const __m128i a = _mm_shuffle_epi8(Load16(s + 4 * x), pack);
    const __m128i b = _mm_shuffle_epi8(Load16(s + 4 * x + 16), pack);
    const __m128i c = _mm_shuffle_epi8(Load16(s + 4 * x + 32), pack);
    const __m128i e = _mm_shuffle_epi8(Load16(s + 4 * x + 48), pack);
    Store16(d + 3 * x, _mm_or_si128(a, _mm_slli_si128(b, 12)));
    // The middle store takes the last eight bytes of `b` and the first eight of `c`. The stores on
    // either side hold their other four bytes.
    Store16(d + 3 * x + 16, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
    Store16(d + 3 * x + 32, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(e, 4)));
  }
  // Up to 15 pixels end here.
  Bgrx32ToBgr24Plain(src.subspan(4 * x), dst.subspan(3 * x));
}

__attribute__((target("ssse3"))) void Bgr24ToRgb565Ssse3(std::span<const uint8_t> src,
                                                         std::span<uint8_t> dst) {
  const size_t n = Pixels(src, kBgrBytes, dst, k565Bytes);
  const uint8_t* s = src.data();
  uint8_t* d = dst.data();
  const __m128i blue_low = Load(kBlueLow), blue_high = Load(kBlueHigh);
  const __m128i green_low = Load(kGreenLow), green_high = Load(kGreenHigh);
  const __m128i red_low = Load(kRedLowToTop), red_high = Load(kRedHighToTop);
  // 0xF800 doesn't fit a signed short as a value, so the cast is there to keep its bit pattern.
  const __m128i red_bits = _mm_set1_epi16(static_cast<short>(0xF800));
  const __m128i green_bits = _mm_set1_epi16(0x07E0);
  size_t x = 0;
  // 8 pixels from exactly 24 bytes: a 16-byte and an 8-byte load.
  for (; x + 8 <= n; x += 8) {
    const __m128i lo = Load16(s + 3 * x);
    // Loads just bytes 16 to 23; a full load would read eight bytes past the group.
    const __m128i hi = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 3 * x + 16));
    const __m128i b = _mm_or_si128(_mm_shuffle_epi8(lo, blue_low), _mm_shuffle_epi8(hi, blue_high));
    const __m128i g =
        _mm_or_si128(_mm_shuffle_epi8(lo, green_low), _mm_shuffle_epi8(hi, green_high));
    const __m128i r = _mm_or_si128(_mm_shuffle_epi8(lo, red_low), _mm_shuffle_epi8(hi, red_high));
    // Matches the plain loop's truncation. Green 0x34 shifted left by 3 is 0x01A0, with its top
    // six bits at bits 5 to 10, and the mask drops the two low ones.
    const __m128i v = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(r, red_bits), _mm_and_si128(_mm_slli_epi16(g, 3), green_bits)),
        _mm_srli_epi16(b, 3));
    Store16(d + 2 * x, v);
  }
  // At most seven pixels are left for the plain loop.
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
    // The logical shift brings in zeros, so red needs no mask.
    const __m128i r5 = _mm_srli_epi16(v, 11);
    // Repeats the top bits as the plain loop does, so that both give the same bytes.
    const __m128i b = _mm_or_si128(_mm_slli_epi16(b5, 3), _mm_srli_epi16(b5, 2));
    const __m128i g = _mm_or_si128(_mm_slli_epi16(g6, 2), _mm_srli_epi16(g6, 4));
    const __m128i r = _mm_or_si128(_mm_slli_epi16(r5, 3), _mm_srli_epi16(r5, 2));
    // No lane exceeds 255, so the saturating pack changes no value. It puts blue in bytes 0 to 7
    // and green in 8 to 15, the layout that BlueGreenPick indexes.
    const __m128i bg = _mm_packus_epi16(b, g);
    // Red is packed with itself merely to fill the vector: RedPick takes indices 0 to 7 only.
    const __m128i rr = _mm_packus_epi16(r, r);
    Store16(d + 3 * x, _mm_or_si128(_mm_shuffle_epi8(bg, bg_low), _mm_shuffle_epi8(rr, r_low)));
    // Stores the low eight bytes only, so nothing past the group's 24 bytes is written.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 3 * x + 16),
                     _mm_or_si128(_mm_shuffle_epi8(bg, bg_high), _mm_shuffle_epi8(rr, r_high)));
  }
  Rgb565ToBgr24Plain(src.subspan(2 * x), dst.subspan(3 * x));
}

}  // namespace gdi::internal
#endif  // defined(__x86_64__)
