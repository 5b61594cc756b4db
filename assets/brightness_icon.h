// The program's icon: a sun, the usual symbol for brightness, as three
// palette images with a transparent background: 32 x 32 in 2 colours,
// 32 x 32 in 16 colours and 16 x 16 in 16 colours, in one .ico file.
#ifndef ASSETS_BRIGHTNESS_ICON_H_
#define ASSETS_BRIGHTNESS_ICON_H_

#include <cstdint>
#include <span>
#include <vector>

#include "assets/ico_file.h"

namespace assets {

std::vector<IconImage> DrawBrightnessIcon();

// The icon file of DrawBrightnessIcon's images, checked with
// CheckBrightnessIconFacts.
std::vector<uint8_t> EncodeBrightnessIcon();

// Throws FormatError unless the file holds exactly the three images above,
// in that order, each header's height twice the image's.
void CheckBrightnessIconFacts(std::span<const uint8_t> file);

}  // namespace assets

#endif  // ASSETS_BRIGHTNESS_ICON_H_
