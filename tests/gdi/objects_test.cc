// Device bitmaps and contexts behind handles: how they are made, described and
// deleted, and that a bad handle makes every call fail without touching
// anything.
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "tests/gdi/pixel_reference.h"

namespace {

using gdi::Dib24Info;
using gdi_test::Bytes;

// Serves both as a size too large to make and, in the fixture below, as a handle that was never
// given out.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// A line is the width times the whole bytes of a pixel, plus one byte if that is odd: 3 pixels at
// 24 bits are 9 bytes, so 10. A depth of 15 counts as two bytes. A negative width, an unsupported
// depth or a count above the int32_t range gives nullopt, while a width of 0 is a valid line of 0
// bytes.
TEST(ScanLineBytes, DeviceLinesAreBroughtUpToAnEvenCount) {
  struct Case {
    int32_t width, bpp;
    std::optional<int32_t> expected;
  };
  // The large widths sit on either side of the limit. kMax / 4 pixels of 4 bytes take 2147483644,
  // which fits, and one more pixel makes 2^31, which does not. At 24 bits, kMax / 3 + 1 pixels
  // would take 2147483649.
  const Case cases[] = {
      {0, 24, 0},
      {1, 16, 2},
      {1, 24, 4},
      {1, 32, 4},
      {2, 24, 6},
      {3, 24, 10},
      {3, 16, 6},
      {400, 24, 1200},
      {400, 32, 1600},
      {kMax / 4, 32, kMax / 4 * 4},
      {kMax / 4 + 1, 32, std::nullopt},
      {kMax / 3 + 1, 24, std::nullopt},
      {kMax, 16, std::nullopt},
      {-1, 24, std::nullopt},
      {1, 8, std::nullopt},
      {1, 15, 2},
      {3, 15, 6},
      {1, 30, std::nullopt},
      {1, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gdi::DeviceScanLineBytes(c.width, c.bpp), c.expected)
        << c.width << " pixels at " << c.bpp;
  }
}

TEST(ScanLineBytes, DibLinesAreBroughtUpToAMultipleOfFour) {
  struct Case {
    int32_t width;
    std::optional<int32_t> expected;
  };
  // The rounding can overflow even where the pixels do not: 715827882 pixels take 2147483646
  // bytes, which fits, but the next multiple of four is 2^31. One pixel fewer takes 2147483643
  // bytes and rounds up to 2147483644, the largest line there is.
  const Case cases[] = {
      {0, 0},
      {1, 4},
      {2, 8},
      {3, 12},
      {4, 12},
      {5, 16},
      {400, 1200},
      {715827881, 2147483644},
      {715827882, std::nullopt},
      {kMax, std::nullopt},
      {-1, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(gdi::DibScanLineBytes(c.width), c.expected) << c.width;
}

TEST(CreateDeviceBitmap, RefusesWhatCannotBeMade) {
  struct Case {
    int32_t width, height, bpp;
  };
  // Refusals come from three causes: a depth that is not supported, a negative side, and a size in
  // bytes above the int32_t range. The last is tried for a single line (kMax at 32 bits) and for
  // lines that fit but whose product with the height does not.
  const Case cases[] = {
      {1, 1, 8},         {1, 1, 1},   {1, 1, 12},    {1, 1, 30},        {1, 1, 0},
      {-1, 1, 32},       {1, -1, 32}, {kMax, 1, 32}, {65536, 8192, 32},  // exactly 2^31 bytes
      {kMax / 2, 2, 16},  // each line fits, the whole does not
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gdi::CreateDeviceBitmap(c.width, c.height, c.bpp), 0)
        << c.width << " x " << c.height << " at " << c.bpp;
  }
}

// A depth names the pixel format; the record tells the bits per pixel.
TEST(CreateDeviceBitmap, DepthsAndTheirBitsPerPixel) {
  // The first entry spells out std::tuple because the element type is deduced from it; the braced
  // entries after it take that type.
  for (const auto& [depth, bits_per_pixel, width_bytes] :
       {std::tuple{15, 16, 6}, {16, 16, 6}, {24, 24, 10}, {32, 32, 12}}) {
    gdi::UniqueObject bitmap(gdi::CreateDeviceBitmap(3, 2, depth));
    ASSERT_NE(bitmap.get(), 0) << depth;
    gdi::BITMAP bm{};
    ASSERT_EQ(gdi::GetObjectA(bitmap.get(), sizeof bm, bm), 24);
    EXPECT_EQ(bm.bmBitsPixel, bits_per_pixel) << depth;
    EXPECT_EQ(bm.bmWidthBytes, width_bytes) << depth;
    // The record gives 16 bits for both 15 and 16, so the depth in the view is what tells the two
    // formats apart.
    EXPECT_EQ(gdi::AccessBitmap(bitmap.get())->depth, depth);
  }
  // Bitmaps of one size in 5-5-5 and 5-6-5 do not share their bytes.
  gdi::UniqueObject rgb555(gdi::CreateDeviceBitmap(3, 2, 15));
  gdi::UniqueObject rgb565(gdi::CreateDeviceBitmap(3, 2, 16));
  // Both bitmaps have 3 x 2 pixels and lines of 6 bytes, so the differing depth is the only ground
  // for refusing the copy.
  EXPECT_FALSE(gdi::CopyBitmapBits(rgb555.get(), rgb565.get()));
}

// Zero is a size, not an error: the handle is live, the view has no bytes, and the side that is
// not zero is still remembered as given.
TEST(CreateDeviceBitmap, ZeroSizesGiveEmptyBitmaps) {
  const int32_t sizes[][2] = {{0, 0}, {0, 5}, {5, 0}};
  for (const auto& size : sizes) {
    gdi::UniqueObject bitmap(gdi::CreateDeviceBitmap(size[0], size[1], 24));
    ASSERT_NE(bitmap.get(), 0);
    const auto view = gdi::AccessBitmap(bitmap.get());
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->bits.empty());
    EXPECT_EQ(view->width, size[0]);
    EXPECT_EQ(view->height, size[1]);
  }
}

TEST(CreateDeviceBitmap, StartsBlackWithTheUnusedByteOpaque) {
  for (const int32_t bpp : {16, 24, 32}) {
    gdi::UniqueObject bitmap(gdi::CreateDeviceBitmap(5, 3, bpp));
    const std::vector<uint8_t> bytes = Bytes(bitmap.get());
    ASSERT_EQ(bytes.size(), gdi_test::DeviceStride(5, bpp) * 3);
    for (size_t i = 0; i < bytes.size(); ++i) {
      // The index alone finds the fourth byte of a pixel, since 32-bit lines have no padding and
      // every line starts at a multiple of four. At 16 and 24 bits everything is 0, including the
      // byte that pads a 24-bit line from 15 to 16.
      const uint8_t expected = (bpp == 32 && i % 4 == 3) ? 0xFF : 0;
      ASSERT_EQ(bytes[i], expected) << "byte " << i << " at " << bpp;
    }
  }
}

// The given bytes, padding included, are the bitmap's first: nothing is
// converted, and no pixel counts as changed.
TEST(CreateDeviceBitmapWithBits, HoldsTheBytesAsGivenAndNoChange) {
  for (const int32_t depth : {15, 16, 24, 32}) {
    const size_t size = gdi_test::DeviceStride(5, depth) * 3;
    std::vector<uint8_t> bits(size + 4);  // bytes past the bitmap's are left out
    // As 37 is odd, the values repeat only after 256 bytes, and there are at most 64 here. No two
    // bytes are equal, so a shifted or swapped byte shows up in the comparison.
    for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<uint8_t>(i * 37 + 5);
    gdi::UniqueObject bitmap(gdi::CreateDeviceBitmapWithBits(5, 3, depth, bits));
    ASSERT_NE(bitmap.get(), 0) << depth;
    EXPECT_EQ(gdi::AccessBitmap(bitmap.get())->depth, depth);
    EXPECT_EQ(Bytes(bitmap.get()), std::vector<uint8_t>(bits.begin(), bits.begin() + size))
        << depth;
    // An empty rectangle means no change is pending: bytes given at creation are the starting
    // state, not a drawing.
    EXPECT_EQ(gdi::TakeChangedRect(bitmap.get()), gdi::PixelRect{}) << depth;
  }
}

TEST(CreateDeviceBitmapWithBits, RefusesTooFewBytesAndWhatCannotBeMade) {
  const std::vector<uint8_t> bits(gdi_test::DeviceStride(5, 24) * 3);
  // The bitmap needs 16 x 3 = 48 bytes, so 47 is the closest count that must be refused.
  EXPECT_EQ(gdi::CreateDeviceBitmapWithBits(5, 3, 24, std::span(bits).first(bits.size() - 1)), 0);
  EXPECT_EQ(gdi::CreateDeviceBitmapWithBits(5, 3, 8, bits), 0);
  EXPECT_EQ(gdi::CreateDeviceBitmapWithBits(-1, 3, 24, bits), 0);
  // A width of 0 needs no bytes, so an empty span is enough and must not be taken for too few.
  gdi::UniqueObject empty(gdi::CreateDeviceBitmapWithBits(0, 3, 24, {}));
  ASSERT_NE(empty.get(), 0);
  EXPECT_TRUE(gdi::AccessBitmap(empty.get())->bits.empty());
}

TEST(GetObjectA, DescribesTheBitmap) {
  struct Case {
    int32_t width, height, bpp, width_bytes;
  };
  const Case cases[] = {{5, 3, 16, 10}, {5, 3, 24, 16}, {5, 3, 32, 20}, {400, 300, 24, 1200}};
  for (const Case& c : cases) {
    gdi::UniqueObject bitmap(gdi::CreateDeviceBitmap(c.width, c.height, c.bpp));
    gdi::BITMAP record{};
    // These two fields are expected to come back as 0, which a zeroed record would show even if
    // the call skipped them. The 77 makes sure they are really written.
    record.bmType = 77;
    record.bmBits = 77;
    ASSERT_EQ(gdi::GetObjectA(bitmap.get(), 24, record), 24);
    EXPECT_EQ(record.bmType, 0);
    EXPECT_EQ(record.bmWidth, c.width);
    EXPECT_EQ(record.bmHeight, c.height);
    EXPECT_EQ(record.bmWidthBytes, c.width_bytes);
    EXPECT_EQ(record.bmPlanes, 1);
    EXPECT_EQ(record.bmBitsPixel, c.bpp);
    EXPECT_EQ(record.bmBits, 0u);
  }
}

// A size of 23 is the nearest miss, and -24 catches a size compared as unsigned or by its
// magnitude. The sevens show that a refused call leaves the record as it was.
TEST(GetObjectA, RefusesARecordSizeBelowTwentyFour) {
  gdi::UniqueObject bitmap(gdi::CreateDeviceBitmap(5, 3, 24));
  for (const int32_t cb : {23, 0, -24}) {
    gdi::BITMAP record{7, 7, 7, 7, 7, 7, 7};
    EXPECT_EQ(gdi::GetObjectA(bitmap.get(), cb, record), 0);
    EXPECT_EQ(record.bmWidth, 7);
    EXPECT_EQ(record.bmBits, 7u);
  }
}

// One live bitmap, one live context on it, and every sort of bad handle.
class BadHandles : public testing::Test {
 protected:
  void SetUp() override {
    bitmap_ = gdi::UniqueObject(gdi::CreateDeviceBitmap(3, 2, 24));
    dc_ = gdi::UniqueObject(gdi::CreateMemoryDC(bitmap_.get()));
    // The stale pair is made while the live pair exists and deleted at once, so these numbers were
    // once valid handles. The context is put on bitmap_, so deleting stale_bitmap does not affect
    // it.
    const gdi::HBITMAP stale_bitmap = gdi::CreateDeviceBitmap(3, 2, 24);
    const gdi::HDC stale_dc = gdi::CreateMemoryDC(bitmap_.get());
    ASSERT_TRUE(gdi::DeleteObject(stale_bitmap));
    ASSERT_TRUE(gdi::DeleteObject(stale_dc));
    // The last entry is a live handle of the wrong kind, so a lookup that checks only for liveness
    // would let it through. The list of contexts ends with a live bitmap for the same reason.
    bad_bitmaps_ = {{"zero", 0},
                    {"negative", -1},
                    {"lowest", std::numeric_limits<int32_t>::min()},
                    {"never made", kMax},
                    {"stale", stale_bitmap},
                    {"a context", dc_.get()}};
    bad_dcs_ = {{"zero", 0},
                {"negative", -1},
                {"never made", kMax},
                {"stale", stale_dc},
                {"a bitmap", bitmap_.get()}};
    // Taken once everything is set up; the tests compare against it to show that failed calls left
    // the live bitmap alone.
    before_ = Bytes(bitmap_.get());
  }

