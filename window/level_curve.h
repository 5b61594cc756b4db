// The level table that the text box's percentage gives, as the Details
// window draws it: the 256 output levels over the input levels, where the
// curve reaches the top and stays there (the clipped range), or why there is
// no table (the refusal's message); and the same in words.
#ifndef WINDOW_LEVEL_CURVE_H_
#define WINDOW_LEVEL_CURVE_H_

#include <QString>
#include <optional>
#include <string_view>

#include "brightness/level_table.h"

namespace window {

struct LevelCurve {
  // The factor read from the text; 0 when it was refused.
  float factor = 0;
  // The table, or nothing when the text is refused.
  std::optional<brightness::BrightnessTable> table;
  // The refusal, as the message box would word it; empty with a table.
  QString refusal;
  // The clipped range, from `clipped_from` to 255: the flat end of a curve
  // that the table cuts off at 255 (a factor above 1), or every level but 0
  // for a negative factor; none when clipped_from is 256.
  int clipped_from = 256;
};

// The curve for a text as typed, read as the buttons read it.
[[nodiscard]] LevelCurve LevelCurveForText(std::string_view text);

// What the curve shows, in sentences: the factor, the range of the output,
// and where the clipping starts and how much of the range it takes.
[[nodiscard]] QString DescribeLevelCurve(const LevelCurve& curve);

}  // namespace window

#endif  // WINDOW_LEVEL_CURVE_H_
