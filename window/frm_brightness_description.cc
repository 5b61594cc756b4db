#include "window/frm_brightness_description.h"

#include <array>
#include <cstdio>

namespace window {
namespace {

using forms::ControlDescription;
using forms::ControlKind;

constexpr forms::OleColor kLightGrey = 0x00C0C0C0;

// In the order the description stores them; positions in twips.
constexpr std::array<ControlDescription, 6> kControls = {{
    {.name = "CmdBrightnessBB",
     .kind = ControlKind::kCommandButton,
     .caption = "Change Brightness using BitmapBits (USE THIS ONLY IN 24/32-BIT COLOR MODES!!!)",
     .position = {120, 5640, 2895, 735},
     .tab_index = 5},
    {.name = "ChkAutoRedraw",
     .kind = ControlKind::kCheckBox,
     .caption = "AutoRedraw",
     .position = {3120, 5280, 2295, 210},
     .tab_index = 4,
     .value = 1,
     .back_color = kLightGrey,
     .fore_color = forms::kSystemWindowText},
    {.name = "TxtBrightness",
     .kind = ControlKind::kTextBox,
     .caption = "150",
     .position = {4920, 4920, 495, 285},
     .tab_index = 2,
     .labelled_by = "Label1"},
    {.name = "CmdBrightness",
     .kind = ControlKind::kCommandButton,
     .caption = "Change Brightness using DIB Sections",
     .position = {120, 4920, 2895, 615},
     .tab_index = 1},
    {.name = "Picture1",
     .kind = ControlKind::kPictureBox,
     .caption = "",
     .position = {120, 120, 6030, 4530},
     .tab_index = 0,
     .back_color = forms::kSystemWindow,
     .fore_color = forms::kSystemWindowText,
     .scale_mode = forms::kScalePixels,
     .auto_redraw = true,
     .auto_size = true,
     .picture = ":/brightness/sample.jpg"},
    {.name = "Label1",
     .kind = ControlKind::kLabel,
     .caption = "Brightness Change (%):",
     .position = {3120, 4920, 1815, 255},
     .tab_index = 3,
     .back_color = kLightGrey},
}};

constexpr forms::FormDescription kFrmBrightness = {
    .name = "frmBrightness",
    .caption = "Zarvok's Brightness Example - DIB sections",
    .back_color = kLightGrey,
    .scale_mode = forms::kScalePixels,
    .auto_redraw = true,
    .client_width = 6285,
    .client_height = 6495,
    .left = 60,
    .top = 345,
    .start_up_position = forms::StartUpPosition::kCenterScreen,
    .font = {.name = "Arial",
             .size_points = 8.25,
             .weight = 400,
             .charset = 0,
             .italic = false,
             .underline = false,
             .strikethrough = false},
    .controls = kControls,
};

static_assert(forms::DescriptionIsValid(kFrmBrightness));

constexpr char kPictureContent[] =
    "a test card of grey ramps, colour patches, skin tones and fine detail";

constexpr std::array<forms::ControlHelp, 1> kHelp = {{
    {.name = "Picture1",
     .accessible_name = "Picture",
     .accessible_description = "A test card of grey ramps, colour patches, skin tones and fine "
                               "detail, which the buttons change."},
}};

constexpr std::array<MethodHelp, 2> kMethods = {{
    {.button = "CmdBrightness",
     .name = "DIB Sections",
     .how_it_works = "Copies the picture into a 24-bit device-independent bitmap, changes every "
                     "level there through a 256-entry table and draws the copy back, column by "
                     "column."},
    {.button = "CmdBrightnessBB",
     .name = "BitmapBits",
     .how_it_works = "Reads the picture's own device bits, changes every level in place through "
                     "a 256-entry table and writes the bits back into the picture; it needs a "
                     "display of 24 or 32 bits per pixel."},
}};

}  // namespace

const forms::FormDescription& FrmBrightnessDescription() { return kFrmBrightness; }

std::span<const forms::ControlHelp> FrmBrightnessHelp() { return kHelp; }

std::span<const MethodHelp, 2> FrmBrightnessMethods() { return kMethods; }

namespace {

// "150 %": six significant digits, what single precision holds of a typed
// percentage.
std::string Percent(float factor) {
  std::array<char, 32> percent{};
  std::snprintf(percent.data(), percent.size(), "%.6g", static_cast<double>(factor) * 100.0);
  return std::string(percent.data()) + " %";
}

}  // namespace

std::string StartingPictureDescription() {
  return std::string("The starting picture: ") + kPictureContent + ".";
}

std::string ChangedPictureDescription(float factor, std::string_view method) {
  std::string text = kPictureContent;
  text[0] = 'A';
  return text + ", after a brightness change of " + Percent(factor) + " using " +
         std::string(method) + ".";
}

std::string ChangeName(float factor, std::string_view method) {
  return "Brightness " + Percent(factor) + " by " + std::string(method);
}

}  // namespace window
