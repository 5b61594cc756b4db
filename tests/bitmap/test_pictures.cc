/*
 * Builds repeatable pictures and reads them back for comparison. PatternBox fills a 24-bit picture
 * from PatternLevel and loads it into a box; ImageOf and ShownBy copy that box's bitmaps into
 * DeviceImage values, which later drawing cannot alter. Mapped and AtDepth then work out the
 * expected levels one pixel at a time.
 */
#include "tests/bitmap/test_pictures.h"

#include <cstddef>

#include "base/errors.h"

namespace bitmap_test {
namespace {

uint8_t Widen(unsigned value, int bits) {
  // Repeats the top bits in the low ones so that full range stays full: five bits 31 become 248 |
  // 7 = 255, and 16 becomes 128 | 4 = 132.
  return static_cast<uint8_t>((value << (8 - bits)) | (value >> (2 * bits - 8)));
}

}  // namespace

uint8_t PatternLevel(int32_t x, int32_t y, int32_t c, uint32_t seed) {
  // Unsigned arithmetic wraps by definition, so a seed gives the same picture on every platform.
  uint32_t v = static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u ^
               (static_cast<uint32_t>(c) + 1u) * 0x9E3779B9u ^ seed * 0x85EBCA6Bu;
  v ^= v >> 15;
  v *= 0x2C1B3C6Du;
  v ^= v >> 12;
  return static_cast<uint8_t>(v >> 24);
}

std::unique_ptr<surface::PictureBox> PatternBox(int32_t width, int32_t height,
                                                int32_t bits_per_pixel, uint32_t seed) {
  // Rounds a row up to a multiple of four bytes: 5 pixels take 15 bytes and get a stride of 16.
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
  std::vector<uint8_t> dib(stride * static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      for (int32_t c = 0; c < 3; ++c)
        dib[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3 + static_cast<size_t>(c)] =
            PatternLevel(x, y, c, seed);
  auto box = std::make_unique<surface::PictureBox>(1, 1, bits_per_pixel);
  box->LoadPicture(width, height, dib);
  return box;
}

size_t DeviceImage::Offset(int32_t x, int32_t row) const {
  return static_cast<size_t>(row) * static_cast<size_t>(width_bytes) +
         static_cast<size_t>(x) * static_cast<size_t>(bits_per_pixel / 8);
}

Levels DeviceImage::At(int32_t x, int32_t row) const {
  const size_t o = Offset(x, row);
  if (bits_per_pixel == 16) {
    // The low byte comes first; blue is in the lowest five bits, green in the middle six, red on
    // top.
    const unsigned v = bits[o] | (static_cast<unsigned>(bits[o + 1]) << 8);
    return {Widen(v & 0x1Fu, 5), Widen((v >> 5) & 0x3Fu, 6), Widen(v >> 11, 5)};
  }
  return {bits[o], bits[o + 1], bits[o + 2]};
}

bool operator==(const DeviceImage& a, const DeviceImage& b) {
  // Compares raw bytes, so padding and the fourth byte of 32-bit pixels count too, which At leaves
  // out.
  return a.width == b.width && a.height == b.height && a.width_bytes == b.width_bytes &&
         a.bits_per_pixel == b.bits_per_pixel && a.bits == b.bits;
}

DeviceImage Copy(const gdi::DeviceBitmapView& view) {
  return {view.width, view.height, view.width_bytes, view.bits_per_pixel,
          std::vector<uint8_t>(view.bits.begin(), view.bits.end())};
}

DeviceImage ImageOf(surface::PictureBox& box) {
  const auto view = gdi::AccessBitmap(box.Image().Handle);
  if (!view) throw base::Error("The box's image names no bitmap.");
  return Copy(*view);
}

DeviceImage ShownBy(const surface::PictureBox& box) { return Copy(box.Shown()); }

Levels AtDepth(const Levels& levels, int32_t bits_per_pixel) {
  if (bits_per_pixel != 16) return levels;
  // A level of 100 comes back as 99 in blue or red and as 101 in green.
  return {Widen(levels[0] >> 3, 5), Widen(levels[1] >> 2, 6), Widen(levels[2] >> 3, 5)};
}

Levels Mapped(const brightness::BrightnessTable& table, const Levels& levels) {
  Levels out{};
  for (size_t c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(table[levels[c]]);
  return out;
}

}  // namespace bitmap_test
