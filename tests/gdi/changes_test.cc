// The rectangle of changed pixels that each bitmap keeps: after every write
// through StretchDIBits or SetBitmapBits it is exactly the bounding rectangle
// of the pixels whose bytes the write changed (padding bytes are no pixel's),
// in place and through a copy-on-write, merged over writes until taken.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "tests/gdi/pixel_reference.h"

namespace {

using gdi_test::Bytes;
using gdi_test::DeviceStride;
using gdi_test::PixelBytes;

constexpr int32_t kDepths[] = {15, 16, 24, 32};

// The bounding rectangle of the pixels whose bytes differ.
gdi::PixelRect DiffBounds(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                          int32_t width, int32_t height, int32_t bpp) {
  gdi::PixelRect bounds;
  const size_t pixel = PixelBytes(bpp);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const size_t o = gdi_test::DeviceOffset(x, y, width, bpp);
      if (!std::equal(before.begin() + static_cast<std::ptrdiff_t>(o),
                      before.begin() + static_cast<std::ptrdiff_t>(o + pixel),
                      after.begin() + static_cast<std::ptrdiff_t>(o))) {
        bounds = bounds.Hull({x, y, x + 1, y + 1});
      }
    }
  }
  return bounds;
}

std::string Text(const gdi::PixelRect& r) {
  return "[" + std::to_string(r.left) + ", " + std::to_string(r.right) + ") x [" +
         std::to_string(r.top) + ", " + std::to_string(r.bottom) + ")";
}

// Random writes that mostly leave pixels as they were: a DIB read back from
// the bitmap with a few pixels altered and drawn at a random place, shifted
// now and then; or the bitmap's own bytes with a few bytes altered, padding
// included, set whole or some lines short.
class RandomWriter {
 public:
  RandomWriter(int32_t width, int32_t height, int32_t bpp, unsigned seed)
      : width_(width), height_(height), bpp_(bpp), engine_(seed) {}

  void Write(gdi::HBITMAP bitmap) {
    if (Below(2) == 0) {
      Draw(bitmap);
    } else {
      Set(bitmap);
    }
  }

 private:
  int32_t Below(int32_t n) { return std::uniform_int_distribution<int32_t>(0, n - 1)(engine_); }
  uint8_t AnyByte() { return static_cast<uint8_t>(Below(256)); }

  void Draw(gdi::HBITMAP bitmap) {
    const gdi::UniqueObject dc(gdi::CreateMemoryDC(bitmap));
    const gdi::BITMAPINFO info = gdi::Dib24Info(width_, height_);
    std::vector<uint8_t> dib(gdi_test::DibStride(width_) * static_cast<size_t>(height_));
    ASSERT_EQ(gdi::GetDIBits(dc.get(), bitmap, 0, static_cast<uint32_t>(height_), dib, info,
                             gdi::DIB_RGB_COLORS),
              height_);
    for (int32_t n = Below(4); n > 0; --n) {
      const size_t o = gdi_test::DibOffset(Below(width_), Below(height_), width_, height_);
      // Either any colour or a step in a low bit, which 15 and 16 bits drop.
      dib[o + static_cast<size_t>(Below(3))] ^= Below(2) == 0 ? AnyByte() : uint8_t{1};
    }
    const int32_t x = Below(width_ + 2) - 2;
    const int32_t y = Below(height_ + 2) - 2;
    const int32_t w = Below(width_ + 1);
    const int32_t h = Below(height_ + 1);
    const int32_t shift = Below(4) == 0 ? 1 : 0;
    const size_t lines = static_cast<size_t>(height_ - Below(2));
    const size_t bytes = gdi_test::DibStride(width_) * lines;
    gdi::StretchDIBits(dc.get(), x, y, w, h, x + shift, y, w, h,
                       std::span<const uint8_t>(dib).first(bytes), info, gdi::DIB_RGB_COLORS,
                       gdi::SRCCOPY);
  }

  void Set(gdi::HBITMAP bitmap) {
    std::vector<uint8_t> bytes = Bytes(bitmap);
    for (int32_t n = Below(4); n > 0; --n) {
      bytes[static_cast<size_t>(Below(static_cast<int32_t>(bytes.size())))] = AnyByte();
    }
    const size_t lines_short = static_cast<size_t>(Below(2));
    const size_t count = bytes.size() - lines_short * DeviceStride(width_, bpp_);
    gdi::SetBitmapBits(bitmap, static_cast<int32_t>(count), bytes);
  }

  int32_t width_;
  int32_t height_;
  int32_t bpp_;
  std::mt19937 engine_;
};

struct Case {
  int32_t width, height;
  bool shared;  // another bitmap shares the bytes at each write
};

