// The picture box's drawing rules: where hDC draws in each auto-redraw mode,
// what Shown() gives after drawing, SetPicture and Refresh, and when the
// repaint callback runs.
#include "platform/surface/picture_box.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "platform/gdi/gdi.h"

namespace {

constexpr int32_t kW = 5;  // odd: padded scan lines in the DIB and at 24 bits
constexpr int32_t kH = 3;

// The padding comes from gdi's own line length: 5 by 3 gives 16 * 3 = 48 bytes. The result is
// dereferenced unchecked, so pass sizes that have a line length.
size_t DibSize(int32_t width, int32_t height) {
  return static_cast<size_t>(*gdi::DibScanLineBytes(width)) * static_cast<size_t>(height);
}

// A 24-bit DIB of one colour, `seed` telling pictures apart.
std::vector<uint8_t> Dib(uint8_t seed, int32_t width = kW, int32_t height = kH) {
  std::vector<uint8_t> dib(DibSize(width, height));
  // The cast wraps modulo 256, so Dib(10) runs 10, 17, 24 and on, through the padding bytes too.
  // Neighbouring bytes differ, which makes a swapped channel or a shifted line show up in a
  // comparison.
  for (size_t i = 0; i < dib.size(); ++i) dib[i] = static_cast<uint8_t>(seed + i * 7);
  return dib;
}

// The device bytes a DIB becomes at a depth, drawn by gdi itself (whose
// conversions have their own tests).
std::vector<uint8_t> DeviceBytes(const std::vector<uint8_t>& dib, int32_t bpp, int32_t width = kW,
                                 int32_t height = kH) {
  gdi::UniqueObject bitmap(gdi::CreateDeviceBitmap(width, height, bpp));
  gdi::UniqueObject dc(gdi::CreateMemoryDC(bitmap.get()));
  gdi::StretchDIBits(dc.get(), 0, 0, width, height, 0, 0, width, height, dib,
                     gdi::Dib24Info(width, height), gdi::DIB_RGB_COLORS, gdi::SRCCOPY);
  const auto view = gdi::AccessBitmap(bitmap.get());
  return {view->bits.begin(), view->bits.end()};
}

std::vector<uint8_t> Bytes(const gdi::DeviceBitmapView& view) {
  return {view.bits.begin(), view.bits.end()};
}

std::vector<uint8_t> ImageBytes(surface::PictureBox& box) {
  return Bytes(*gdi::AccessBitmap(box.Image().Handle));
}

// Draws the whole DIB unscaled, so `dib` must have been made for the same width and height.
// Returns the number of lines drawn: kH for a whole picture, 1 for a dot.
int32_t Draw(gdi::HDC dc, const std::vector<uint8_t>& dib, int32_t x = 0, int32_t y = 0,
             int32_t width = kW, int32_t height = kH) {
  return gdi::StretchDIBits(dc, x, y, width, height, 0, 0, width, height, dib,
                            gdi::Dib24Info(width, height), gdi::DIB_RGB_COLORS, gdi::SRCCOPY);
}

// A box holding picture P1, with a repaint callback that counts, remembers
// what it painted and whether a drawing call was still running.
class PictureBoxRules : public testing::TestWithParam<int32_t> {
 protected:
  // The callback writes members declared after box_, so it may run only once they are built.
  // Loading P1 in the body keeps to that: by then repaints_ is 0, and a repaint made by
  // LoadPicture itself would be counted.
  PictureBoxRules()
      : box_(1, 1, GetParam(), [this] {
          ++repaints_;
          painted_ = Bytes(box_.Shown());
          painted_inside_call_ = inside_call_;
        }) {
    box_.LoadPicture(kW, kH, p1_);
  }

  // The flag is up exactly while gdi is drawing, so a repaint made from within the drawing call
  // records true in painted_inside_call_, and one made by Refresh records false.
  int32_t DrawInsideCall(const std::vector<uint8_t>& dib) {
    inside_call_ = true;
    const int32_t lines = Draw(box_.hDC(), dib);
    inside_call_ = false;
    return lines;
  }

