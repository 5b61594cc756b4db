// The pixel calls: device bitmap to DIB and back at each depth, padding,
// short spans, clipping, the requests that are refused, and the bitmap-bits
// copies.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "tests/gdi/pixel_reference.h"

namespace {

using gdi::Dib24Info;
using gdi_test::Bgr;
using gdi_test::Bytes;
using gdi_test::DeviceStride;
using gdi_test::DibStride;

// Depths 15 and 16 both take two bytes a pixel but split them differently, 5-5-5 with the top bit
// unused against 5-6-5, so each needs its own expected values.
constexpr int32_t kDepths[] = {15, 16, 24, 32};
// Output buffers are filled with this before a call, so a byte that still holds it afterwards
// counts as not written.
constexpr uint8_t kGuard = 0xEE;

// A bitmap with a memory context on it, both deleted at the end.
struct Canvas {
  Canvas(int32_t width, int32_t height, int32_t bpp)
      : bitmap(gdi::CreateDeviceBitmap(width, height, bpp)),
        dc(gdi::CreateMemoryDC(bitmap.get())) {}
  // The order of these two members matters: bitmap is initialised first because the context is
  // made from its handle, and members are destroyed in reverse, so the context goes before the
  // bitmap it was made on.
  gdi::UniqueObject bitmap;
  gdi::UniqueObject dc;
};

// Narrows a byte count to the signed type the bitmap-bits calls take and return. The largest count
// used here is 256 * 256 * 2 = 131072, far inside the range.
int32_t Size(size_t n) { return static_cast<int32_t>(n); }

// Draws at equal source and destination size from the origin and passes on the number of lines
// drawn. The span may be shorter than w by h needs; the short-span test relies on that.
int32_t DrawWhole(gdi::HDC dc, int32_t w, int32_t h, std::span<const uint8_t> dib) {
  return gdi::StretchDIBits(dc, 0, 0, w, h, 0, 0, w, h, dib, Dib24Info(w, h), gdi::DIB_RGB_COLORS,
                            gdi::SRCCOPY);
}

// Goes device to DIB, then DIB to a second bitmap of the same depth, checking each half against
// the reference decoder and encoder, so two errors that cancel out would still be caught.
TEST(RoundTrip, DeviceToDibAndBackAtEveryDepthAndWidth) {
  for (const int32_t bpp : kDepths) {
    for (int32_t w = 1; w <= 9; ++w) {
      for (const int32_t h : {1, 3, 5, 7}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + " at " + std::to_string(bpp));
        const size_t device_size = DeviceStride(w, bpp) * static_cast<size_t>(h);
        // The seed differs for each case, since w * 10 + h stays below 100: 5 x 3 at 24 bits gives
        // 2453. A failing case can be repeated with the same bytes.
        const std::vector<uint8_t> device =
            gdi_test::RandomBytes(device_size, static_cast<unsigned>(bpp * 100 + w * 10 + h));
        Canvas source(w, h, bpp);
        ASSERT_EQ(gdi::SetBitmapBits(source.bitmap.get(), Size(device_size), device),
                  Size(device_size));

        // The nonzero fill lets the padding check below tell bytes written as zero from bytes left
        // alone.
        std::vector<uint8_t> dib(DibStride(w) * static_cast<size_t>(h), 0xCD);
        ASSERT_EQ(gdi::GetDIBits(source.dc.get(), source.bitmap.get(), 0, static_cast<uint32_t>(h),
                                 dib, Dib24Info(w, h), gdi::DIB_RGB_COLORS),
                  h);
        for (int32_t y = 0; y < h; ++y) {
          for (int32_t x = 0; x < w; ++x) {
            const Bgr expected =
                gdi_test::DecodeDevicePixel(&device[gdi_test::DeviceOffset(x, y, w, bpp)], bpp);
            ASSERT_EQ(gdi_test::DibPixel(dib, x, y, w, h), expected) << x << "," << y;
          }
          // The DIB's padding is written as zero.
          const size_t line = static_cast<size_t>(h - 1 - y) * DibStride(w);
          // Pixels take 3 * w bytes and the rest of the stride is padding. Width 5 has 15 pixel
          // bytes in a 16-byte line, so one byte is checked; width 4 fills its 12 bytes and the
          // loop does not run.
          for (size_t i = 3 * static_cast<size_t>(w); i < DibStride(w); ++i) {
            ASSERT_EQ(dib[line + i], 0) << "padding byte " << i << " of row " << y;
          }
        }

        Canvas target(w, h, bpp);
        // A known fill in the target shows which bytes the drawing touches: pixels must change to
        // the encoded colours while device padding must still read 0x77.
        const std::vector<uint8_t> marked(device_size, 0x77);
        ASSERT_EQ(gdi::SetBitmapBits(target.bitmap.get(), Size(device_size), marked),
                  Size(device_size));
        ASSERT_EQ(DrawWhole(target.dc.get(), w, h, dib), h);
        const std::vector<uint8_t> back = Bytes(target.bitmap.get());
        std::vector<uint8_t> expected = marked;  // padding stays as it was
        for (int32_t y = 0; y < h; ++y) {
          for (int32_t x = 0; x < w; ++x) {
            const size_t o = gdi_test::DeviceOffset(x, y, w, bpp);
            // Decoding and encoding again gives the pixel the drawing should leave, which is not
            // always the source pixel: a 32-bit pixel gets a fixed fourth byte and a 15-bit one
            // loses its top bit.
            gdi_test::EncodeDevicePixel(gdi_test::DecodeDevicePixel(&device[o], bpp), bpp,
                                        &expected[o]);
            // Every depth keeps its colours: 16-bit pixels widen and narrow
            // back to themselves, but for the unused top bit of a 5-5-5 one.
            for (size_t c = 0; c < (bpp == 32 ? 3 : gdi_test::PixelBytes(bpp)); ++c) {
              // Pixels are stored low byte first, so the unused bit 15 is the top bit of byte 1. A
              // source byte of 0xFF there comes back as 0x7F.
              const uint8_t kept = bpp == 15 && c == 1 ? 0x7F : 0xFF;
              ASSERT_EQ(back[o + c], device[o + c] & kept);
            }
          }
        }
        // The pixel checks above skip padding and the fourth byte of 32-bit pixels; comparing the
        // whole buffer covers them too.
        ASSERT_EQ(back, expected);
      }
    }
  }
}