// Odd widths pad the scan lines at 15, 16 and 24 bits; 1100 pixels exceed a
// piece of the in-place comparison at every depth.
constexpr Case kCases[] = {{5, 3, false}, {5, 3, true},     {1, 1, false},
                           {7, 4, true},  {1100, 2, false}, {1100, 2, true}};

TEST(ChangedRect, IsTheBoundsOfThePixelsEachWriteChanged) {
  for (const int32_t bpp : kDepths) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " at " +
                   std::to_string(bpp) + (c.shared ? ", shared" : ""));
      const gdi::UniqueObject bitmap(gdi::CreateDeviceBitmap(c.width, c.height, bpp));
      const size_t size = DeviceStride(c.width, bpp) * static_cast<size_t>(c.height);
      ASSERT_EQ(gdi::SetBitmapBits(bitmap.get(), static_cast<int32_t>(size),
                                   gdi_test::RandomBytes(size, static_cast<unsigned>(bpp))),
                static_cast<int32_t>(size));
      ASSERT_TRUE(gdi::TakeChangedRect(bitmap.get()));
      RandomWriter writer(c.width, c.height, bpp, static_cast<unsigned>(bpp + c.width));
      gdi::PixelRect expected;
      for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE(trial);
        const std::vector<uint8_t> before = Bytes(bitmap.get());
        std::optional<gdi::UniqueObject> sharer;
        if (c.shared) sharer.emplace(gdi::CreateSharedBitmap(bitmap.get()));
        writer.Write(bitmap.get());
        if (sharer) {
          EXPECT_EQ(Bytes(sharer->get()), before);
        }
        expected = expected.Hull(DiffBounds(before, Bytes(bitmap.get()), c.width, c.height, bpp));
        // Every third write is taken with the next, whose rectangle it joins.
        if (trial % 3 == 1) continue;
        const gdi::PixelRect taken = *gdi::TakeChangedRect(bitmap.get());
        EXPECT_EQ(taken, expected) << Text(taken) << " where " << Text(expected) << " changed";
        expected = {};
      }
    }
  }
}

TEST(ChangedRect, AWriteOfTheSameBytesChangesNothing) {
  for (const int32_t bpp : kDepths) {
    SCOPED_TRACE(bpp);
    const gdi::UniqueObject bitmap(gdi::CreateDeviceBitmap(3, 2, bpp));
    const gdi::UniqueObject dc(gdi::CreateMemoryDC(bitmap.get()));
    const std::vector<uint8_t> black(gdi_test::DibStride(3) * 2, 0);
    EXPECT_EQ(gdi::StretchDIBits(dc.get(), 0, 0, 3, 2, 0, 0, 3, 2, black, gdi::Dib24Info(3, 2),
                                 gdi::DIB_RGB_COLORS, gdi::SRCCOPY),
              2);
    std::vector<uint8_t> bytes = Bytes(bitmap.get());
    EXPECT_EQ(gdi::SetBitmapBits(bitmap.get(), static_cast<int32_t>(bytes.size()), bytes),
              static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(*gdi::TakeChangedRect(bitmap.get()), gdi::PixelRect{});
    // The last byte: padding at 24 bits (3 pixels take 9 of 10 bytes), the
    // last pixel's at the other depths.
    bytes.back() = 0x5A;
    gdi::SetBitmapBits(bitmap.get(), static_cast<int32_t>(bytes.size()), bytes);
    const gdi::PixelRect expected = bpp != 24 ? gdi::PixelRect{2, 1, 3, 2} : gdi::PixelRect{};
    EXPECT_EQ(*gdi::TakeChangedRect(bitmap.get()), expected);
  }
}

// A picture whose write reads and writes more than any second-level cache,
// which the 32-bit store takes through its kernel for large writes: a strip
// of columns swept as a change does, written in place and into shared bytes.
TEST(ChangedRect, AWriteLargerThanTheCachesStoresAndFindsTheStrip) {
  constexpr int32_t kWidth = 1203;
  constexpr int32_t kHeight = 500;
  constexpr gdi::PixelRect kStrip{517, 0, 541, kHeight};
  for (const int32_t bpp : kDepths) {
    for (const bool shared : {false, true}) {
      SCOPED_TRACE(std::to_string(bpp) + (shared ? ", shared" : ""));
      const gdi::UniqueObject bitmap(gdi::CreateDeviceBitmap(kWidth, kHeight, bpp));
      const gdi::UniqueObject dc(gdi::CreateMemoryDC(bitmap.get()));
      const gdi::BITMAPINFO info = gdi::Dib24Info(kWidth, kHeight);
      std::vector<uint8_t> dib =
          gdi_test::RandomBytes(gdi_test::DibStride(kWidth) * kHeight, static_cast<unsigned>(bpp));
      const auto draw = [&] {
        return gdi::StretchDIBits(dc.get(), 0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, dib, info,
                                  gdi::DIB_RGB_COLORS, gdi::SRCCOPY);
      };
      ASSERT_EQ(draw(), kHeight);
      ASSERT_TRUE(gdi::TakeChangedRect(bitmap.get()));
      const std::vector<uint8_t> before = Bytes(bitmap.get());
      for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = kStrip.left; x < kStrip.right; ++x) {
          // The top bits of every channel, which every depth keeps.
          for (size_t c = 0; c < 3; ++c)
            dib[gdi_test::DibOffset(x, y, kWidth, kHeight) + c] ^= 0x80;
        }
      }
      std::optional<gdi::UniqueObject> sharer;
      if (shared) sharer.emplace(gdi::CreateSharedBitmap(bitmap.get()));
      ASSERT_EQ(draw(), kHeight);
      if (sharer) {
        EXPECT_EQ(Bytes(sharer->get()), before);
      }
      const std::vector<uint8_t> after = Bytes(bitmap.get());
      for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
          std::array<uint8_t, 4> expected{};
          gdi_test::EncodeDevicePixel(gdi_test::DibPixel(dib, x, y, kWidth, kHeight), bpp,
                                      expected.data());
          const size_t o = gdi_test::DeviceOffset(x, y, kWidth, bpp);
          ASSERT_TRUE(std::equal(expected.begin(), expected.begin() + PixelBytes(bpp),
                                 after.begin() + static_cast<std::ptrdiff_t>(o)))
              << x << "," << y;
        }
      }
      EXPECT_EQ(*gdi::TakeChangedRect(bitmap.get()), kStrip);
    }
  }
}

