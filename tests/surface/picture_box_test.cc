// The picture box's drawing rules: where hDC draws in each auto-redraw mode,
// what Shown() gives after drawing, SetPicture and Refresh, and when the
// repaint callback runs; snapshots and bringing the box back to them.
#include "platform/surface/picture_box.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <thread>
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
  PictureBoxRules()
      : box_(1, 1, GetParam(), [this](const surface::Region& changed) {
          ++repaints_;
          changed_ = changed;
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
  const std::vector<uint8_t> p1_ = Dib(10);
  const std::vector<uint8_t> p2_ = Dib(99);
  surface::PictureBox box_;
  int repaints_ = 0;
  std::vector<uint8_t> painted_;
  bool inside_call_ = false;
  bool painted_inside_call_ = false;
  surface::Region changed_;  // what the last repaint was told changed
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

// A picture in the device format is held as given: as the same picture
// loaded from a DIB, with nothing repainted.
TEST_P(PictureBoxRules, LoadDevicePictureHoldsWhatTheSameDibGives) {
  const std::vector<uint8_t> device = DeviceBytes(Dib(50, 4, 2), bpp_, 4, 2);
  box_.LoadDevicePicture(4, 2, device);
  EXPECT_EQ(box_.ScaleWidth(), 4.0f);
  EXPECT_EQ(box_.ScaleHeight(), 2.0f);
  EXPECT_EQ(Bytes(box_.Shown()), device);
  EXPECT_EQ(ImageBytes(box_), device);
  EXPECT_EQ(box_.Shown().bits.data(), gdi::AccessBitmap(box_.Image().Handle)->bits.data());
  EXPECT_EQ(repaints_, 0);
  // A drawing of the same pixels changes nothing: none differ from what the
  // load put there.
  Draw(box_.hDC(), Dib(50, 4, 2), 0, 0, 4, 2);
  box_.SetPicture(box_.Image());
  box_.Refresh();
  EXPECT_TRUE(changed_.Empty());
}

TEST_P(PictureBoxRules, LoadDevicePictureRefusesOneByteShortAndKeepsThePicture) {
  const std::vector<uint8_t> device = DeviceBytes(Dib(50, 4, 2), bpp_, 4, 2);
  EXPECT_THROW(box_.LoadDevicePicture(4, 2, std::span(device).first(device.size() - 1)),
               surface::ControlError);
  EXPECT_EQ(box_.ScaleWidth(), static_cast<float>(kW));
  EXPECT_EQ(Bytes(box_.Shown()), DeviceBytes(p1_, bpp_));
}

// What a box holds and shows: its persistent image, what it shows now, and
// its picture, which a Refresh shows.
struct HeldBytes {
  std::vector<uint8_t> image, shown, picture;
  bool operator==(const HeldBytes&) const = default;
};

HeldBytes Held(surface::PictureBox& box) {
  HeldBytes held{ImageBytes(box), Bytes(box.Shown()), {}};
  box.Refresh();
  held.picture = Bytes(box.Shown());
  return held;
}

// Each state a change leaves the box in, snapshotted as it goes, comes back
// byte for byte, shown by one repaint, in both modes and in any order.
TEST_P(PictureBoxRules, RestoreBringsBackWhatTheBoxHeldAndShowed) {
  struct Step {
    const char* what;
    std::function<void()> make;
    std::vector<uint8_t> picture;  // what a Refresh would show
  };
  const std::vector<uint8_t> p1 = DeviceBytes(p1_, bpp_);
  const std::vector<uint8_t> p2 = DeviceBytes(p2_, bpp_);
  const std::vector<Step> steps = {
      {"as loaded", [] {}, p1},
      {"drawn into the image, not yet shown", [&] { Draw(box_.hDC(), p2_); }, p1},
      {"shown", [&] { box_.SetPicture(box_.Image()); }, p2},
      {"a part drawn on the screen",
       [&] {
         box_.SetAutoRedraw(bitmap::kFalse);
         Draw(box_.hDC(), Dib(1, 1, 1), 2, 1, 1, 1);
       },
       p2},
      {"the screen drawn over", [&] { Draw(box_.hDC(), Dib(77)); }, p2},
  };
  std::vector<surface::PictureBox::Snapshot> snapshots;
  std::vector<HeldBytes> held;
  for (const Step& step : steps) {
    step.make();
    snapshots.push_back(box_.TakeSnapshot());
    EXPECT_TRUE(box_.Holds(snapshots.back())) << step.what;
    held.push_back(HeldBytes{ImageBytes(box_), Bytes(box_.Shown()), step.picture});
  }
  for (const bool auto_redraw : {true, false}) {
    box_.SetAutoRedraw(auto_redraw ? bitmap::kTrue : bitmap::kFalse);
    for (const size_t i : {4, 0, 2, 1, 3, 3, 0}) {
      SCOPED_TRACE(steps[i].what);
      Draw(box_.hDC(), Dib(static_cast<uint8_t>(30 + i)));  // something else in between
      const int repaints = repaints_;
      box_.Restore(snapshots[i]);
      EXPECT_EQ(repaints_, repaints + 1);
      EXPECT_EQ(painted_, held[i].shown);
      EXPECT_TRUE(box_.Holds(snapshots[i]));
      EXPECT_EQ(box_.AutoRedraw(), auto_redraw ? bitmap::kTrue : bitmap::kFalse);
      EXPECT_EQ(Held(box_), held[i]);
    }
  }
  // The states differ, so each check above told them apart.
  for (size_t i = 1; i < held.size(); ++i) EXPECT_NE(held[i], held[i - 1]) << steps[i].what;
}

TEST_P(PictureBoxRules, ASnapshotCountsEachBufferItKeepsOnce) {
  const int64_t size = static_cast<int64_t>(box_.Shown().bits.size());
  EXPECT_EQ(box_.TakeSnapshot().Bytes(), size);  // image and picture share
  Draw(box_.hDC(), p2_);
  EXPECT_EQ(box_.TakeSnapshot().Bytes(), 2 * size);
  box_.SetAutoRedraw(bitmap::kFalse);
  Draw(box_.hDC(), Dib(5));
  EXPECT_EQ(box_.TakeSnapshot().Bytes(), 3 * size);
  box_.Refresh();  // the screen no longer shows: not kept
  EXPECT_EQ(box_.TakeSnapshot().Bytes(), 2 * size);
}

TEST_P(PictureBoxRules, ASnapshotKeepsItsBytesWhateverTheBoxDoesAfterwards) {
  const surface::PictureBox::Snapshot start = box_.TakeSnapshot();
  const HeldBytes before = Held(box_);
  Draw(box_.hDC(), p2_);
  box_.SetPicture(box_.Image());
  EXPECT_FALSE(box_.Holds(start));
  box_.LoadPicture(kW, kH, Dib(123));  // new bitmaps of the same size
  box_.Restore(start);
  EXPECT_EQ(Held(box_), before);
}

TEST_P(PictureBoxRules, HoldsTellsWhetherTheScreenShowsADrawing) {
  box_.SetAutoRedraw(bitmap::kFalse);
  Draw(box_.hDC(), p1_);  // the same bytes, but on the screen
  const surface::PictureBox::Snapshot drawn = box_.TakeSnapshot();
  box_.Refresh();
  EXPECT_FALSE(box_.Holds(drawn));
  const surface::PictureBox::Snapshot refreshed = box_.TakeSnapshot();
  box_.Restore(drawn);
  EXPECT_TRUE(box_.Holds(drawn));
  EXPECT_FALSE(box_.Holds(refreshed));
}

TEST_P(PictureBoxRules, RestoreRefusesASnapshotOfAnotherSizeOrDepth) {
  surface::PictureBox narrower(kW - 1, kH, bpp_);
  surface::PictureBox other_depth(kW, kH, bpp_ == 32 ? 24 : 32);
  for (surface::PictureBox* other : {&narrower, &other_depth}) {
    const surface::PictureBox::Snapshot snapshot = other->TakeSnapshot();
    EXPECT_THROW(box_.Restore(snapshot), surface::ControlError);
  }
  EXPECT_EQ(repaints_, 0);
  EXPECT_EQ(Bytes(box_.Shown()), DeviceBytes(p1_, bpp_));
  EXPECT_EQ(ImageBytes(box_), DeviceBytes(p1_, bpp_));
}

// Every repaint, Refresh's and a drawing's with auto-redraw off, is counted
// with its time, and the hold, when there is one, runs after the repaint and
// before the call returns, with its time apart.
TEST_P(PictureBoxRules, CountsEachRepaintAndHoldsItWhenTold) {
  constexpr std::chrono::milliseconds kTime{1};
  std::vector<int> held_after;
  const bitmap::DrawingTally start = box_.Drawings();
  EXPECT_EQ(start.count, 0);
  EXPECT_EQ(start.held.count(), 0);
  box_.Refresh();
  EXPECT_EQ(box_.Drawings().count, 1);
  EXPECT_EQ(box_.Drawings().held.count(), 0);  // no hold: nothing waits

  box_.SetHold([&] {
    held_after.push_back(repaints_);
    std::this_thread::sleep_for(kTime);
  });
  box_.Refresh();
  box_.SetAutoRedraw(bitmap::kFalse);
  DrawInsideCall(p2_);
  const bitmap::DrawingTally tally = box_.Drawings();
  EXPECT_EQ(tally.count, 3);
  EXPECT_EQ(repaints_, 3);
  EXPECT_EQ(held_after, (std::vector<int>{2, 3}));
  EXPECT_GE(tally.held, 2 * kTime);
  EXPECT_GE(tally.drawing, start.drawing);

  box_.SetHold({});
  box_.Refresh();
  EXPECT_EQ(held_after.size(), 2u);
  EXPECT_EQ(box_.Drawings().held, tally.held);
}

INSTANTIATE_TEST_SUITE_P(Depths, PictureBoxRules, testing::Values(16, 24, 32),
                         [](const auto& param_info) {
                           return std::to_string(param_info.param) + "Bits";
                         });

// What a window would show when each repaint paints only the region it is
// handed: a copy of the box's pixels, updated inside the region alone. It
// must equal what the box shows after every repaint, whatever came before.
class RepaintRegions : public testing::TestWithParam<int32_t> {
 protected:
  static constexpr int32_t kWidth = 9;
  static constexpr int32_t kHeight = 6;

  RepaintRegions()
      : box_(1, 1, GetParam(), [this](const surface::Region& changed) { Paint(changed); }) {
    box_.LoadPicture(kWidth, kHeight, RandomDib(1));
    window_ = Bytes(box_.Shown());  // the caller paints the box whole after a load
  }

  std::vector<uint8_t> RandomDib(unsigned seed) const {
    std::mt19937 engine(seed);
    std::vector<uint8_t> dib(DibSize(kWidth, kHeight));
    for (uint8_t& b : dib) b = static_cast<uint8_t>(engine());
    return dib;
  }

  // The image read back as a DIB, so that drawing it changes nothing.
  std::vector<uint8_t> ImageDib() {
    std::vector<uint8_t> dib(DibSize(kWidth, kHeight));
    const gdi::UniqueObject dc(gdi::CreateMemoryDC(box_.Image().Handle));
    gdi::GetDIBits(dc.get(), box_.Image().Handle, 0, kHeight, dib, gdi::Dib24Info(kWidth, kHeight),
                   gdi::DIB_RGB_COLORS);
    return dib;
  }

  size_t PixelBytes() const { return static_cast<size_t>(bpp_ / 8); }
  size_t Offset(int32_t x, int32_t y) const {
    return static_cast<size_t>(y) * static_cast<size_t>(box_.Shown().width_bytes) +
           static_cast<size_t>(x) * PixelBytes();
  }

  void Paint(const surface::Region& changed) {
    ++repaints_;
    last_ = changed;
    const gdi::DeviceBitmapView shown = box_.Shown();
    for (const gdi::PixelRect& r : changed.Rects()) {
      ASSERT_TRUE(0 <= r.left && r.right <= kWidth && 0 <= r.top && r.bottom <= kHeight);
      for (int32_t y = r.top; y < r.bottom; ++y) {
        const size_t o = Offset(r.left, y);
        const size_t n = static_cast<size_t>(r.right - r.left) * PixelBytes();
        std::copy_n(shown.bits.begin() + static_cast<std::ptrdiff_t>(o), n,
                    window_.begin() + static_cast<std::ptrdiff_t>(o));
      }
    }
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        const size_t o = Offset(x, y);
        EXPECT_TRUE(std::equal(window_.begin() + static_cast<std::ptrdiff_t>(o),
                               window_.begin() + static_cast<std::ptrdiff_t>(o + PixelBytes()),
                               shown.bits.begin() + static_cast<std::ptrdiff_t>(o)))
            << "pixel " << x << ", " << y << " left stale at repaint " << repaints_;
      }
    }
  }

  // Draws the DIB's columns [left, right) of every row, as a flush of the
  // sweep draws them (the DIB change draws the whole picture; here also a part).
  void DrawColumns(const std::vector<uint8_t>& dib, int32_t left, int32_t right) {
    DrawColumnsOn(box_.hDC(), dib, left, right);
  }
  void DrawColumnsOn(gdi::HDC dc, const std::vector<uint8_t>& dib, int32_t left, int32_t right) {
    gdi::StretchDIBits(dc, left, 0, right - left, kHeight, left, 0, right - left, kHeight, dib,
                       gdi::Dib24Info(kWidth, kHeight), gdi::DIB_RGB_COLORS, gdi::SRCCOPY);
  }

  const int32_t bpp_ = GetParam();
  surface::PictureBox box_;
  std::vector<uint8_t> window_;
  surface::Region last_;
  int repaints_ = 0;
};