// A 256 x 256 bitmap has exactly 65536 pixels, one for each 16-bit value, with value v at column v
// % 256 of row v / 256.
TEST(RoundTrip, EverySixteenBitValueWidensByRepeatingItsTopBits) {
  Canvas canvas(256, 256, 16);
  std::vector<uint8_t> device(256 * 256 * 2);
  for (size_t v = 0; v < 65536; ++v) {
    // Low byte first. A line of 256 pixels takes 512 bytes and needs no padding, so pixel v starts
    // at byte 2 * v straight through the buffer.
    device[2 * v] = static_cast<uint8_t>(v % 256);
    device[2 * v + 1] = static_cast<uint8_t>(v / 256);
  }
  ASSERT_EQ(gdi::SetBitmapBits(canvas.bitmap.get(), Size(device.size()), device),
            Size(device.size()));
  std::vector<uint8_t> dib(DibStride(256) * 256);
  ASSERT_EQ(gdi::GetDIBits(canvas.dc.get(), canvas.bitmap.get(), 0, 256, dib, Dib24Info(256, 256),
                           gdi::DIB_RGB_COLORS),
            256);
  for (unsigned v = 0; v < 65536; ++v) {
    // For v = 4660 the fields are r5 = 2, g6 = 17 and b5 = 20. Widened, blue is 160 + 5 = 165,
    // green 68 + 1 = 69 and red 16. Repeating the top bits in the low ones makes a full field
    // reach 255: 31 gives 248 + 7.
    const unsigned r5 = v >> 11, g6 = (v >> 5) & 63, b5 = v & 31;
    const Bgr expected{static_cast<uint8_t>((b5 << 3) | (b5 >> 2)),
                       static_cast<uint8_t>((g6 << 2) | (g6 >> 4)),
                       static_cast<uint8_t>((r5 << 3) | (r5 >> 2))};
    const int32_t x = static_cast<int32_t>(v % 256), y = static_cast<int32_t>(v / 256);
    ASSERT_EQ(gdi_test::DibPixel(dib, x, y, 256, 256), expected) << v;
  }
  // Narrowing drops just the low bits that widening filled in, so drawing the DIB into a fresh
  // bitmap must restore each of the 65536 values exactly.
  Canvas back(256, 256, 16);
  ASSERT_EQ(DrawWhole(back.dc.get(), 256, 256, dib), 256);
  EXPECT_EQ(Bytes(back.bitmap.get()), device);
}

