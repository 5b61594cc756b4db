// Pictures for the transfer tests: a patterned 24-bit picture loaded into a
// headless box at a chosen depth, copies of a box's bitmaps, and a plain
// per-pixel reference of what a change must show.
#ifndef TESTS_BITMAP_TEST_PICTURES_H_
#define TESTS_BITMAP_TEST_PICTURES_H_

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "brightness/level_table.h"
#include "platform/gdi/gdi.h"
#include "platform/surface/picture_box.h"

namespace bitmap_test {

// Blue, green, red levels of one pixel.
using Levels = std::array<uint8_t, 3>;

// Level of channel c (0 blue, 1 green, 2 red) of pixel x of row y, counted
// from the bottom, in the patterned picture `seed`; every level 0..255 occurs
// in each channel of a picture of 256 pixels or more.
uint8_t PatternLevel(int32_t x, int32_t y, int32_t c, uint32_t seed);

// A headless box of the patterned picture, auto-sized to width x height, at a
// device depth of 16, 24 or 32 bits per pixel, with auto-redraw on.
std::unique_ptr<surface::PictureBox> PatternBox(int32_t width, int32_t height,
                                                int32_t bits_per_pixel, uint32_t seed = 0);

// A copy of a device bitmap, scan lines top-down.
struct DeviceImage {
  int32_t width = 0;
  int32_t height = 0;
  int32_t width_bytes = 0;
  int32_t bits_per_pixel = 0;
  std::vector<uint8_t> bits;

  // Pixel x of scan line `row` (0 the top) as 8-bit levels; 5-6-5 pixels are
  // widened by repeating their top bits.
  Levels At(int32_t x, int32_t row) const;
  size_t Offset(int32_t x, int32_t row) const;
};
bool operator==(const DeviceImage& a, const DeviceImage& b);

DeviceImage Copy(const gdi::DeviceBitmapView& view);
// The box's persistent image and what it shows.
DeviceImage ImageOf(surface::PictureBox& box);
DeviceImage ShownBy(const surface::PictureBox& box);

// Levels as a bitmap of that depth keeps them: 5-6-5 narrows and widens.
Levels AtDepth(const Levels& levels, int32_t bits_per_pixel);
// The table applied to each channel.
Levels Mapped(const brightness::BrightnessTable& table, const Levels& levels);

}  // namespace bitmap_test

#endif  // TESTS_BITMAP_TEST_PICTURES_H_