// The flushes of a sweep, auto-redraw on: each Refresh repaints exactly the
// columns whose pixels the drawings since the last one changed, and none
// when they changed nothing, by either write.
TEST_P(RepaintRegions, EachFlushRepaintsJustTheColumnsThatChanged) {
  const std::vector<uint8_t> next = RandomDib(2);
  struct Flush {
    int32_t left, right;  // columns changed since the last flush
    bool whole_drawing;   // the whole picture drawn, as the DIB change does
    bool bitmap_bits;     // written back with SetBitmapBits, as the other change does
  };
  const Flush flushes[] = {{0, 1, true, false},  {1, 4, true, false}, {4, 4, true, false},
                           {4, 6, false, false}, {6, 8, false, true}, {8, 9, true, true},
                           {9, 9, false, true}};
  std::vector<uint8_t> dib = ImageDib();
  for (const Flush& f : flushes) {
    SCOPED_TRACE(f.left);
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = f.left; x < f.right; ++x) {
        const size_t o = static_cast<size_t>(y) * *gdi::DibScanLineBytes(kWidth) + 3u * x;
        std::copy_n(next.begin() + static_cast<std::ptrdiff_t>(o), 3,
                    dib.begin() + static_cast<std::ptrdiff_t>(o));
      }
    }
    if (f.bitmap_bits) {
      // The device bytes the DIB becomes, set whole into the image.
      const std::vector<uint8_t> bytes = DeviceBytes(dib, bpp_, kWidth, kHeight);
      gdi::SetBitmapBits(box_.Image().Handle, static_cast<int32_t>(bytes.size()), bytes);
    } else if (f.whole_drawing) {
      DrawColumns(dib, 0, kWidth);
    } else {
      DrawColumns(dib, f.left, f.right);
    }
    box_.SetPicture(box_.Image());
    const int before = repaints_;
    box_.Refresh();
    EXPECT_EQ(repaints_, before + 1);
    const gdi::PixelRect expected =
        f.left == f.right ? gdi::PixelRect{} : gdi::PixelRect{f.left, 0, f.right, kHeight};
    EXPECT_EQ(last_.Bounds(), expected);
  }
}