TEST(DibToDevice, EveryLevelOfEveryChannelAtEveryDepth) {
  // One line of 256 pixels in which each channel runs through all 256 levels in its own order:
  // blue up, green down, red scrambled by the exclusive or. Pixel 200 is blue 200, green 55, red
  // 146, so swapped channels would not match.
  std::vector<uint8_t> dib(DibStride(256));
  for (size_t x = 0; x < 256; ++x) {
    dib[3 * x] = static_cast<uint8_t>(x);
    dib[3 * x + 1] = static_cast<uint8_t>(255 - x);
    dib[3 * x + 2] = static_cast<uint8_t>(x ^ 0x5A);
  }
  for (const int32_t bpp : kDepths) {
    SCOPED_TRACE(bpp);
    Canvas canvas(256, 1, bpp);
    ASSERT_EQ(DrawWhole(canvas.dc.get(), 256, 1, dib), 1);
    const std::vector<uint8_t> bytes = Bytes(canvas.bitmap.get());
    for (unsigned x = 0; x < 256; ++x) {
      const uint8_t* p = &bytes[gdi_test::DeviceOffset(static_cast<int32_t>(x), 0, 256, bpp)];
      if (bpp == 15) {
        // Narrowed by dropping the low bits of each channel; bit 15 unused.
        const unsigned v = p[0] + 256u * p[1];
        ASSERT_EQ(v & 31, x >> 3);
        ASSERT_EQ((v >> 5) & 31, (255 - x) >> 3);
        // The shift has no mask, so this also requires bit 15 to be zero. Pixel 200 narrows to 25,
        // 6 and 18, stored as 25 + 6 * 32 + 18 * 1024 = 18649.
        ASSERT_EQ(v >> 10, (x ^ 0x5A) >> 3);
      } else if (bpp == 16) {
        // Narrowed by dropping the low bits of each channel.
        const unsigned v = p[0] + 256u * p[1];
        ASSERT_EQ(v & 31, x >> 3);
        // Green keeps six bits here and red moves up to bit 11. Pixel 200 narrows to 25, 13 and
        // 18, stored as 25 + 13 * 32 + 18 * 2048 = 37305.
        ASSERT_EQ((v >> 5) & 63, (255 - x) >> 2);
        ASSERT_EQ(v >> 11, (x ^ 0x5A) >> 3);
      } else {
        ASSERT_EQ(p[0], x);
        ASSERT_EQ(p[1], 255 - x);
        ASSERT_EQ(p[2], x ^ 0x5A);
        if (bpp == 32) {
          // The DIB has no fourth channel, and the drawing must set this byte to 0xFF, not leave
          // it as it was.
          ASSERT_EQ(p[3], 0xFF);
        }
      }
    }
  }
}