  const int32_t bpp_ = GetParam();
  // P1 starts at 10 and P2 at 99, so their bytes differ by 89 modulo 256 at each position. That is
  // far more than the few low bits a 16-bit pixel drops, so the two stay distinct at each depth.
  const std::vector<uint8_t> p1_ = Dib(10);
  const std::vector<uint8_t> p2_ = Dib(99);
  surface::PictureBox box_;
  int repaints_ = 0;
  std::vector<uint8_t> painted_;
  bool inside_call_ = false;
  bool painted_inside_call_ = false;
};

TEST_P(PictureBoxRules, LoadPictureFitsTheBoxAndShowsThePicture) {
  EXPECT_EQ(repaints_, 0);
  EXPECT_EQ(box_.ScaleWidth(), static_cast<float>(kW));
  EXPECT_EQ(box_.ScaleHeight(), static_cast<float>(kH));
  gdi::BITMAP record{};
  ASSERT_EQ(gdi::GetObjectA(box_.Image().Handle, 24, record), 24);
  EXPECT_EQ(record.bmWidth, kW);
  EXPECT_EQ(record.bmHeight, kH);
  EXPECT_EQ(record.bmBitsPixel, bpp_);
  EXPECT_EQ(box_.BitsPerPixel(), bpp_);
  EXPECT_EQ(Bytes(box_.Shown()), DeviceBytes(p1_, bpp_));
  EXPECT_EQ(ImageBytes(box_), DeviceBytes(p1_, bpp_));
  EXPECT_EQ(box_.Shown().width, kW);
  EXPECT_EQ(box_.Shown().bits_per_pixel, bpp_);
}

// A loaded picture is held once: the image and the picture share one set of
// bytes until something is drawn, and so do a new box's.
TEST_P(PictureBoxRules, ALoadedOrNewBoxHoldsItsPictureOnce) {
  const uint8_t* image = gdi::AccessBitmap(box_.Image().Handle)->bits.data();
  // Compares addresses, not contents: a second copy would hold equal bytes and go unnoticed.
  EXPECT_EQ(box_.Shown().bits.data(), image);

  surface::PictureBox fresh(kW, kH, bpp_);
  const uint8_t* black = gdi::AccessBitmap(fresh.Image().Handle)->bits.data();
  EXPECT_EQ(fresh.Shown().bits.data(), black);
}

// Walks one drawing through its three stages. The drawing changes the image alone, SetPicture
// moves it into what Shown() gives, and Refresh runs the callback. The shown bytes thus go from P1
// to P2 one step before the repaint count goes from 0 to 1.
TEST_P(PictureBoxRules, AutoRedrawOnDrawsIntoTheImageAndShowsNothingUntilRefresh) {
  ASSERT_EQ(box_.AutoRedraw(), bitmap::kTrue);
  ASSERT_EQ(DrawInsideCall(p2_), kH);
  EXPECT_EQ(repaints_, 0);
  EXPECT_EQ(ImageBytes(box_), DeviceBytes(p2_, bpp_));
  EXPECT_EQ(Bytes(box_.Shown()), DeviceBytes(p1_, bpp_));

  box_.SetPicture(box_.Image());
  EXPECT_EQ(repaints_, 0);
  EXPECT_EQ(Bytes(box_.Shown()), DeviceBytes(p2_, bpp_));

  box_.Refresh();
  EXPECT_EQ(repaints_, 1);
  EXPECT_EQ(painted_, DeviceBytes(p2_, bpp_));
  EXPECT_EQ(Bytes(box_.Shown()), DeviceBytes(p2_, bpp_));
}

TEST_P(PictureBoxRules, SetPictureCopiesTheImageAsItStands) {
  // Three pictures tell the stages apart: P1 is loaded, P2 is set, and Dib(200) is drawn
  // afterwards. Refresh must show P2, as it does not fetch the image again.
  Draw(box_.hDC(), p2_);
  box_.SetPicture(box_.Image());
  Draw(box_.hDC(), Dib(200));  // later drawing stays in the image
  box_.Refresh();
  EXPECT_EQ(Bytes(box_.Shown()), DeviceBytes(p2_, bpp_));
  EXPECT_EQ(ImageBytes(box_), DeviceBytes(Dib(200), bpp_));
}

// In this mode the drawing goes to the screen alone, and the callback runs before StretchDIBits
// returns. Since the picture still holds P1, the Refresh further down wipes P2 away.
TEST_P(PictureBoxRules, AutoRedrawOffShowsTheDrawingAtOnceUntilTheNextRefresh) {
  box_.SetAutoRedraw(bitmap::kFalse);
  ASSERT_EQ(box_.AutoRedraw(), bitmap::kFalse);
  ASSERT_EQ(DrawInsideCall(p2_), kH);
  EXPECT_EQ(repaints_, 1);
  EXPECT_TRUE(painted_inside_call_);
  EXPECT_EQ(painted_, DeviceBytes(p2_, bpp_));
  EXPECT_EQ(Bytes(box_.Shown()), DeviceBytes(p2_, bpp_));
  // Neither the image nor the picture received the drawing.
  EXPECT_EQ(ImageBytes(box_), DeviceBytes(p1_, bpp_));

  box_.Refresh();
  EXPECT_EQ(repaints_, 2);
  EXPECT_FALSE(painted_inside_call_);
  EXPECT_EQ(painted_, DeviceBytes(p1_, bpp_));
  EXPECT_EQ(Bytes(box_.Shown()), DeviceBytes(p1_, bpp_));
}

TEST_P(PictureBoxRules, EachDrawingOffRepaintsOnce) {
  box_.SetAutoRedraw(bitmap::kFalse);
  for (int i = 1; i <= 3; ++i) {
    DrawInsideCall(Dib(static_cast<uint8_t>(i)));
    EXPECT_EQ(repaints_, i);
    EXPECT_TRUE(painted_inside_call_);
  }
}

TEST_P(PictureBoxRules, APartDrawnOffShowsOverWhatWasShown) {
  const std::vector<uint8_t> dot = Dib(1, 1, 1);
  // Change the picture first, so that the screen has to catch up with it.
  Draw(box_.hDC(), p2_);
  box_.SetPicture(box_.Image());
  box_.Refresh();
  box_.SetAutoRedraw(bitmap::kFalse);
  ASSERT_EQ(Draw(box_.hDC(), dot, 2, 1, 1, 1), 1);

  gdi::UniqueObject expected(gdi::CreateDeviceBitmap(kW, kH, bpp_));
  gdi::UniqueObject dc(gdi::CreateMemoryDC(expected.get()));
  Draw(dc.get(), p2_);
  Draw(dc.get(), dot, 2, 1, 1, 1);
  EXPECT_EQ(Bytes(box_.Shown()), Bytes(*gdi::AccessBitmap(expected.get())));

  // A second part adds to the first, as both are on the screen.
  ASSERT_EQ(Draw(box_.hDC(), dot, 0, 0, 1, 1), 1);
  Draw(dc.get(), dot, 0, 0, 1, 1);
  EXPECT_EQ(Bytes(box_.Shown()), Bytes(*gdi::AccessBitmap(expected.get())));

  // After a Refresh the screen starts again from the picture.
  box_.Refresh();
  ASSERT_EQ(Draw(box_.hDC(), dot, 4, 2, 1, 1), 1);
  // Drawing P2 whole clears both earlier dots from the expected bitmap, so the box must show just
  // the new dot at (4, 2), the last pixel of the 5 by 3 picture.
  Draw(dc.get(), p2_);
  Draw(dc.get(), dot, 4, 2, 1, 1);
  EXPECT_EQ(Bytes(box_.Shown()), Bytes(*gdi::AccessBitmap(expected.get())));
}

TEST_P(PictureBoxRules, SwitchingModesChangesWhereHdcDraws) {
  // Each mode has a context of its own, so callers must ask hDC() again after changing the mode.
  // Switching back gives the first handle once more, not a new context.
  const gdi::HDC on = box_.hDC();
  box_.SetAutoRedraw(bitmap::kFalse);
  const gdi::HDC off = box_.hDC();
  EXPECT_NE(on, off);
  box_.SetAutoRedraw(bitmap::kTrue);
  EXPECT_EQ(box_.hDC(), on);
}

TEST_P(PictureBoxRules, RefreshRepaintsEveryTimeAndCopiesNothingIntoTheImage) {
  for (int i = 1; i <= 3; ++i) {
    box_.Refresh();
    EXPECT_EQ(repaints_, i);
  }
  EXPECT_EQ(ImageBytes(box_), DeviceBytes(p1_, bpp_));
}

TEST_P(PictureBoxRules, ImageKeepsItsHandleSizeAndDepthAcrossAChange) {
  const gdi::HBITMAP image = box_.Image().Handle;
  Draw(box_.hDC(), p2_);
  box_.SetPicture(box_.Image());
  box_.Refresh();
  box_.SetAutoRedraw(bitmap::kFalse);
  Draw(box_.hDC(), p1_);
  box_.Refresh();
  EXPECT_EQ(box_.Image().Handle, image);
  gdi::BITMAP record{};
  ASSERT_EQ(gdi::GetObjectA(image, 24, record), 24);
  EXPECT_EQ(record.bmWidth, kW);
  EXPECT_EQ(record.bmHeight, kH);
  EXPECT_EQ(record.bmBitsPixel, bpp_);
}

// Covers handles that name nothing, a deleted bitmap, a context in place of a bitmap, and live
// bitmaps too narrow, too short or of another depth. A refusal must change nothing, so P1 is still
// shown and no repaint has run.
TEST_P(PictureBoxRules, SetPictureRefusesWhatItCannotShow) {
  gdi::UniqueObject narrower(gdi::CreateDeviceBitmap(kW - 1, kH, bpp_));
  gdi::UniqueObject shorter(gdi::CreateDeviceBitmap(kW, kH - 1, bpp_));
  gdi::UniqueObject other_depth(gdi::CreateDeviceBitmap(kW, kH, bpp_ == 32 ? 24 : 32));
  const gdi::HBITMAP stale = gdi::CreateDeviceBitmap(kW, kH, bpp_);
  gdi::DeleteObject(stale);
  const gdi::HDC a_context = box_.hDC();
  const gdi::HBITMAP bad[] = {0,
                              -1,
                              std::numeric_limits<int32_t>::max(),
                              stale,
                              a_context,
                              narrower.get(),
                              shorter.get(),
                              other_depth.get()};
  for (const gdi::HBITMAP h : bad) {
    EXPECT_THROW(box_.SetPicture({h}), surface::ControlError) << h;
  }
  EXPECT_EQ(Bytes(box_.Shown()), DeviceBytes(p1_, bpp_));
  EXPECT_EQ(repaints_, 0);
}

TEST_P(PictureBoxRules, SetPictureTakesAnyBitmapOfItsSizeAndDepth) {
  gdi::UniqueObject other(gdi::CreateDeviceBitmap(kW, kH, bpp_));
  gdi::UniqueObject dc(gdi::CreateMemoryDC(other.get()));
  Draw(dc.get(), p2_);
  box_.SetPicture({other.get()});
  EXPECT_EQ(Bytes(box_.Shown()), DeviceBytes(p2_, bpp_));
  EXPECT_EQ(ImageBytes(box_), DeviceBytes(p1_, bpp_));
}

TEST_P(PictureBoxRules, ThePictureStaysAsSetWhateverLaterBefallsItsSource) {
  gdi::UniqueObject other(gdi::CreateDeviceBitmap(kW, kH, bpp_));
  gdi::UniqueObject dc(gdi::CreateMemoryDC(other.get()));
  Draw(dc.get(), p2_);
  box_.SetPicture({other.get()});
  Draw(dc.get(), Dib(200));
  Draw(dc.get(), Dib(1, 1, 1), 1, 1, 1, 1);
  EXPECT_EQ(Bytes(box_.Shown()), DeviceBytes(p2_, bpp_));
  // The context goes before the bitmap it draws into. Refresh then has to paint with the source
  // gone, which works only if the picture does not depend on the source's handle.
  dc.Reset();
  other.Reset();
  box_.Refresh();
  EXPECT_EQ(painted_, DeviceBytes(p2_, bpp_));
}

// The flushes of a change: draw into the image, SetPicture(Image()),
// Refresh, again and again, each drawing whole or in part.
TEST_P(PictureBoxRules, EachFlushShowsTheImageAsItStoodAtSetPicture) {
  gdi::UniqueObject expected(gdi::CreateDeviceBitmap(kW, kH, bpp_));
  gdi::UniqueObject dc(gdi::CreateMemoryDC(expected.get()));
  Draw(dc.get(), p1_);
  // Even passes draw the whole 5 by 3 picture; odd ones draw 3 columns from x = 2, so columns 0
  // and 1 must survive from the pass before. The seeds run from 0 to 140 in steps of 20 and fit in
  // a byte.
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const std::vector<uint8_t> before = Bytes(box_.Shown());
    const std::vector<uint8_t> dib = Dib(static_cast<uint8_t>(20 * i));
    const int32_t x = i % 2 == 0 ? 0 : 2;
    const int32_t width = kW - x;
    const std::vector<uint8_t> part = Dib(static_cast<uint8_t>(20 * i), width, kH);
    Draw(box_.hDC(), i % 2 == 0 ? dib : part, x, 0, width, kH);
    Draw(dc.get(), i % 2 == 0 ? dib : part, x, 0, width, kH);
    // Proves that the image and the picture have parted again since the last SetPicture; if they
    // still shared bytes, this drawing would show at once.
    EXPECT_EQ(Bytes(box_.Shown()), before);
    box_.SetPicture(box_.Image());
    box_.Refresh();
    EXPECT_EQ(painted_, Bytes(*gdi::AccessBitmap(expected.get())));
    EXPECT_EQ(ImageBytes(box_), painted_);
  }
}

