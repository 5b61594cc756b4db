// A form's stored description: plain constexpr data (window settings and
// controls with their stored values, positions in twips), from which
// forms::Form builds the window. Nothing here touches Qt, so a description is
// checked at compile time with DescriptionIsValid.
#ifndef PLATFORM_FORMS_FORM_DESCRIPTION_H_
#define PLATFORM_FORMS_FORM_DESCRIPTION_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace forms {

// Stored positions and sizes are in twips, 15 to a pixel at 96 dots per inch.
inline constexpr int32_t kTwipsPerPixel = 15;

constexpr int32_t TwipsToPixels(int32_t twips) { return twips / kTwipsPerPixel; }
constexpr bool IsWholePixels(int32_t twips) { return twips % kTwipsPerPixel == 0; }

// Colours as stored: 0x00BBGGRR for a plain colour, or 0x800000NN for the
// system colour number NN (5 the window colour, 8 the window-text colour).
using OleColor = uint32_t;
inline constexpr OleColor kSystemWindow = 0x80000005;
inline constexpr OleColor kSystemWindowText = 0x80000008;

enum class ControlKind { kPictureBox, kTextBox, kCheckBox, kCommandButton, kLabel };

// Only pixels are supported: the picture box's callers work in pixels.
inline constexpr int16_t kScalePixels = 3;

enum class StartUpPosition : int16_t { kManual = 0, kCenterScreen = 2 };

struct TwipsRect {
  int32_t left;
  int32_t top;
  int32_t width;
  int32_t height;
};

struct FontDescription {
  std::string_view name;
  double size_points;
  int32_t weight;  // 400 normal, 700 bold
  int16_t charset;
  bool italic;
  bool underline;
  bool strikethrough;
};

struct ControlDescription {
  std::string_view name;
  ControlKind kind;
  // Caption of a button, check box or label; Text of a text box.
  std::string_view caption;
  TwipsRect position;
  int16_t tab_index;
  // The control's accessible name comes from this control's caption (a text
  // box takes its label's); empty: from its own caption.
  std::string_view labelled_by = {};
  // A check box's Value: 0 unchecked, 1 checked, 2 greyed.
  int16_t value = 0;
  // Unset: the control keeps the style's colours.
  std::optional<OleColor> back_color = {};
  std::optional<OleColor> fore_color = {};
  // Picture box only.
  int16_t scale_mode = kScalePixels;
  bool auto_redraw = false;
  bool auto_size = false;
  // A Qt resource path holding the picture as a JPEG (or any format Qt reads).
  std::string_view picture = {};
};

struct FormDescription {
  std::string_view name;
  std::string_view caption;
  OleColor back_color;
  // Stored with the window; nothing draws on the form itself, so neither
  // changes what it shows.
  int16_t scale_mode;
  bool auto_redraw;
  int32_t client_width;  // twips
  int32_t client_height;
  int32_t left;  // used only with StartUpPosition::kManual
  int32_t top;
  StartUpPosition start_up_position;
  FontDescription font;
  std::span<const ControlDescription> controls;
};

// Texts a desktop shows besides a control's caption, kept apart from the
// stored description: the accessible name and description that assistive
// tools read, and the tooltip. An empty text leaves what the control has.
struct ControlHelp {
  std::string_view name;  // of the control
  std::string_view accessible_name = {};
  std::string_view accessible_description = {};
  std::string_view tool_tip = {};
};

// What Form relies on: whole pixels everywhere, unique names, unique tab
// indexes, a label that exists, pixels as the picture boxes' scale mode.
constexpr bool DescriptionIsValid(const FormDescription& form) {
  if (!IsWholePixels(form.client_width) || !IsWholePixels(form.client_height) ||
      !IsWholePixels(form.left) || !IsWholePixels(form.top)) {
    return false;
  }
  for (size_t i = 0; i < form.controls.size(); ++i) {
    const ControlDescription& control = form.controls[i];
    const TwipsRect& p = control.position;
    if (!IsWholePixels(p.left) || !IsWholePixels(p.top) || !IsWholePixels(p.width) ||
        !IsWholePixels(p.height)) {
      return false;
    }
    if (control.kind == ControlKind::kPictureBox && control.scale_mode != kScalePixels) {
      return false;
    }
    if (control.kind == ControlKind::kCheckBox && (control.value < 0 || control.value > 2)) {
      return false;
    }
    bool label_found = control.labelled_by.empty();
    for (size_t j = 0; j < form.controls.size(); ++j) {
      const ControlDescription& other = form.controls[j];
      if (j != i && (other.name == control.name || other.tab_index == control.tab_index)) {
        return false;
      }
      label_found = label_found || other.name == control.labelled_by;
    }
    if (!label_found) return false;
  }
  return true;
}

}  // namespace forms

#endif  // PLATFORM_FORMS_FORM_DESCRIPTION_H_