// Reads the whole DIB once, then asks for ranges of lines and compares each with the matching
// slice of the whole. The start line counts from the bottom, as the DIB's own lines do.
TEST(GetDIBits, WritesTheLinesAskedForBottomFirst) {
  const int32_t w = 3, h = 5;
  Canvas canvas(w, h, 24);
  const size_t device_size = DeviceStride(w, 24) * h;
  ASSERT_EQ(gdi::SetBitmapBits(canvas.bitmap.get(), Size(device_size),
                               gdi_test::RandomBytes(device_size, 5)),
            Size(device_size));
  std::vector<uint8_t> whole(DibStride(w) * h);
  ASSERT_EQ(gdi::GetDIBits(canvas.dc.get(), canvas.bitmap.get(), 0, h, whole, Dib24Info(w, h),
                           gdi::DIB_RGB_COLORS),
            h);
  struct Case {
    uint32_t start, lines;
    int32_t written;
  };
  // The result is the lines left from start on, capped by the number asked for: start 3 of 5 with
  // 100 asked gives 2, and a start at or past 5 gives 0. In the last case start + lines wraps in
  // 32 bits, so a bounds test on that sum could go wrong.
  const Case cases[] = {{1, 2, 2}, {0, 9, 5}, {4, 1, 1}, {3, 100, 2},
                        {5, 1, 0}, {9, 1, 0}, {0, 0, 0}, {0xFFFFFFFFu, 0xFFFFFFFFu, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " + " + std::to_string(c.lines));
    std::vector<uint8_t> part(whole.size() + 8, kGuard);
    ASSERT_EQ(gdi::GetDIBits(canvas.dc.get(), canvas.bitmap.get(), c.start, c.lines, part,
                             Dib24Info(w, h), gdi::DIB_RGB_COLORS),
              c.written);
    const size_t n = static_cast<size_t>(c.written) * DibStride(w);
    // The first line asked for lands at the front of the buffer, not at its place in the full DIB.
    // Lines are 12 bytes here, so with start 1 part[0] must equal whole[12]. When nothing is
    // written the loop is skipped, so a huge start is not used as an index.
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(part[i], whole[c.start * DibStride(w) + i]) << i;
    for (size_t i = n; i < part.size(); ++i) ASSERT_EQ(part[i], kGuard) << i;
  }
}

TEST(GetDIBits, RefusesAnyOtherRequestAndTouchesNothing) {
  Canvas canvas(3, 2, 32);
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table must stay without captures to convert
    // to it.
    void (*change)(gdi::BITMAPINFO&);
    uint32_t usage;
  };
  const Case cases[] = {
      {"32 bits", [](gdi::BITMAPINFO& i) { i.bmiHeader.biBitCount = 32; }, 0},
      {"16 bits", [](gdi::BITMAPINFO& i) { i.bmiHeader.biBitCount = 16; }, 0},
      {"compressed", [](gdi::BITMAPINFO& i) { i.bmiHeader.biCompression = 3; }, 0},
      {"two planes", [](gdi::BITMAPINFO& i) { i.bmiHeader.biPlanes = 2; }, 0},
      {"larger header", [](gdi::BITMAPINFO& i) { i.bmiHeader.biSize = 124; }, 0},
      {"other width", [](gdi::BITMAPINFO& i) { i.bmiHeader.biWidth = 4; }, 0},
      {"other height", [](gdi::BITMAPINFO& i) { i.bmiHeader.biHeight = 3; }, 0},
      {"top-down", [](gdi::BITMAPINFO& i) { i.bmiHeader.biHeight = -2; }, 0},
      {"palette usage", [](gdi::BITMAPINFO&) {}, 1},
  };
  for (const Case& c : cases) {
    // Each case starts from a header that fits the bitmap and changes one thing, so a refusal can
    // be put down to that change.
    gdi::BITMAPINFO info = Dib24Info(3, 2);
    c.change(info);
    // A 3 x 2 DIB needs 24 bytes, so this buffer has room to spare and a result of 0 cannot come
    // from a short span.
    std::vector<uint8_t> out(64, kGuard);
    EXPECT_EQ(gdi::GetDIBits(canvas.dc.get(), canvas.bitmap.get(), 0, 2, out, info, c.usage), 0)
        << c.name;
    EXPECT_EQ(out, std::vector<uint8_t>(64, kGuard)) << c.name;
  }
}

