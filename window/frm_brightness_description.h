// The stored description of the main window frmBrightness: its settings and
// six controls with their stored values, and where its resources live; apart
// from it, the help texts a desktop shows for the controls.
#ifndef WINDOW_FRM_BRIGHTNESS_DESCRIPTION_H_
#define WINDOW_FRM_BRIGHTNESS_DESCRIPTION_H_

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "platform/forms/form_description.h"

namespace window {

[[nodiscard]] const forms::FormDescription& FrmBrightnessDescription();

// The picture's accessible name and description, which say what it is.
[[nodiscard]] std::span<const forms::ControlHelp> FrmBrightnessHelp();

// The two ways of changing the brightness, each with its button.
struct MethodHelp {
  std::string_view button;  // the control's name
  std::string_view name;    // as the button's caption names it
  // What the button's tooltip says before any figures.
  std::string_view how_it_works;
};
// The DIB change's, then the device-bits change's.
[[nodiscard]] std::span<const MethodHelp, 2> FrmBrightnessMethods();
inline constexpr size_t kDibMethod = 0;
inline constexpr size_t kBitmapBitsMethod = 1;

// What the picture shows, in words (its image description): before any
// change "The starting picture: a test card of ...", after a change by
// `factor` through `method` (as the button's caption names it) "A test card
// of ..., after a brightness change of 150 % using DIB Sections."
[[nodiscard]] std::string StartingPictureDescription();
[[nodiscard]] std::string ChangedPictureDescription(float factor, std::string_view method);

// A change as a screen reader names it: "Brightness 150 % by DIB Sections".
[[nodiscard]] std::string ChangeName(float factor, std::string_view method);

// Qt resource folder of the program's icon, one PNG per installed size.
inline constexpr char kIconFolder[] = ":/brightness/icons";

}  // namespace window

#endif  // WINDOW_FRM_BRIGHTNESS_DESCRIPTION_H_
