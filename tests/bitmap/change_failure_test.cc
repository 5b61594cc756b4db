// Both changes when something fails part-way: what was flushed stays, the
// rest is as before, and the error reaches the caller.
#include <gtest/gtest.h>

#include <cstdint>

#include "base/errors.h"
#include "bitmap/bitmap_bits.h"
#include "bitmap/dib_transfer.h"
#include "brightness/errors.h"
#include "brightness/level_table.h"
#include "brightness/pixel_array.h"
#include "platform/surface/picture_box.h"
#include "tests/bitmap/recording_surface.h"
#include "tests/bitmap/test_pictures.h"

namespace bitmap_test {
namespace {

enum class Change { kDib, kBitmapBits };

const char* Name(Change change) { return change == Change::kDib ? "DIB" : "BitmapBits"; }

void RunChange(Change change, bitmap::PictureSurface& box, float factor,
               brightness::PixelArray& pixel_data) {
  if (change == Change::kDib) {
    bitmap::DrawDIBSectionBrightness(box, box, factor, pixel_data);
  } else {
    bitmap::DrawBitmapBitsBrightness(box, factor);
  }
}

// `image` with columns 0..last_column changed through the table (all rows;
// at 32 bits the channels are bytes 0..2, which is all either change maps).
DeviceImage ColumnsChanged(DeviceImage image, const brightness::BrightnessTable& table,
                           int32_t last_column) {
  for (int32_t row = 0; row < image.height; ++row)
    for (int32_t x = 0; x <= last_column; ++x)
      for (size_t c = 0; c < 3; ++c) {
        uint8_t& level = image.bits[image.Offset(x, row) + c];
        level = static_cast<uint8_t>(table[level]);
      }
  return image;
}

TEST(ChangeFailureTest, BoundsThatOverflowEndTheChangeBeforeAnyDrawing) {
  struct Case {
    float scale_width;
    float scale_height;
  };
  for (const Change change : {Change::kDib, Change::kBitmapBits})
    for (const Case c : {Case{3e9f, 300.0f}, Case{400.0f, 3e9f}, Case{-3e9f, 300.0f}}) {
      SCOPED_TRACE(testing::Message()
                   << Name(change) << ", " << c.scale_width << " x " << c.scale_height);
      const auto box = PatternBox(400, 300, 32);
      box->SetScaleSize(c.scale_width, c.scale_height);
      const DeviceImage before = ImageOf(*box);
      RecordingSurface recorder(*box);
      brightness::PixelArray pixel_data;
      EXPECT_THROW(RunChange(change, recorder, 1.5f, pixel_data), brightness::OverflowError);
      EXPECT_EQ(recorder.Count(Call::kAutoRedraw), 0);
      EXPECT_EQ(recorder.Count(Call::kSetPicture), 0);
      EXPECT_EQ(ImageOf(*box), before);
      EXPECT_EQ(ShownBy(*box), before);
    }
}

TEST(ChangeFailureTest, AFailingFlushKeepsWhatWasShownAndPassesTheErrorOn) {
  struct Case {
    Change change;
    Call failing;
    // The third flush follows column 50; with a failing SetPicture only the
    // second one, after column 25, reached the picture.
    int32_t last_column_shown;
  };
  const Case cases[] = {{Change::kDib, Call::kSetPicture, 25},
                        {Change::kDib, Call::kRefresh, 50},
                        {Change::kBitmapBits, Call::kSetPicture, 25},
                        {Change::kBitmapBits, Call::kRefresh, 50}};
  const brightness::BrightnessTable table = brightness::BuildBrightnessTable(1.5f);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << Name(c.change) << ", failing "
                                    << (c.failing == Call::kRefresh ? "Refresh" : "SetPicture"));
    const auto box = PatternBox(400, 300, 32);
    const DeviceImage before = ImageOf(*box);
    RecordingSurface recorder(*box);
    recorder.FailAt(c.failing, 3);
    brightness::PixelArray pixel_data;
    EXPECT_THROW(RunChange(c.change, recorder, 1.5f, pixel_data), base::Error);

    // The persistent image got the third drawing; the picture what was assigned.
    EXPECT_EQ(ImageOf(*box), ColumnsChanged(before, table, 50));
    EXPECT_EQ(ShownBy(*box), ColumnsChanged(before, table, c.last_column_shown));
    EXPECT_EQ(recorder.Count(c.failing), 3);
    if (c.change == Change::kDib) {
      for (int32_t y = 0; y < 300; ++y)
        for (int32_t x = 0; x < 400; ++x)
          for (int32_t k = 0; k < 3; ++k) {
            const uint8_t original = PatternLevel(x, y, k, 0);
            ASSERT_EQ(pixel_data.At(k, x, y), x <= 50 ? table[original] : original)
                << x << ", " << y;
          }
    }
  }
}

}  // namespace
}  // namespace bitmap_test