TEST(StretchDIBits, RefusesAnyOtherRequestAndDrawsNothing) {
  // These constants are used inside the capture-free lambdas below. That compiles because they are
  // const integers with constant initialisers; made plain variables, they would need a capture,
  // and the lambdas would no longer convert to function pointers.
  const int32_t w = 3, h = 2;
  Canvas canvas(w, h, 32);
  const std::vector<uint8_t> before = Bytes(canvas.bitmap.get());
  const std::vector<uint8_t> dib(DibStride(w) * h, 0x42);
  struct Case {
    const char* name;
    int32_t dest_w, dest_h, src_w, src_h;
    void (*change)(gdi::BITMAPINFO&);
    uint32_t usage, rop;
  };
  const auto same = [](gdi::BITMAPINFO&) {};
  // The first three rows ask for scaling. The mirrored and flipped rows give source and
  // destination the same negative size, so a check for equal sizes alone would let them through.
  const Case cases[] = {
      {"wider", w + 1, h, w, h, same, 0, gdi::SRCCOPY},
      {"taller", w, h + 1, w, h, same, 0, gdi::SRCCOPY},
      {"shrunk", w, h, w + 1, h + 1, same, 0, gdi::SRCCOPY},
      {"mirrored", -w, h, -w, h, same, 0, gdi::SRCCOPY},
      {"flipped", w, -h, w, -h, same, 0, gdi::SRCCOPY},
      {"other rop", w, h, w, h, same, 0, 0x00EE0086},
      {"palette usage", w, h, w, h, same, 1, gdi::SRCCOPY},
      {"32 bits", w, h, w, h, [](gdi::BITMAPINFO& i) { i.bmiHeader.biBitCount = 32; }, 0,
       gdi::SRCCOPY},
      {"8 bits", w, h, w, h, [](gdi::BITMAPINFO& i) { i.bmiHeader.biBitCount = 8; }, 0,
       gdi::SRCCOPY},
      {"compressed", w, h, w, h, [](gdi::BITMAPINFO& i) { i.bmiHeader.biCompression = 1; }, 0,
       gdi::SRCCOPY},
      {"two planes", w, h, w, h, [](gdi::BITMAPINFO& i) { i.bmiHeader.biPlanes = 2; }, 0,
       gdi::SRCCOPY},
      {"no header size", w, h, w, h, [](gdi::BITMAPINFO& i) { i.bmiHeader.biSize = 0; }, 0,
       gdi::SRCCOPY},
      {"top-down", w, h, w, h, [](gdi::BITMAPINFO& i) { i.bmiHeader.biHeight = -h; }, 0,
       gdi::SRCCOPY},
      {"negative width", w, h, w, h, [](gdi::BITMAPINFO& i) { i.bmiHeader.biWidth = -w; }, 0,
       gdi::SRCCOPY},
      {"empty", w, h, w, h, [](gdi::BITMAPINFO& i) { i.bmiHeader.biHeight = 0; }, 0, gdi::SRCCOPY},
  };
  for (const Case& c : cases) {
    gdi::BITMAPINFO info = Dib24Info(w, h);
    c.change(info);
    EXPECT_EQ(gdi::StretchDIBits(canvas.dc.get(), 0, 0, c.dest_w, c.dest_h, 0, 0, c.src_w, c.src_h,
                                 dib, info, c.usage, c.rop),
              0)
        << c.name;
    EXPECT_EQ(Bytes(canvas.bitmap.get()), before) << c.name;
  }
}

