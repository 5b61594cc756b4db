// The small form that the forms layer's tests are built on: the window's own
// font, pixels as its scale mode, placed where it is stored, and the given
// controls. A test changes only the fields it is about.
#ifndef TESTS_WINDOW_TEST_FORM_H_
#define TESTS_WINDOW_TEST_FORM_H_

#include <span>

#include "platform/forms/form_description.h"

namespace forms {

constexpr FormDescription TestForm(std::span<const ControlDescription> controls) {
  return {
      .name = "frmTest",
      .caption = "Test form",
      .back_color = 0x00C0C0C0,
      .scale_mode = 3,
      .auto_redraw = false,
      .client_width = 3000,
      .client_height = 3000,
      .left = 0,
      .top = 0,
      .start_up_position = StartUpPosition::kManual,
      .font = {.name = "Arial",
               .size_points = 8.25,
               .weight = 400,
               .charset = 0,
               .italic = false,
               .underline = false,
               .strikethrough = false},
      .controls = controls,
  };
}

}  // namespace forms

#endif  // TESTS_WINDOW_TEST_FORM_H_
