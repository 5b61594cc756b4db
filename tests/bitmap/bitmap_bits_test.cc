// The device-bits change on headless picture boxes: the write-backs and what
// follows each, byte by byte results at 24 and 32 bits, the refusal below 24,
// and the write-back's own check of its span.
#include "bitmap/bitmap_bits.h"
#include "base/errors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "brightness/errors.h"
#include "brightness/level_table.h"
#include "platform/surface/picture_box.h"
#include "tests/bitmap/recording_surface.h"
#include "tests/bitmap/test_pictures.h"

namespace bitmap_test {
namespace {

using bitmap::DrawBitmapBitsBrightness;
using bitmap::FlushBitmapBytes;

// Auto-redraw is passed as a 16-bit integer, so the tests use these two values and not bool.
constexpr int16_t kOn = bitmap::kTrue;
constexpr int16_t kOff = bitmap::kFalse;

// Each write-back reads Image twice, after the change's two reads.
int WriteBacks(const RecordingSurface& box) { return (box.Count(Call::kImage) - 2) / 2; }

// Factor 1 must leave every byte as it is, so this test can put the number of write-backs first
// and still compare the image and the shown picture with the start.
TEST(DrawBitmapBitsBrightnessTest, EveryWriteBackIsShownAndRefreshedAlsoWithAutoRedrawOff) {
  struct Case {
    int32_t depth;
    int16_t auto_redraw;
    int write_backs;
  };
  // With auto-redraw on, a 400-pixel sweep writes back at columns 0, 25, ..., 375, which is 16
  // times, and once more at the end: 17. With it off only the final one remains.
  const Case cases[] = {{24, kOn, 17}, {24, kOff, 1}, {32, kOn, 17}, {32, kOff, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.depth << " bits, auto-redraw " << c.auto_redraw);
    const auto box = PatternBox(400, 300, c.depth);
    box->SetAutoRedraw(c.auto_redraw);
    // Snapshots go to the box itself and not through the recorder, so they add nothing to the
    // counted calls.
    const DeviceImage before = ImageOf(*box);
    RecordingSurface recorder(*box);
    DrawBitmapBitsBrightness(recorder, 1.0f);

    EXPECT_EQ(WriteBacks(recorder), c.write_backs);
    EXPECT_EQ(recorder.Count(Call::kSetPicture), c.write_backs);
    EXPECT_EQ(recorder.Count(Call::kRefresh), c.write_backs);
    EXPECT_EQ(ImageOf(*box), before);  // factor 1 writes back what it read
    EXPECT_EQ(ShownBy(*box), before);
  }
}

// The calls of one change on a box 26 pixels wide.
std::vector<Call> ExpectedBitmapBitsCalls(bool auto_redraw) {
  std::vector<Call> calls = {Call::kImage, Call::kImage,  // GetObjectA, GetBitmapBits
                             Call::kScaleWidth, Call::kScaleHeight};
  // One write-back reads Image once for the byte transfer and again for the picture assignment;
  // Refresh has to come last to show the new picture.
  const auto flush = [&] {
    calls.insert(calls.end(), {Call::kImage, Call::kImage, Call::kSetPicture, Call::kRefresh});
  };
  for (int x = 0; x < 26; ++x) {
    // The mode is asked for at every column, even when it is off and no write-back follows.
    calls.push_back(Call::kAutoRedraw);
    if (auto_redraw && x % 25 == 0) flush();
  }
  // The final write-back is unconditional. With auto-redraw on, column 25 is also the last column,
  // so two write-backs stand back to back here and the total is three.
  flush();
  return calls;
}

TEST(DrawBitmapBitsBrightnessTest, ReadsTheHandleAfreshForEveryTransferAndAssignment) {
  for (const bool auto_redraw : {true, false}) {
    SCOPED_TRACE(testing::Message() << "auto-redraw " << auto_redraw);
    // A width of 26 is the smallest that reaches a second write-back inside the sweep, and it must
    // match the 26 columns in the expected list.
    const auto box = PatternBox(26, 3, 32);
    box->SetAutoRedraw(auto_redraw ? kOn : kOff);
    RecordingSurface recorder(*box);
    DrawBitmapBitsBrightness(recorder, 1.5f);
    EXPECT_EQ(recorder.calls(), ExpectedBitmapBitsCalls(auto_redraw));
  }
}

// Marks every byte the change must leave alone, the fourth byte of a 32-bit
// pixel and the padding byte of a 24-bit scan line, with its own value.
void MarkUnusedBytes(surface::PictureBox& box) {
  DeviceImage image = ImageOf(box);
  const size_t pixel = static_cast<size_t>(image.bits_per_pixel / 8);
  const size_t used = pixel * static_cast<size_t>(image.width);
  for (size_t i = 0; i < image.bits.size(); ++i) {
    const size_t in_line = i % static_cast<size_t>(image.width_bytes);
    if (in_line >= used || in_line % pixel == 3) image.bits[i] = static_cast<uint8_t>(i * 7 + 1);
  }
  const int32_t count = static_cast<int32_t>(image.bits.size());
  // A failed assertion ends only this helper; the calling test goes on.
  ASSERT_EQ(gdi::SetBitmapBits(box.Image().Handle, count, image.bits), count);
}

// Bytes 0..2 of every pixel through the table; every other byte as it was.
DeviceImage ChangedBytes(DeviceImage image, const brightness::BrightnessTable& table) {
  // The image comes in by value, so the caller's snapshot stays unchanged and calls can be nested
  // for repeated changes.
  const size_t pixel = static_cast<size_t>(image.bits_per_pixel / 8);
  const size_t used = pixel * static_cast<size_t>(image.width);
  for (size_t i = 0; i < image.bits.size(); ++i) {
    const size_t in_line = i % static_cast<size_t>(image.width_bytes);
    if (in_line < used && in_line % pixel < 3) {
      image.bits[i] = static_cast<uint8_t>(table[image.bits[i]]);
    }
  }
  return image;
}

TEST(DrawBitmapBitsBrightnessTest, ChangesEveryWidthLikeTheByteReferenceLeavingUnusedBytes) {
  // Odd widths give an odd number of used bytes per line at 24 bits. Only 401 takes the sweep past
  // column 25, where write-backs fall between changed and unchanged columns.
  const int32_t widths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 401};
  for (const int32_t depth : {24, 32})
    for (const int32_t width : widths)
      for (const float factor : {0.6f, 1.5f}) {
        SCOPED_TRACE(testing::Message()
                     << width << " wide at " << depth << " bits, factor " << factor);
        const auto box = PatternBox(width, 3, depth, static_cast<uint32_t>(width));
        // The marks must be in place before the snapshot, since the expected image carries them
        // over unchanged.
        MarkUnusedBytes(*box);
        const DeviceImage before = ImageOf(*box);
        DrawBitmapBitsBrightness(*box, factor);
        const DeviceImage expected = ChangedBytes(before, brightness::BuildBrightnessTable(factor));
        EXPECT_EQ(ImageOf(*box), expected);
        EXPECT_EQ(ShownBy(*box), expected);
      }
}

TEST(DrawBitmapBitsBrightnessTest, CompoundsWhateverTheAutoRedrawMode) {
  const brightness::BrightnessTable table = brightness::BuildBrightnessTable(1.25f);
  for (const int16_t auto_redraw : {kOn, kOff}) {
    SCOPED_TRACE(testing::Message() << "auto-redraw " << auto_redraw);
    const auto box = PatternBox(60, 20, 32);
    box->SetAutoRedraw(auto_redraw);
    const DeviceImage original = ImageOf(*box);
    DrawBitmapBitsBrightness(*box, 1.25f);
    DrawBitmapBitsBrightness(*box, 1.25f);
    // The table is applied twice because a single table built for 1.5625 need not give the same
    // bytes after rounding.
    EXPECT_EQ(ShownBy(*box), ChangedBytes(ChangedBytes(original, table), table));
  }
}

TEST(DrawBitmapBitsBrightnessTest, ClipsTheSweepToTheBitmap) {
  struct Case {
    float scale_width;
    float scale_height;
  };
  // The first case is too large in both directions, the second only in height. Without clipping,
  // column 7 would start at byte 21, past the 7 pixels of its line, and row 5 would lie past the
  // last line.
  for (const Case c : {Case{20.0f, 20.0f}, Case{7.0f, 1000.0f}}) {
    SCOPED_TRACE(testing::Message() << c.scale_width << " x " << c.scale_height);
    const auto box = PatternBox(7, 5, 24);
    box->SetScaleSize(c.scale_width, c.scale_height);
    const DeviceImage before = ImageOf(*box);
    DrawBitmapBitsBrightness(*box, 1.5f);
    EXPECT_EQ(ShownBy(*box), ChangedBytes(before, brightness::BuildBrightnessTable(1.5f)));
  }
}

// Depths 16 (5-6-5) and 15 (5-5-5) both keep a pixel in 16 bits.
TEST(DrawBitmapBitsBrightnessTest, RefusesSixteenBitsBeforeTouchingAnyPixel) {
  // Both depths must produce the same message, naming 16, because the refusal goes by the bits a
  // pixel is stored in.
  for (const int32_t depth : {16, 15}) {
    SCOPED_TRACE(depth);
    const auto box = PatternBox(40, 30, depth);
    const DeviceImage before = ImageOf(*box);
    RecordingSurface recorder(*box);
    try {
      DrawBitmapBitsBrightness(recorder, 1.5f);
      FAIL() << "16 bits per pixel were not refused";
    } catch (const brightness::UnsupportedPixelsError& error) {
      EXPECT_EQ(std::string(error.what()),
                "This change works only at 24 or 32 bits per pixel; the display has 16.");
    }
    // A single Image read shows that the depth is judged from the bitmap's record, before any
    // pixel bytes are fetched.
    EXPECT_EQ(recorder.calls(), std::vector<Call>{Call::kImage});  // only GetObjectA's
    EXPECT_EQ(ImageOf(*box), before);
    EXPECT_EQ(ShownBy(*box), before);
  }
}

TEST(DrawBitmapBitsBrightnessTest, BitmapOfNoPixelsIsNotRefusedAndStillWritesBackAtTheEnd) {
  struct Case {
    const char* name;
    int32_t width;
    int32_t height;
    int32_t depth;
    bool image_lost;
    int write_backs;  // columns without rows are still swept, and flushed after
  };
  // Without columns only the final write-back happens. Five columns without rows add the one at
  // column 0, and their 16 bits are accepted because there is no pixel to change. A zero record
  // counts as no columns, although the box is 8 wide.
  const Case cases[] = {{"no columns", 0, 5, 32, false, 1},
                        {"no rows at 16 bits", 5, 0, 16, false, 2},
                        {"record left zero", 8, 4, 32, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto box = PatternBox(c.width, c.height, c.depth);
    const DeviceImage before = ImageOf(*box);
    RecordingSurface recorder(*box);
    if (c.image_lost) recorder.LoseImage();
    DrawBitmapBitsBrightness(recorder, 1.5f);
    EXPECT_EQ(WriteBacks(recorder), c.write_backs);
    EXPECT_EQ(recorder.Count(Call::kSetPicture), c.write_backs);
    EXPECT_EQ(recorder.Count(Call::kRefresh), c.write_backs);
    EXPECT_EQ(ImageOf(*box), before);
  }
}

TEST(FlushBitmapBytesTest, WritesWholeSpansAndRejectsOneByteShort) {
  const auto box = PatternBox(4, 2, 32);  // 16-byte scan lines, 32 bytes in all
  const DeviceImage before = ImageOf(*box);
  std::vector<uint8_t> bytes(32, 0x42);
  RecordingSurface recorder(*box);

  // The count may not exceed the span: 32 bytes asked of 31 must throw.
  EXPECT_THROW(FlushBitmapBytes(recorder, 32, std::span<const uint8_t>(bytes).first(31)),
               base::Error);
  // A negative count is refused however long the span is.
  EXPECT_THROW(FlushBitmapBytes(recorder, -1, bytes), base::Error);
  // Both refusals come before the first call on the box, so a bad span cannot leave a half-done
  // write-back.
  EXPECT_TRUE(recorder.calls().empty());
  EXPECT_EQ(ImageOf(*box), before);

  FlushBitmapBytes(recorder, 32, bytes);
  EXPECT_EQ(recorder.calls(),
            (std::vector<Call>{Call::kImage, Call::kImage, Call::kSetPicture, Call::kRefresh}));
  EXPECT_EQ(ImageOf(*box).bits, bytes);
  EXPECT_EQ(ShownBy(*box).bits, bytes);
}

}  // namespace
}  // namespace bitmap_test