  struct Named {
    std::string name;
    // Bitmap and context handles are both held as int32_t, so one type serves both lists.
    int32_t handle;
  };
  gdi::UniqueObject bitmap_;
  // Declared after bitmap_, so it is destroyed first, while the bitmap it refers to still exists.
  gdi::UniqueObject dc_;
  std::vector<Named> bad_bitmaps_;
  std::vector<Named> bad_dcs_;
  std::vector<uint8_t> before_;
};

TEST_F(BadHandles, BitmapCallsFailAndTouchNothing) {
  for (const Named& bad : bad_bitmaps_) {
    SCOPED_TRACE(bad.name);
    gdi::BITMAP record{7, 7, 7, 7, 7, 7, 7};
    EXPECT_EQ(gdi::GetObjectA(bad.handle, 24, record), 0);
    EXPECT_EQ(record.bmType, 7);
    EXPECT_EQ(record.bmWidth, 7);
    EXPECT_EQ(record.bmHeight, 7);
    EXPECT_EQ(record.bmWidthBytes, 7);
    EXPECT_EQ(record.bmPlanes, 7);
    EXPECT_EQ(record.bmBitsPixel, 7);
    EXPECT_EQ(record.bmBits, 7u);

    // The 64 bytes are more than the 20 of a 3 x 2 bitmap at 24 bits and the 24 of its DIB, so the
    // handle is the only reason for these calls to fail.
    std::vector<uint8_t> buffer(64, 0xEE);
    EXPECT_EQ(gdi::GetBitmapBits(bad.handle, 64, buffer), 0);
    EXPECT_EQ(buffer, std::vector<uint8_t>(64, 0xEE));
    EXPECT_EQ(gdi::SetBitmapBits(bad.handle, 64, buffer), 0);

    const gdi::BITMAPINFO info = Dib24Info(3, 2);
    // The context passed here is the live one, which leaves the bitmap handle as the only fault.
    EXPECT_EQ(gdi::GetDIBits(dc_.get(), bad.handle, 0, 2, buffer, info, gdi::DIB_RGB_COLORS), 0);
    EXPECT_EQ(buffer, std::vector<uint8_t>(64, 0xEE));

    EXPECT_EQ(gdi::CreateMemoryDC(bad.handle), 0);
    EXPECT_EQ(gdi::CreateWindowDC(bad.handle, [] {}), 0);
    EXPECT_FALSE(gdi::AccessBitmap(bad.handle));
    EXPECT_EQ(Bytes(bitmap_.get()), before_);
  }
}

TEST_F(BadHandles, ContextCallsFailAndTouchNothing) {
  const gdi::BITMAPINFO info = Dib24Info(3, 2);
  // A value other than the black the bitmap starts with, so that any pixel drawn by mistake would
  // differ from before_.
  const std::vector<uint8_t> dib(gdi_test::DibStride(3) * 2, 0x42);
  for (const Named& bad : bad_dcs_) {
    SCOPED_TRACE(bad.name);
    std::vector<uint8_t> buffer(64, 0xEE);
    EXPECT_EQ(gdi::GetDIBits(bad.handle, bitmap_.get(), 0, 2, buffer, info, gdi::DIB_RGB_COLORS),
              0);
    EXPECT_EQ(buffer, std::vector<uint8_t>(64, 0xEE));
    EXPECT_EQ(gdi::StretchDIBits(bad.handle, 0, 0, 3, 2, 0, 0, 3, 2, dib, info, gdi::DIB_RGB_COLORS,
                                 gdi::SRCCOPY),
              0);
    EXPECT_EQ(Bytes(bitmap_.get()), before_);
  }
}

TEST_F(BadHandles, DeleteObjectRefusesWhatIsNotLive) {
  for (const Named& bad : bad_bitmaps_) {
    // DeleteObject takes handles of either kind, so this call would succeed and take away the
    // context that dc_ owns.
    if (bad.name == "a context") continue;  // live, just not a bitmap
    EXPECT_FALSE(gdi::DeleteObject(bad.handle)) << bad.name;
  }
  EXPECT_EQ(Bytes(bitmap_.get()), before_);
}

// Made and deleted over and over, more times than a slot of the table has
// generations: each new handle differs from every one given out before, a
// deleted handle stays refused while a new object lives in its slot, and
// the slots are used again, so the table does not grow.
TEST(Handles, ADeletedHandleIsNeverGivenOutAgain) {
  // Bitmaps and contexts go into the same set, so a number may not come back even as a handle of
  // the other kind.
  std::set<int32_t> given;
  std::set<int32_t> slots;
  gdi::HBITMAP previous = 0;
  for (int i = 0; i < 5000; ++i) {
    const gdi::HBITMAP bitmap = gdi::CreateDeviceBitmap(1, 1, 32);
    const gdi::HDC dc = gdi::CreateMemoryDC(bitmap);
    ASSERT_NE(bitmap, 0);
    ASSERT_NE(dc, 0);
    ASSERT_TRUE(given.insert(bitmap).second) << i;
    ASSERT_TRUE(given.insert(dc).second) << i;
    // The low 20 bits are taken as the slot, leaving the bits above to tell apart the objects that
    // used it in turn.
    slots.insert(bitmap & 0xFFFFF);
    // Checked after this round's objects are made and before they are deleted, when the old slot
    // may be occupied again. In the first round there is no earlier handle to try.
    if (previous != 0) {
      gdi::BITMAP record{};
      ASSERT_EQ(gdi::GetObjectA(previous, sizeof record, record), 0) << i;
      ASSERT_FALSE(gdi::DeleteObject(previous)) << i;
    }
    ASSERT_TRUE(gdi::DeleteObject(dc));
    ASSERT_TRUE(gdi::DeleteObject(bitmap));
    ASSERT_FALSE(gdi::DeleteObject(bitmap));
    previous = bitmap;
  }
  // Without reuse there would be 5000 different slots. The bound leaves some slack and does not
  // fix which slots are picked.
  EXPECT_LE(slots.size(), 10u);
}

TEST(Handles, AContextWhoseBitmapIsDeletedDrawsNothing) {
  const gdi::HBITMAP bitmap = gdi::CreateDeviceBitmap(2, 2, 32);
  int shown = 0;
  // The callback holds a reference to the counter, so the counter is declared first and outlives
  // the context.
  gdi::UniqueObject dc(gdi::CreateWindowDC(bitmap, [&shown] { ++shown; }));
  // A context does not keep its bitmap alive: the deletion succeeds at once, and the context is
  // left naming a dead handle.
  ASSERT_TRUE(gdi::DeleteObject(bitmap));
  const std::vector<uint8_t> dib(gdi_test::DibStride(2) * 2, 0x42);
  EXPECT_EQ(gdi::StretchDIBits(dc.get(), 0, 0, 2, 2, 0, 0, 2, 2, dib, Dib24Info(2, 2),
                               gdi::DIB_RGB_COLORS, gdi::SRCCOPY),
            0);
  std::vector<uint8_t> out(dib.size(), 0xEE);
  gdi::UniqueObject other(gdi::CreateDeviceBitmap(2, 2, 32));
  EXPECT_EQ(shown, 0);
  // The context is still a context: it reads another bitmap.
  EXPECT_EQ(gdi::GetDIBits(dc.get(), other.get(), 0, 2, out, Dib24Info(2, 2), gdi::DIB_RGB_COLORS),
            2);
}

TEST(Handles, AccessBitmapStaysValidAsTheTableGrows) {
  gdi::UniqueObject first(gdi::CreateDeviceBitmap(4, 4, 32));
  const auto view = gdi::AccessBitmap(first.get());
  ASSERT_TRUE(view);
  std::vector<gdi::UniqueObject> more;
  // The vector keeps all 1000 bitmaps alive, so no slot is freed for reuse and the table has to
  // make room.
  for (int i = 0; i < 1000; ++i) more.emplace_back(gdi::CreateDeviceBitmap(1, 1, 16));
  const auto again = gdi::AccessBitmap(first.get());
  ASSERT_TRUE(again);
  // Addresses are compared, not contents: a view taken earlier must still point at the bitmap's
  // own bytes after the growth.
  EXPECT_EQ(view->bits.data(), again->bits.data());
}

TEST(WindowContext, CallsShownAfterEachDrawingThatDrawsAnything) {
  gdi::UniqueObject screen(gdi::CreateDeviceBitmap(2, 2, 32));
  std::vector<uint8_t> seen;
  int calls = 0;
  gdi::UniqueObject dc(gdi::CreateWindowDC(screen.get(), [&] {
    ++calls;
    // Copies the bitmap during the callback, so the test can tell whether the pixels were already
    // in place at that moment.
    seen = Bytes(screen.get());
  }));
  // Two lines of 8 bytes make 16, which is also the size of the 2 x 2 bitmap at 32 bits, so the
  // same bytes serve for SetBitmapBits below.
  std::vector<uint8_t> dib(gdi_test::DibStride(2) * 2, 0x42);
  const gdi::BITMAPINFO info = Dib24Info(2, 2);
  ASSERT_EQ(gdi::StretchDIBits(dc.get(), 0, 0, 2, 2, 0, 0, 2, 2, dib, info, gdi::DIB_RGB_COLORS,
                               gdi::SRCCOPY),
            2);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, Bytes(screen.get()));  // the drawing was done when it was called
  EXPECT_EQ(seen[0], 0x42);
  // Wholly clipped: nothing drawn, nothing to show.
  EXPECT_EQ(gdi::StretchDIBits(dc.get(), 2, 0, 2, 2, 0, 0, 2, 2, dib, info, gdi::DIB_RGB_COLORS,
                               gdi::SRCCOPY),
            0);
  EXPECT_EQ(calls, 1);
  // Neither bitmap-bits call goes through the context.
  EXPECT_EQ(gdi::SetBitmapBits(screen.get(), 16, dib), 16);
  EXPECT_EQ(calls, 1);
}

TEST(WindowContext, ShownMayDeleteItsOwnContext) {
  gdi::UniqueObject screen(gdi::CreateDeviceBitmap(1, 1, 24));
  // Declared ahead of the callback, which captures it by reference: the handle is assigned only
  // when CreateWindowDC returns and is read later, when the drawing calls back. It is a plain
  // handle because the callback does the deleting.
  gdi::HDC dc = 0;
  int calls = 0;
  dc = gdi::CreateWindowDC(screen.get(), [&] {
    ++calls;
    EXPECT_TRUE(gdi::DeleteObject(dc));
  });
  const std::vector<uint8_t> dib(4, 0x10);
  // The call must still return its one line although its context is gone by the time the callback
  // ends, so it may not depend on the context after that point.
  EXPECT_EQ(gdi::StretchDIBits(dc, 0, 0, 1, 1, 0, 0, 1, 1, dib, Dib24Info(1, 1),
                               gdi::DIB_RGB_COLORS, gdi::SRCCOPY),
            1);
  EXPECT_EQ(calls, 1);
  // Refused because the callback's deletion already took effect.
  EXPECT_FALSE(gdi::DeleteObject(dc));
}

}  // namespace
