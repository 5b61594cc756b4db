// The DIB change on headless picture boxes: the array's geometry, the
// flushes and what each depth and width shows, pixel by pixel.
#include "bitmap/dib_transfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "brightness/level_table.h"
#include "brightness/pixel_array.h"
#include "platform/surface/picture_box.h"
#include "tests/bitmap/recording_surface.h"
#include "tests/bitmap/test_pictures.h"

namespace bitmap_test {
namespace {

using bitmap::DrawDIBSectionBrightness;
using bitmap::GetImageData;
using brightness::PixelArray;

constexpr int16_t kOn = bitmap::kTrue;
constexpr int16_t kOff = bitmap::kFalse;

TEST(GetImageDataTest, FillsThreeBytesPerPixelBlueFirstBottomRowFirst) {
  for (const int32_t depth : {24, 32}) {
    SCOPED_TRACE(testing::Message() << depth << " bits per pixel");
    const auto box = PatternBox(400, 300, depth);
    PixelArray pixel_data;
    pixel_data.Allocate(4, 10, 10);  // earlier contents play no part
    GetImageData(*box, pixel_data);

    ASSERT_EQ(pixel_data.BytesPerPixel(), 3);
    ASSERT_EQ(pixel_data.Width(), 400);
    ASSERT_EQ(pixel_data.Height(), 300);
    ASSERT_EQ(pixel_data.Bytes().size(), 3u * 400u * 300u);
    const DeviceImage shown = ShownBy(*box);                     // top-down
    EXPECT_EQ(pixel_data.At(0, 0, 0), shown.At(0, 299)[0]);      // blue, bottom-left
    EXPECT_EQ(pixel_data.At(2, 399, 299), shown.At(399, 0)[2]);  // red, top-right
    EXPECT_EQ(pixel_data.At(1, 0, 1), shown.At(0, 298)[1]);      // green, above bottom-left
    for (int32_t y = 0; y < 300; ++y)
      for (int32_t x = 0; x < 400; ++x)
        for (int32_t c = 0; c < 3; ++c)
          ASSERT_EQ(pixel_data.At(c, x, y), PatternLevel(x, y, c, 0)) << x << ", " << y;
  }
}

// Counts the SetImageData calls of one change: each reads hDC once, after the
// one read of GetImageData.
int SetImageDataCalls(const RecordingSurface& box) { return box.Count(Call::kHDC) - 1; }

// A flush follows columns 0, 25, 50 and so on, and one more drawing follows the sweep. 400 columns
// give 16 flushes (0 to 375) and so 17 drawings; 25 columns end at column 24 and give 2, while 26
// reach column 25 and give 3. Without auto-redraw only the closing drawing is left, and it neither
// assigns Picture nor refreshes.
TEST(DrawDIBSectionBrightnessTest, FlushesAfterEvery25thColumnWithAutoRedrawAndOnceWithout) {
  struct Case {
    int32_t width;
    int32_t height;
    int16_t auto_redraw;
    int drawings;
    int shown;  // Picture assignments and refreshes, each
  };
  const Case cases[] = {
      {400, 300, kOn, 17, 17}, {400, 300, kOff, 1, 0}, {1, 2, kOn, 2, 2},  {25, 2, kOn, 2, 2},
      {26, 2, kOn, 3, 3},      {26, 2, kOff, 1, 0},    {51, 1, kOn, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " wide, auto-redraw " << c.auto_redraw);
    const auto box = PatternBox(c.width, c.height, 32);
    box->SetAutoRedraw(c.auto_redraw);
    RecordingSurface recorder(*box);
    PixelArray pixel_data;
    // One recorder is both source and destination, so its hDC count includes the read made by
    // GetImageData, which SetImageDataCalls takes off.
    DrawDIBSectionBrightness(recorder, recorder, 1.0f, pixel_data);
    EXPECT_EQ(SetImageDataCalls(recorder), c.drawings);
    EXPECT_EQ(recorder.Count(Call::kSetPicture), c.shown);
    EXPECT_EQ(recorder.Count(Call::kRefresh), c.shown);
  }
}

// The calls one change makes on a box 26 pixels wide: the array filled, the
// bounds read once, then a query after every column and the drawings.
std::vector<Call> ExpectedDibCalls(bool auto_redraw) {
  std::vector<Call> calls = {Call::kImage, Call::kHDC, Call::kImage,  // GetImageData
                             Call::kScaleWidth, Call::kScaleHeight};
  // Each drawing asks for the image and hDC again, and with auto-redraw for the image once more
  // just before Picture is assigned.
  const auto set_image_data = [&] {
    calls.insert(calls.end(), {Call::kImage, Call::kHDC, Call::kAutoRedraw});
    if (auto_redraw) calls.insert(calls.end(), {Call::kImage, Call::kSetPicture, Call::kRefresh});
  };
  for (int x = 0; x < 26; ++x) {
    // Auto-redraw is queried for each column, also where no flush is due. Of 26 columns, 0 and 25
    // flush; with the closing drawing that makes 5 + 26 + 3 * 6 = 49 calls with auto-redraw and 5
    // + 26 + 3 = 34 without.
    calls.push_back(Call::kAutoRedraw);
    if (auto_redraw && x % 25 == 0) set_image_data();
  }
  set_image_data();
  return calls;
}

TEST(DrawDIBSectionBrightnessTest, ReadsEveryHandleAfreshAndTheBoundsOnceAfterFilling) {
  for (const bool auto_redraw : {true, false}) {
    SCOPED_TRACE(testing::Message() << "auto-redraw " << auto_redraw);
    const auto box = PatternBox(26, 3, 24);
    box->SetAutoRedraw(auto_redraw ? kOn : kOff);
    RecordingSurface recorder(*box);
    PixelArray pixel_data;
    DrawDIBSectionBrightness(recorder, recorder, 1.5f, pixel_data);
    // Comparing the whole sequence catches a handle kept from an earlier drawing, which would drop
    // an entry, and a changed order that counts alone would miss.
    EXPECT_EQ(recorder.calls(), ExpectedDibCalls(auto_redraw));
  }
}

// What a change must show: inside the swept region the table applied to each
// channel of the original picture, as the depth keeps it; elsewhere the
// original. Columns and rows count from the top-left of what is shown; the
// sweep covers the leftmost `swept_columns` and the bottom `swept_rows`.
void ExpectChanged(const DeviceImage& before, const DeviceImage& after,
                   const brightness::BrightnessTable& table, int32_t swept_columns,
                   int32_t swept_rows) {
  // The loops index `after` with the sizes of `before`, so a mismatch must stop here. ASSERT
  // leaves only this helper; the calling test runs on.
  ASSERT_EQ(after.width, before.width);
  ASSERT_EQ(after.height, before.height);
  for (int32_t row = 0; row < before.height; ++row)
    for (int32_t x = 0; x < before.width; ++x) {
      // Scan lines count from the top, the sweep from the bottom: with a height of 5 and 2 swept
      // rows, row 3 gives 5 - 1 - 3 = 1 and is swept, row 2 gives 2 and is not.
      const bool swept = x < swept_columns && before.height - 1 - row < swept_rows;
      const Levels original = before.At(x, row);
      // Only mapped levels need narrowing, since the original was already read at this depth. At
      // 16 bits a blue of 132 at factor 0.6 maps to 79, is kept as 9 and reads back as 74.
      const Levels expected =
          swept ? AtDepth(Mapped(table, original), before.bits_per_pixel) : original;
      ASSERT_EQ(after.At(x, row), expected) << "pixel " << x << ", row " << row;
    }
}

TEST(DrawDIBSectionBrightnessTest, ChangesEveryWidthAndDepthLikeThePerPixelReference) {
  // Rows of 24-bit pixels padded to four bytes need 1, 2, 3 and 0 padding bytes at widths 1 to 4,
  // and the same again at 5 to 8. Width 401 adds many flushes within one sweep, where a column
  // mapped twice would show.
  const int32_t widths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 401};
  for (const int32_t depth : {16, 24, 32})
    for (const int32_t width : widths)
      for (const float factor : {0.6f, 1.5f})
        for (const int16_t auto_redraw : {kOn, kOff}) {
          SCOPED_TRACE(testing::Message() << width << " wide at " << depth << " bits, factor "
                                          << factor << ", auto-redraw " << auto_redraw);
          const auto box = PatternBox(width, 3, depth, static_cast<uint32_t>(width));
          box->SetAutoRedraw(auto_redraw);
          // Taken from the box rather than from PatternLevel, so that at 16 bits the reference
          // starts from levels the bitmap has already narrowed.
          const DeviceImage before = ShownBy(*box);
          PixelArray pixel_data;
          DrawDIBSectionBrightness(*box, *box, factor, pixel_data);
          ExpectChanged(before, ShownBy(*box), brightness::BuildBrightnessTable(factor), width, 3);
        }
}

TEST(DrawDIBSectionBrightnessTest, FactorOneLeavesTheArrayAsReadAndDrawsItBack) {
  const auto box = PatternBox(400, 300, 32);
  PixelArray read;
  GetImageData(*box, read);
  const DeviceImage before = ShownBy(*box);
  PixelArray pixel_data;
  DrawDIBSectionBrightness(*box, *box, 1.0f, pixel_data);
  // Passing both ends makes std::equal fail on different sizes as well as on different bytes.
  EXPECT_TRUE(std::equal(pixel_data.Bytes().begin(), pixel_data.Bytes().end(), read.Bytes().begin(),
                         read.Bytes().end()));
  EXPECT_EQ(ShownBy(*box), before);
}

// A change reads the persistent image. With auto-redraw the first change is drawn into that image,
// so the second maps changed levels: 100 becomes 125, then 156. Without it the image stays as it
// was, and the second change gives 125 again.
TEST(DrawDIBSectionBrightnessTest, CompoundsWithAutoRedrawAndStartsAgainWithout) {
  const float kFactor = 1.25f;
  const brightness::BrightnessTable table = brightness::BuildBrightnessTable(kFactor);
  for (const int16_t auto_redraw : {kOn, kOff}) {
    SCOPED_TRACE(testing::Message() << "auto-redraw " << auto_redraw);
    const auto box = PatternBox(60, 20, 24);
    box->SetAutoRedraw(auto_redraw);
    const DeviceImage original = ImageOf(*box);
    PixelArray pixel_data;
    DrawDIBSectionBrightness(*box, *box, kFactor, pixel_data);
    const DeviceImage first = ShownBy(*box);
    DrawDIBSectionBrightness(*box, *box, kFactor, pixel_data);
    const DeviceImage second = ShownBy(*box);

    ExpectChanged(original, first, table, 60, 20);
    if (auto_redraw == kOn) {
      ExpectChanged(first, second, table, 60, 20);
      EXPECT_EQ(ImageOf(*box), second);
    } else {
      EXPECT_EQ(second, first);
      // The drawing reached only what is shown, which is why the second change could start from
      // the original levels.
      EXPECT_EQ(ImageOf(*box), original);
    }
  }
}

TEST(DrawDIBSectionBrightnessTest, LeavesTheSourceAsItWasAndDrawsEverythingOnTheDestination) {
  const auto source = PatternBox(80, 30, 32, 1);
  const auto destination = PatternBox(80, 30, 32, 2);
  const DeviceImage source_before = ImageOf(*source);
  RecordingSurface source_recorder(*source);
  RecordingSurface destination_recorder(*destination);
  PixelArray pixel_data;
  DrawDIBSectionBrightness(destination_recorder, source_recorder, 0.5f, pixel_data);

  EXPECT_EQ(ImageOf(*source), source_before);
  EXPECT_EQ(ShownBy(*source), source_before);
  // These are the three calls of GetImageData: the bounds, the auto-redraw queries and the
  // drawings must all go to the destination.
  EXPECT_EQ(source_recorder.calls(), (std::vector<Call>{Call::kImage, Call::kHDC, Call::kImage}));
  EXPECT_EQ(destination_recorder.Count(Call::kHDC), 5);  // columns 0, 25, 50, 75, the end
  EXPECT_EQ(destination_recorder.Count(Call::kRefresh), 5);
  // The two boxes have different seeds, so this also shows that the destination's own picture is
  // fully replaced by the changed source.
  ExpectChanged(source_before, ShownBy(*destination), brightness::BuildBrightnessTable(0.5f), 80,
                30);
  EXPECT_EQ(ImageOf(*destination), ShownBy(*destination));
}

// Sizes that disagree: the array has the source's size, the drawing covers
// what the array and the destination's bitmap both hold from the top-left
// corner, and the sweep what the array and the destination's scale size hold.
TEST(DrawDIBSectionBrightnessTest, ClipsTheSweepAndTheDrawingToWhatEveryPartHolds) {
  struct Case {
    const char* name;
    int32_t src_width, src_height;
    int32_t dst_width, dst_height;  // 0: the source is the destination
    float scale_width, scale_height;
  };
  const Case cases[] = {
      {"scale larger than the bitmap", 7, 5, 0, 0, 20.0f, 20.0f},
      {"scale smaller than the bitmap", 7, 5, 0, 0, 3.0f, 2.0f},
      {"destination narrower and taller", 5, 4, 3, 6, 3.0f, 6.0f},
      {"destination wider and lower", 3, 6, 5, 4, 5.0f, 4.0f},
  };
  const brightness::BrightnessTable table = brightness::BuildBrightnessTable(1.5f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto source = PatternBox(c.src_width, c.src_height, 32, 3);
    // With no second box the source is also the destination, and only the scale size disagrees
    // with the bitmap.
    const auto other = c.dst_width > 0 ? PatternBox(c.dst_width, c.dst_height, 32, 4) : nullptr;
    surface::PictureBox& destination = other ? *other : *source;
    destination.SetScaleSize(c.scale_width, c.scale_height);
    // Both copies must be taken before the change, because in the first two cases they come from
    // the same box that is drawn on.
    const DeviceImage src = ImageOf(*source);
    const DeviceImage dst = ImageOf(destination);
    PixelArray pixel_data;
    DrawDIBSectionBrightness(destination, *source, 1.5f, pixel_data);

    const DeviceImage shown = ShownBy(destination);
    const int32_t swept_columns = std::min(static_cast<int32_t>(c.scale_width), src.width);
    const int32_t swept_rows = std::min(static_cast<int32_t>(c.scale_height), src.height);
    for (int32_t row = 0; row < dst.height; ++row)
      for (int32_t x = 0; x < dst.width; ++x) {
        Levels expected = dst.At(x, row);
        if (x < src.width && row < src.height) {
          const bool swept = x < swept_columns && src.height - 1 - row < swept_rows;
          expected = swept ? Mapped(table, src.At(x, row)) : src.At(x, row);
        }
        ASSERT_EQ(shown.At(x, row), expected) << "pixel " << x << ", row " << row;
      }
  }
}

// The sweep is clipped to the array's size. Five columns without rows still flush after column 0
// and again at the end, giving 2 drawings; with no columns, or a record left zero, only the
// closing one remains.
TEST(DrawDIBSectionBrightnessTest, BitmapOfNoPixelsGivesAnEmptyArrayAndStillFlushesAtTheEnd) {
  struct Case {
    const char* name;
    int32_t width;
    int32_t height;
    bool image_lost;  // GetObjectA fails and leaves its record zero
    int drawings;     // columns without rows are still swept, and flushed after
  };
  const Case cases[] = {{"no columns", 0, 5, false, 1},
                        {"no rows", 5, 0, false, 2},
                        {"record left zero", 8, 4, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto box = PatternBox(c.width, c.height, 32);
    const DeviceImage before = ImageOf(*box);
    RecordingSurface recorder(*box);
    if (c.image_lost) recorder.LoseImage();
    PixelArray pixel_data;
    // Starts with contents so that the Empty() check proves the change discarded them.
    pixel_data.Allocate(3, 2, 2);
    DrawDIBSectionBrightness(recorder, recorder, 1.5f, pixel_data);
    EXPECT_TRUE(pixel_data.Empty());
    EXPECT_EQ(SetImageDataCalls(recorder), c.drawings);
    EXPECT_EQ(recorder.Count(Call::kRefresh), c.drawings);
    EXPECT_EQ(ImageOf(*box), before);
    EXPECT_EQ(ShownBy(*box), before);
  }
}

}  // namespace
}  // namespace bitmap_test