TEST_P(PictureBoxRules, LoadPictureRefusesADibOneByteShortAndKeepsThePicture) {
  const std::vector<uint8_t> dib = Dib(50, 4, 2);
  // 4 by 2 needs 12 * 2 = 24 bytes and gets 23. The refusal has to come before the old picture is
  // let go, or the box could not keep P1 at 5 by 3.
  EXPECT_THROW(box_.LoadPicture(4, 2, std::span(dib).first(dib.size() - 1)), surface::ControlError);
  EXPECT_EQ(box_.ScaleWidth(), static_cast<float>(kW));
  EXPECT_EQ(Bytes(box_.Shown()), DeviceBytes(p1_, bpp_));
  EXPECT_EQ(box_.Shown().width, kW);
}

TEST_P(PictureBoxRules, LoadPictureReplacesTheBitmapsWithOnesOfTheNewSize) {
  // Handles taken from Image() end with the next successful LoadPicture, so callers must ask again
  // after it.
  const gdi::HBITMAP old_image = box_.Image().Handle;
  const std::vector<uint8_t> dib = Dib(50, 4, 2);
  box_.LoadPicture(4, 2, dib);
  EXPECT_EQ(gdi::AccessBitmap(old_image), std::nullopt);
  EXPECT_EQ(box_.ScaleWidth(), 4.0f);
  EXPECT_EQ(box_.ScaleHeight(), 2.0f);
  EXPECT_EQ(Bytes(box_.Shown()), DeviceBytes(dib, bpp_, 4, 2));
  EXPECT_EQ(ImageBytes(box_), DeviceBytes(dib, bpp_, 4, 2));
  // The new window context still repaints.
  box_.SetAutoRedraw(bitmap::kFalse);
  Draw(box_.hDC(), Dib(3, 4, 2), 0, 0, 4, 2);
  EXPECT_EQ(repaints_, 1);
}

