// The program's icon: a sun, the usual symbol for brightness, as three
// palette images with a transparent background: 32 x 32 in 2 colours,
// 32 x 32 in 16 colours and 16 x 16 in 16 colours, in one .ico file.
#ifndef ASSETS_BRIGHTNESS_ICON_H_
#define ASSETS_BRIGHTNESS_ICON_H_

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "assets/ico_file.h"

namespace assets {

// The sun's design, on a grid of 32 units centred at (16, 16): a yellow disc
// with a dark red rim, and eight red rays along the axes and the diagonals
// whose ends lie on two circles about the centre. It is made for 32 pixels
// and scaled, except for the rim and the rays' width, which stay at least a
// pixel wide in smaller images.
struct SunDesign {
  static constexpr double kGrid = 32.0;
  static constexpr double kDiscRadius = 7.0;  // to the outside of the rim
  static constexpr double kRayInnerRadius = 9.5;
  static constexpr double kRayOuterRadius = 15.5;
  static constexpr int kRays = 8;
  // The sixteen-colour image's colours: bright yellow, dark red, bright red.
  static constexpr PaletteColor kDiscColor{255, 255, 0};
  static constexpr PaletteColor kRimColor{128, 0, 0};
  static constexpr PaletteColor kRayColor{255, 0, 0};

  // Widths in grid units for an image `pixels` wide.
  static constexpr double RimWidth(double pixels) { return std::max(1.0, kGrid / pixels); }
  static constexpr double RayHalfWidth(double pixels) {
    return std::max(1.1, 0.75 * kGrid / pixels);
  }
};

[[nodiscard]] std::vector<IconImage> DrawBrightnessIcon();

// The icon file of DrawBrightnessIcon's images, checked with
// CheckBrightnessIconFacts.
[[nodiscard]] std::vector<uint8_t> EncodeBrightnessIcon();

// Throws FormatError unless the file holds exactly the three images above,
// in that order, each header's height twice the image's.
void CheckBrightnessIconFacts(std::span<const uint8_t> file);

}  // namespace assets

#endif  // ASSETS_BRIGHTNESS_ICON_H_
