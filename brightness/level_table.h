// Brightness arithmetic: the factor read from a percentage text, and the
// 256-entry level table built from it. Exact to the bit: the text is read as
// a correctly rounded double, rounded once to single precision and divided by
// 100 in single precision; each entry is the floor of the exact product.
#ifndef BRIGHTNESS_LEVEL_TABLE_H_
#define BRIGHTNESS_LEVEL_TABLE_H_

#include <array>
#include <cstdint>
#include <string_view>

namespace brightness {

// Entry i is the new level of channel level i. Signed 32-bit entries, each in
// 0..255 once built; users of the table take only the low 8 bits.
using BrightnessTable = std::array<int32_t, 256>;

// Reads the number the text begins with and gives it over 100 as a single
// precision factor. The number is: leading spaces or tabs, an optional sign,
// then digits with an optional fraction after a full stop (".5" and "5." are
// read too). Anything after it is ignored; a text with no number gives 0.
// No exponent, no radix prefix, no blanks inside the number.
// Throws OverflowError when the number is too large for single precision.
float BrightnessFactorFromText(std::string_view text);

// Fills every entry with min(255, max(0, floor(i * brightness))), the product
// taken exactly. Throws OverflowError at the first entry whose floor does not
// fit a signed 32-bit integer; NaN fails at entry 0.
BrightnessTable BuildBrightnessTable(float brightness);

// Clamps temp_var to 0..255 in place.
void ByteMe(int32_t& temp_var);

}  // namespace brightness

#endif  // BRIGHTNESS_LEVEL_TABLE_H_