INSTANTIATE_TEST_SUITE_P(Depths, PictureBoxRules, testing::Values(16, 24, 32),
                         [](const auto& param_info) {
                           return std::to_string(param_info.param) + "Bits";
                         });

TEST(PictureBox, AutoRedrawIsOnExactlyForMinusOne) {
  surface::PictureBox box(2, 2, 32);
  struct Case {
    int16_t value, expected;
  };
  // One box goes through the whole list, so each value also meets the mode left by the one before.
  // The listed values other than -1 read back as 0, even 1, and the last -1 turns the mode on
  // again.
  const Case cases[] = {{-1, -1}, {0, 0}, {1, 0}, {-2, 0}, {32767, 0}, {-32768, 0}, {-1, -1}};
  for (const Case& c : cases) {
    box.SetAutoRedraw(c.value);
    EXPECT_EQ(box.AutoRedraw(), c.expected) << c.value;
  }
}

TEST(PictureBox, StartsBlackWithAutoRedrawOnAndItsSizeAsScale) {
  surface::PictureBox box(3, 2, 24);
  EXPECT_EQ(box.AutoRedraw(), bitmap::kTrue);
  EXPECT_EQ(box.ScaleWidth(), 3.0f);
  EXPECT_EQ(box.ScaleHeight(), 2.0f);
  // Device lines are padded to 2 bytes, not to 4 as in a DIB: 3 pixels of 3 bytes make 9, padded
  // to 10, for 2 lines.
  EXPECT_EQ(Bytes(box.Shown()), std::vector<uint8_t>(2 * 10, 0));
}