// Works out the expected bitmap pixel by pixel from the definition of the copy, with no clipping
// arithmetic of its own, and compares both the bytes and the returned line count.
TEST(StretchDIBits, ClipsToTheDibAndToTheBitmap) {
  const int32_t dib_w = 5, dib_h = 4, dev_w = 7, dev_h = 6;
  const std::vector<uint8_t> dib = gdi_test::RandomBytes(DibStride(dib_w) * dib_h, 11);
  struct Case {
    int32_t x_dest, y_dest, w, h, x_src, y_src;
  };
  // The offsets run off each side of the bitmap and of the DIB, and the last rows use the extreme
  // 32-bit values, where sums such as x_dest + w would overflow. The smallest value is spelled
  // -2147483647 - 1 because 2147483648 does not fit an int before it is negated.
  const Case cases[] = {
      {0, 0, 5, 4, 0, 0},
      {1, 1, 5, 4, 0, 0},
      {3, 4, 5, 4, 0, 0},
      {-2, -1, 5, 4, 0, 0},
      {0, 0, 5, 4, 2, 1},
      {2, 3, 3, 2, 1, 1},
      {0, 0, 7, 6, -1, -1},
      {6, 5, 5, 4, 0, 0},
      {7, 0, 5, 4, 0, 0},
      {0, 6, 5, 4, 0, 0},
      {-5, 0, 5, 4, 0, 0},
      {0, 0, 5, 4, 5, 0},
      {0, 0, 5, 4, 0, 4},
      {0, 0, 0, 0, 0, 0},
      {-2147483647 - 1, 0, 5, 4, 0, 0},
      {2147483647, 2147483647, 2147483647, 2147483647, 0, 0},
      {0, 0, 2147483647, 2147483647, -2147483647 - 1, -2147483647 - 1},
  };
  for (const int32_t bpp : kDepths) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(bpp) + " bits, dest " + std::to_string(c.x_dest) + "," +
                   std::to_string(c.y_dest) + " size " + std::to_string(c.w) + "x" +
                   std::to_string(c.h) + " src " + std::to_string(c.x_src) + "," +
                   std::to_string(c.y_src));
      Canvas canvas(dev_w, dev_h, bpp);
      const size_t device_size = DeviceStride(dev_w, bpp) * dev_h;
      const std::vector<uint8_t> marked(device_size, 0x11);
      ASSERT_EQ(gdi::SetBitmapBits(canvas.bitmap.get(), Size(device_size), marked),
                Size(device_size));
      std::vector<uint8_t> expected = marked;
      int32_t rows_drawn = 0;
      // The model counts in 64 bits because its differences can leave the 32-bit range: column 0
      // minus an x_dest of -2147483648 is 2147483648.
      for (int64_t dy = 0; dy < dev_h; ++dy) {
        bool row_drawn = false;
        for (int64_t dx = 0; dx < dev_w; ++dx) {
          // k and l are the position inside the drawn rectangle, sx and sy the DIB pixel it maps
          // to, with sy counted from the top line. For source offset 2,1 at full size, device
          // columns 0 to 2 and rows 0 to 2 receive pixels, so three lines are drawn.
          const int64_t k = dx - c.x_dest, l = dy - c.y_dest;
          const int64_t sx = c.x_src + k, sy = c.y_src + l;
          if (k < 0 || k >= c.w || l < 0 || l >= c.h) continue;
          if (sx < 0 || sx >= dib_w || sy < 0 || sy >= dib_h) continue;
          row_drawn = true;
          const Bgr pixel = gdi_test::DibPixel(dib, static_cast<int32_t>(sx),
                                               static_cast<int32_t>(sy), dib_w, dib_h);
          gdi_test::EncodeDevicePixel(
              pixel, bpp,
              &expected[gdi_test::DeviceOffset(static_cast<int32_t>(dx), static_cast<int32_t>(dy),
                                               dev_w, bpp)]);
        }
        // A line counts once if at least one pixel of it was drawn. With x_dest 7 the rows overlap
        // the bitmap but no column does, so the expected result is 0.
        rows_drawn += row_drawn ? 1 : 0;
      }
      EXPECT_EQ(
          gdi::StretchDIBits(canvas.dc.get(), c.x_dest, c.y_dest, c.w, c.h, c.x_src, c.y_src, c.w,
                             c.h, dib, Dib24Info(dib_w, dib_h), gdi::DIB_RGB_COLORS, gdi::SRCCOPY),
          rows_drawn);
      EXPECT_EQ(Bytes(canvas.bitmap.get()), expected);
    }
  }
}

// Widths 5 (padded in both layouts at 24 bits) and 4 (unpadded).
class ShortSpan : public testing::TestWithParam<int32_t> {
 protected:
  static constexpr int32_t kHeight = 3;
  // Fills the bitmap with known bytes for the test body. A failed assertion here is fatal, so the
  // body does not then run on a half-made fixture.
  void SetUp() override {
    width_ = GetParam();
    canvas_ = std::make_unique<Canvas>(width_, kHeight, 24);
    device_size_ = DeviceStride(width_, 24) * kHeight;
    device_ = gdi_test::RandomBytes(device_size_, 3);
    ASSERT_EQ(gdi::SetBitmapBits(canvas_->bitmap.get(), Size(device_size_), device_),
              Size(device_size_));
  }
  int32_t width_ = 0;
  // Held by pointer because Canvas has no default constructor and the width is known only once
  // SetUp reads the parameter.
  std::unique_ptr<Canvas> canvas_;
  size_t device_size_ = 0;
  std::vector<uint8_t> device_;
};