// Auto-redraw off: a drawing repaints what it changed on the screen, and the
// Refresh that brings the picture back repaints what the drawings changed.
TEST_P(RepaintRegions, DrawingsOffRepaintWhatTheyChangedAndRefreshPutsItBack) {
  box_.SetAutoRedraw(bitmap::kFalse);
  std::vector<uint8_t> dib = ImageDib();
  const std::vector<uint8_t> next = RandomDib(3);
  DrawColumns(next, 2, 4);
  EXPECT_EQ(last_.Bounds(), (gdi::PixelRect{2, 0, 4, kHeight}));
  DrawColumns(dib, 0, kWidth);  // the picture again: changes columns 2 and 3 back
  EXPECT_EQ(last_.Bounds(), (gdi::PixelRect{2, 0, 4, kHeight}));
  DrawColumns(next, 7, 8);
  EXPECT_EQ(last_.Bounds(), (gdi::PixelRect{7, 0, 8, kHeight}));
  box_.Refresh();
  EXPECT_EQ(last_.Bounds(), (gdi::PixelRect{2, 0, 8, kHeight}));
  EXPECT_EQ(repaints_, 4);
  box_.Refresh();
  EXPECT_TRUE(last_.Empty());
}

// Every operation in random order, modes switched on the way, going back to
// snapshots among them: the window painted region by region always ends up
// as the box shows.
TEST_P(RepaintRegions, AWindowPaintedByRegionsNeverKeepsAStalePixel) {
  std::mt19937 engine(static_cast<unsigned>(bpp_));
  const auto below = [&engine](int32_t n) {
    return std::uniform_int_distribution<int32_t>(0, n - 1)(engine);
  };
  gdi::UniqueObject other(gdi::CreateDeviceBitmap(kWidth, kHeight, bpp_));
  gdi::HDC kept = box_.hDC();
  std::vector<surface::PictureBox::Snapshot> snapshots;
  for (int step = 0; step < 400; ++step) {
    SCOPED_TRACE(step);
    switch (below(10)) {
      case 0: {
        // Now and then on a context read before, which a Refresh since may
        // have left behind what shows.
        if (below(3) != 0) kept = box_.hDC();
        const int32_t left = below(kWidth), right = left + below(kWidth - left + 1);
        DrawColumnsOn(kept, RandomDib(static_cast<unsigned>(step)), left, right);
        break;
      }
      case 1:
        DrawColumns(ImageDib(), below(kWidth), kWidth);
        break;
      case 2: {
        std::vector<uint8_t> bytes = ImageBytes(box_);
        bytes[static_cast<size_t>(below(static_cast<int32_t>(bytes.size())))] ^= 0x10;
        gdi::SetBitmapBits(box_.Image().Handle, static_cast<int32_t>(bytes.size()), bytes);
        break;
      }
      case 3:
      case 4:
        box_.SetPicture(box_.Image());
        break;
      case 5:
        box_.Refresh();
        break;
      case 6:
        box_.SetAutoRedraw(box_.AutoRedraw() == bitmap::kTrue ? bitmap::kFalse : bitmap::kTrue);
        break;
      case 7: {
        const gdi::UniqueObject dc(gdi::CreateMemoryDC(other.get()));
        const std::vector<uint8_t> dib = RandomDib(static_cast<unsigned>(step + 1000));
        gdi::StretchDIBits(dc.get(), 0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, dib,
                           gdi::Dib24Info(kWidth, kHeight), gdi::DIB_RGB_COLORS, gdi::SRCCOPY);
        box_.SetPicture({other.get()});
        break;
      }
      case 8:
        if (snapshots.size() == 4) snapshots.erase(snapshots.begin());
        snapshots.push_back(box_.TakeSnapshot());
        break;
      case 9:
        if (snapshots.empty()) break;
        const surface::PictureBox::Snapshot& back =
            snapshots[static_cast<size_t>(below(static_cast<int32_t>(snapshots.size())))];
        box_.Restore(back);
        EXPECT_TRUE(box_.Holds(back));
        break;
    }
  }
  box_.Refresh();
  EXPECT_GT(repaints_, 50);
}

INSTANTIATE_TEST_SUITE_P(Depths, RepaintRegions, testing::Values(16, 24, 32),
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