TEST(PictureBox, ScaleSizeCanBeSetApart) {
  surface::PictureBox box(3, 2, 32);
  box.SetScaleSize(2.5f, 1e9f);
  EXPECT_EQ(box.ScaleWidth(), 2.5f);
  EXPECT_EQ(box.ScaleHeight(), 1e9f);
  gdi::BITMAP record{};
  gdi::GetObjectA(box.Image().Handle, 24, record);
  EXPECT_EQ(record.bmWidth, 3);
}

TEST(PictureBox, RefusesSizesAndDepthsThatCannotBeMade) {
  static_assert(std::is_base_of_v<base::Error, surface::ControlError>);
  struct Case {
    int32_t width, height, bpp;
  };
  // The last case is about the byte count: 65536 * 8192 * 4 is 2147483648, one more than an
  // int32_t can hold.
  const Case cases[] = {{2, 2, 8}, {2, 2, 0}, {-1, 2, 32}, {2, -1, 32}, {65536, 8192, 32}};
  for (const Case& c : cases) {
    EXPECT_THROW(surface::PictureBox(c.width, c.height, c.bpp), surface::ControlError)
        << c.width << " x " << c.height << " at " << c.bpp;
  }
  surface::PictureBox box(2, 2, 32);
  // 16 bytes are just right for 2 by 2 (two lines of 6 padded to 8), so the negative side is the
  // sole reason to refuse.
  const std::vector<uint8_t> dib(16);
  EXPECT_THROW(box.LoadPicture(-1, 2, dib), surface::ControlError);
  EXPECT_THROW(box.LoadPicture(2, -1, dib), surface::ControlError);
}

TEST(PictureBox, AnEmptyPictureLoads) {
  surface::PictureBox box(2, 2, 32);
  // No pixels need no bytes, so an empty span is long enough. SetPicture and Refresh must then
  // take the empty picture without throwing.
  box.LoadPicture(0, 0, {});
  EXPECT_EQ(box.ScaleWidth(), 0.0f);
  EXPECT_TRUE(box.Shown().bits.empty());
  box.SetPicture(box.Image());
  box.Refresh();
}

TEST(PictureBox, DestructionDeletesItsHandles) {
  // Copied out so that the handle values outlive the box. A context is asked for in each mode, and
  // DeleteObject returning false afterwards shows that neither is live any more.
  gdi::HBITMAP image = 0;
  gdi::HDC dc_on = 0, dc_off = 0;
  {
    surface::PictureBox box(2, 2, 32);
    image = box.Image().Handle;
    dc_on = box.hDC();
    box.SetAutoRedraw(bitmap::kFalse);
    dc_off = box.hDC();
  }
  EXPECT_FALSE(gdi::AccessBitmap(image));
  EXPECT_FALSE(gdi::DeleteObject(dc_on));
  EXPECT_FALSE(gdi::DeleteObject(dc_off));
}

}  // namespace