TEST_P(ShortSpan, GetDIBitsWritesOneLineFewerAndNothingPastIt) {
  const size_t dib_size = DibStride(width_) * kHeight;
  std::vector<uint8_t> whole(dib_size);
  ASSERT_EQ(gdi::GetDIBits(canvas_->dc.get(), canvas_->bitmap.get(), 0, kHeight, whole,
                           Dib24Info(width_, kHeight), gdi::DIB_RGB_COLORS),
            kHeight);
  // The buffer is longer than the span passed in, so a write past the span lands in guard bytes
  // owned by the test and is seen below.
  std::vector<uint8_t> buffer(dib_size + 16, kGuard);
  // At width 5 the span has 47 of 48 bytes and holds two whole 16-byte lines. The missing byte is
  // mere padding there, and a pixel byte at width 4; the last line is dropped in both cases.
  EXPECT_EQ(gdi::GetDIBits(canvas_->dc.get(), canvas_->bitmap.get(), 0, kHeight,
                           std::span(buffer).first(dib_size - 1), Dib24Info(width_, kHeight),
                           gdi::DIB_RGB_COLORS),
            kHeight - 1);
  const size_t written = DibStride(width_) * (kHeight - 1);
  for (size_t i = 0; i < written; ++i) ASSERT_EQ(buffer[i], whole[i]) << i;
  for (size_t i = written; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], kGuard) << i;
}

TEST_P(ShortSpan, StretchDIBitsDrawsOneLineFewerLeavingTheTopLine) {
  const size_t dib_size = DibStride(width_) * kHeight;
  // The bytes past the span are real random data, so reading on would draw a plausible top line
  // and fail the comparison below.
  std::vector<uint8_t> buffer = gdi_test::RandomBytes(dib_size + 16, 9);
  Canvas target(width_, kHeight, 24);
  const std::vector<uint8_t> before = Bytes(target.bitmap.get());
  EXPECT_EQ(DrawWhole(target.dc.get(), width_, kHeight, std::span(buffer).first(dib_size - 1)),
            kHeight - 1);
  std::vector<uint8_t> expected = before;
  for (int32_t y = 1; y < kHeight; ++y) {  // row 0, the top, is the DIB's last line
    for (int32_t x = 0; x < width_; ++x) {
      gdi_test::EncodeDevicePixel(gdi_test::DibPixel(buffer, x, y, width_, kHeight), 24,
                                  &expected[gdi_test::DeviceOffset(x, y, width_, 24)]);
    }
  }
  EXPECT_EQ(Bytes(target.bitmap.get()), expected);
}

TEST_P(ShortSpan, GetBitmapBitsCopiesOneLineFewerAndNothingPastIt) {
  std::vector<uint8_t> buffer(device_size_ + 16, kGuard);
  // The bitmap-bits calls return bytes, not lines: at width 5 one byte short of 48 gives 32.
  // Device lines run from the top, so the one left out is the bottom line.
  EXPECT_EQ(gdi::GetBitmapBits(canvas_->bitmap.get(), Size(device_size_),
                               std::span(buffer).first(device_size_ - 1)),
            Size(device_size_ - DeviceStride(width_, 24)));
  const size_t copied = device_size_ - DeviceStride(width_, 24);
  for (size_t i = 0; i < copied; ++i) ASSERT_EQ(buffer[i], device_[i]) << i;
  for (size_t i = copied; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], kGuard) << i;
}

