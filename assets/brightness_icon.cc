/*
 * Rasterises the sun by testing pixel centres against its geometry, so a pixel belongs to exactly
 * one part and edges are hard. DrawSun turns that part into a palette index and a transparency
 * flag, which lets one geometry serve both palettes. The encoder hands the drawn images to
 * EncodeIco, then reads the finished bytes back and compares them with a table of expected facts,
 * so a mismatch throws instead of yielding a file. That comparison goes by position, so the
 * drawing order and the table must change together.
 */
#include "assets/brightness_icon.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "assets/format_error.h"

namespace assets {
namespace {

// The values index kMonoIndex and kVgaIndex, so reordering or adding parts means changing both
// tables.
enum class SunPart { kClear, kRay, kRim, kDisc };

// The sixteen colours of the standard VGA palette, in their usual order.
constexpr std::array<PaletteColor, 16> kVgaPalette = {{
    {0, 0, 0},
    {128, 0, 0},
    {0, 128, 0},
    {128, 128, 0},
    {0, 0, 128},
    {128, 0, 128},
    {0, 128, 128},
    {192, 192, 192},
    {128, 128, 128},
    {255, 0, 0},
    {0, 255, 0},
    {255, 255, 0},
    {0, 0, 255},
    {255, 0, 255},
    {0, 255, 255},
    {255, 255, 255},
}};
constexpr std::array<PaletteColor, 2> kMonoPalette = {{{0, 0, 0}, {255, 255, 255}}};

// Palette index of each part, by SunPart value.
constexpr std::array<uint8_t, 4> kMonoIndex = {0, 0, 0, 1};
// Clear pixels take black, index 0: icons are drawn by ANDing the mask and then XORing the colour,
// so another colour would alter the background showing through.
constexpr std::array<uint8_t, 4> kVgaIndex = {0, 9, 1, 11};

constexpr bool IsVgaColorOf(SunPart part, PaletteColor color) {
  const PaletteColor& vga = kVgaPalette[kVgaIndex[static_cast<size_t>(part)]];
  return vga.red == color.red && vga.green == color.green && vga.blue == color.blue;
}
// Ties the palette indices to the design at compile time: a SunDesign colour that no longer equals
// its kVgaIndex entry stops the build.
static_assert(IsVgaColorOf(SunPart::kDisc, SunDesign::kDiscColor) &&
              IsVgaColorOf(SunPart::kRim, SunDesign::kRimColor) &&
              IsVgaColorOf(SunPart::kRay, SunDesign::kRayColor));

// Which part of the sun covers the pixel centre (x + 0.5, y + 0.5) of a
// size x size image, by SunDesign.
SunPart PartAt(int x, int y, int size) {
  // Pixels per grid unit: 1 at size 32, 0.5 at size 16.
  const double scale = size / SunDesign::kGrid;
  const double dx = (x + 0.5) - size / 2.0;
  const double dy = (y + 0.5) - size / 2.0;
  const double distance = std::hypot(dx, dy);
  const double disc_radius = SunDesign::kDiscRadius * scale;
  if (distance <= disc_radius) {
    // At size 16 the disc's radius is 3.5 pixels and the rim is 2 units, or 1 pixel, so centres
    // more than 2.5 pixels out are rim.
    return distance > disc_radius - SunDesign::RimWidth(size) * scale ? SunPart::kRim
                                                                      : SunPart::kDisc;
  }
  if (distance < SunDesign::kRayInnerRadius * scale ||
      distance > SunDesign::kRayOuterRadius * scale) {
    return SunPart::kClear;
  }
  // The rays: distance from the pixel centre to the nearest ray's axis.
  const double angle = std::atan2(dy, dx);
  const double step = 2.0 * std::numbers::pi / SunDesign::kRays;
  // Rounding picks the nearest of the axes, 45 degrees apart, and leaves at most 22.5 degrees
  // either way. A centre at 50 degrees is 5 degrees off the 45 degree ray; 12 pixels out, that is
  // about 1.05 pixels sideways, just inside the half width of 1.1 at size 32.
  const double off_axis = angle - step * std::round(angle / step);
  const double half_width = SunDesign::RayHalfWidth(size) * scale;
  return std::abs(distance * std::sin(off_axis)) <= half_width ? SunPart::kRay : SunPart::kClear;
}

IconImage DrawSun(int size, int bits_per_pixel, std::span<const PaletteColor> palette,
                  const std::array<uint8_t, 4>& index_of_part) {
  IconImage image;
  image.width = size;
  image.height = size;
  image.bits_per_pixel = bits_per_pixel;
  image.palette.assign(palette.begin(), palette.end());
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const SunPart part = PartAt(x, y, size);
      image.indices.push_back(index_of_part[static_cast<size_t>(part)]);
      image.transparent.push_back(part == SunPart::kClear);
    }
  }
  return image;
}

struct ExpectedImage {
  int size;
  int colors;
  int bits_per_pixel;
};
// In file order; `colors` is 2 to the power `bits_per_pixel`.
constexpr std::array<ExpectedImage, 3> kExpectedImages = {{{32, 2, 1}, {32, 16, 4}, {16, 16, 4}}};

}  // namespace

std::vector<IconImage> DrawBrightnessIcon() {
  return {DrawSun(32, 1, kMonoPalette, kMonoIndex), DrawSun(32, 4, kVgaPalette, kVgaIndex),
          DrawSun(16, 4, kVgaPalette, kVgaIndex)};
}

std::vector<uint8_t> EncodeBrightnessIcon() {
  std::vector<uint8_t> file = EncodeIco(DrawBrightnessIcon());
  CheckBrightnessIconFacts(file);
  return file;
}

void CheckBrightnessIconFacts(std::span<const uint8_t> file) {
  const std::vector<IcoEntry> entries = ReadIcoDirectory(file);
  if (entries.size() != kExpectedImages.size()) {
    throw FormatError("the icon must hold three images");
  }
  // The count check above keeps the index into kExpectedImages in range.
  for (size_t i = 0; i < entries.size(); ++i) {
    const IcoEntry& entry = entries[i];
    const ExpectedImage& expected = kExpectedImages[i];
    const bool holds = entry.width == expected.size && entry.height == expected.size &&
                       entry.color_count == expected.colors && entry.planes == 1 &&
                       entry.bit_count == expected.bits_per_pixel &&
                       entry.header_width == expected.size &&
                       entry.header_height == 2 * expected.size &&
                       entry.header_bit_count == expected.bits_per_pixel;
    if (!holds) {
      throw FormatError("icon image " + std::to_string(i + 1) + " must be " +
                        std::to_string(expected.size) + " x " + std::to_string(expected.size) +
                        " in " + std::to_string(expected.colors) + " colours");
    }
  }
}

}  // namespace assets