TEST(ChangedRect, StartsEmptyAndIsTakenOnce) {
  const gdi::UniqueObject bitmap(gdi::CreateDeviceBitmap(4, 4, 32));
  EXPECT_EQ(*gdi::TakeChangedRect(bitmap.get()), gdi::PixelRect{});
  std::vector<uint8_t> bytes = Bytes(bitmap.get());
  bytes[4 * 4 * 2 + 4 + 1] = 1;  // pixel (1, 2)
  gdi::SetBitmapBits(bitmap.get(), static_cast<int32_t>(bytes.size()), bytes);
  EXPECT_EQ(*gdi::TakeChangedRect(bitmap.get()), (gdi::PixelRect{1, 2, 2, 3}));
  EXPECT_EQ(*gdi::TakeChangedRect(bitmap.get()), gdi::PixelRect{});
}

TEST(ChangedRect, SharingBytesRecordsNothing) {
  const gdi::UniqueObject from(gdi::CreateDeviceBitmap(4, 4, 24));
  std::vector<uint8_t> bytes = Bytes(from.get());
  std::fill(bytes.begin(), bytes.end(), uint8_t{9});
  gdi::SetBitmapBits(from.get(), static_cast<int32_t>(bytes.size()), bytes);
  const gdi::UniqueObject shared(gdi::CreateSharedBitmap(from.get()));
  EXPECT_EQ(*gdi::TakeChangedRect(shared.get()), gdi::PixelRect{});
  const gdi::UniqueObject to(gdi::CreateDeviceBitmap(4, 4, 24));
  ASSERT_TRUE(gdi::CopyBitmapBits(from.get(), to.get()));
  EXPECT_EQ(*gdi::TakeChangedRect(to.get()), gdi::PixelRect{});
}

TEST(ChangedRect, IsNoneForWhatIsNoLiveBitmap) {
  const gdi::HBITMAP stale = gdi::CreateDeviceBitmap(2, 2, 32);
  const gdi::UniqueObject dc(gdi::CreateMemoryDC(stale));
  gdi::DeleteObject(stale);
  for (const gdi::HGDIOBJ h : {gdi::HGDIOBJ{0}, gdi::HGDIOBJ{-1}, stale, dc.get()}) {
    EXPECT_EQ(gdi::TakeChangedRect(h), std::nullopt) << h;
  }
}

TEST(PixelRectHull, HoldsBothAndIgnoresAnEmptyOne) {
  struct HullCase {
    gdi::PixelRect a, b, hull;
  };
  const HullCase cases[] = {
      {{}, {}, {}},
      {{1, 2, 3, 4}, {}, {1, 2, 3, 4}},
      {{}, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {{1, 2, 3, 4}, {5, 0, 6, 1}, {1, 0, 6, 4}},
      {{1, 2, 3, 4}, {7, 7, 7, 9}, {1, 2, 3, 4}},  // no column: empty
      {{0, 0, 10, 10}, {2, 2, 3, 3}, {0, 0, 10, 10}},
  };
  for (const HullCase& c : cases) {
    EXPECT_EQ(c.a.Hull(c.b), c.hull) << Text(c.a) << " and " << Text(c.b);
  }
}

}  // namespace