TEST_P(ShortSpan, SetBitmapBitsCopiesOneLineFewerLeavingTheLastLine) {
  const std::vector<uint8_t> source = gdi_test::RandomBytes(device_size_ + 16, 4);
  const size_t line = DeviceStride(width_, 24);
  EXPECT_EQ(gdi::SetBitmapBits(canvas_->bitmap.get(), Size(device_size_),
                               std::span(source).first(device_size_ - 1)),
            Size(device_size_ - line));
  std::vector<uint8_t> expected(source.begin(),
                                source.begin() + static_cast<ptrdiff_t>(device_size_ - line));
  // The last line must still hold what SetUp stored, so the expected bytes join the new lines to
  // the tail of device_.
  expected.insert(expected.end(), device_.end() - static_cast<ptrdiff_t>(line), device_.end());
  EXPECT_EQ(Bytes(canvas_->bitmap.get()), expected);
}

TEST_P(ShortSpan, ACountOneByteShortCopiesOneLineFewer) {
  const size_t line = DeviceStride(width_, 24);
  std::vector<uint8_t> buffer(device_size_, kGuard);
  // Here the span is long enough and the count is a byte short, so the count is rounded down to
  // whole lines just as a span is.
  EXPECT_EQ(gdi::GetBitmapBits(canvas_->bitmap.get(), Size(device_size_ - 1), buffer),
            Size(device_size_ - line));
  EXPECT_EQ(gdi::SetBitmapBits(canvas_->bitmap.get(), Size(device_size_ - 1), buffer),
            Size(device_size_ - line));
}

INSTANTIATE_TEST_SUITE_P(Widths, ShortSpan, testing::Values(4, 5));

TEST(BitmapBits, CopiesMinOfCountSpanAndBitmapInWholeLines) {
  const int32_t w = 3, h = 4;  // 24 bits: 10 bytes a line, one of them padding
  Canvas canvas(w, h, 24);
  const std::vector<uint8_t> source = gdi_test::RandomBytes(100, 8);
  struct Case {
    int32_t count;
    size_t span;
    int32_t copied;
  };
  // Each result is the smallest of count, span and the bitmap's 40 bytes, rounded down to a
  // multiple of 10: 39 gives 30 and 9 gives 0. A negative count copies nothing; turned into an
  // unsigned size unchecked, it would look huge.
  const Case cases[] = {
      {40, 40, 40},          {100, 100, 40}, {39, 100, 30}, {100, 39, 30},
      {9, 100, 0},           {0, 100, 0},    {-1, 100, 0},  {-2147483647 - 1, 100, 0},
      {2147483647, 100, 40}, {10, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " from " + std::to_string(c.span));
    // The bitmap carries over from case to case, so its bytes are read afresh to know what the
    // part not copied must keep.
    std::vector<uint8_t> before = Bytes(canvas.bitmap.get());
    ASSERT_EQ(gdi::SetBitmapBits(canvas.bitmap.get(), c.count, std::span(source).first(c.span)),
              c.copied);
    std::vector<uint8_t> expected = before;
    std::copy(source.begin(), source.begin() + c.copied, expected.begin());
    ASSERT_EQ(Bytes(canvas.bitmap.get()), expected);

    std::vector<uint8_t> out(100, kGuard);
    ASSERT_EQ(gdi::GetBitmapBits(canvas.bitmap.get(), c.count, std::span(out).first(c.span)),
              c.copied);
    for (size_t i = 0; i < out.size(); ++i) {
      // The condition also guards the index: expected has 40 bytes while out has 100, and copied
      // is at most 40.
      ASSERT_EQ(out[i], i < static_cast<size_t>(c.copied) ? expected[i] : kGuard) << i;
    }
  }
}

TEST(BitmapBits, EmptyBitmapsCopyNothing) {
  // With width 0 a line has no bytes, so a count cannot be divided into lines; with height 0 there
  // are no lines to copy. Both must give 0.
  for (const auto& size : {std::pair{0, 3}, std::pair{3, 0}}) {
    Canvas canvas(size.first, size.second, 32);
    std::vector<uint8_t> buffer(16, kGuard);
    EXPECT_EQ(gdi::GetBitmapBits(canvas.bitmap.get(), 16, buffer), 0);
    EXPECT_EQ(gdi::SetBitmapBits(canvas.bitmap.get(), 16, buffer), 0);
    EXPECT_EQ(buffer, std::vector<uint8_t>(16, kGuard));
  }
}

}  // namespace
