// Brightness arithmetic: the factor read from a percentage text, and the
// 256-entry level table built from it. Exact to the bit: the text is read as
// a correctly rounded double, rounded once to single precision and divided by
// 100 in single precision; each entry is the floor of the exact product.
#ifndef BRIGHTNESS_LEVEL_TABLE_H_
#define BRIGHTNESS_LEVEL_TABLE_H_

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "brightness/errors.h"

namespace brightness {

// Entry i is the new level of channel level i. Signed 32-bit entries, each in
// 0..255 once built; users of the table take only the low 8 bits.
using BrightnessTable = std::array<int32_t, 256>;

// The largest magnitude of a factor whose table can be built: 255 times it
// must fit a signed 32-bit integer, on either side of zero. Singles of that
// size are whole numbers, so it is the whole number below (2^31 - 1) / 255.
inline constexpr int32_t kLargestFactor = std::numeric_limits<int32_t>::max() / 255;
// Every percentage from -kLargestPercentage to kLargestPercentage works: its
// factor is at most kLargestFactor in magnitude.
inline constexpr int32_t kLargestPercentage = kLargestFactor * 100;

// What the user is told when a brightness cannot be used: the text as typed
// in quotes (leading blanks dropped, shortened when long; left out when
// empty), whether it is too large or too far below zero, and the range of
// percentages that work, with grouped digits.
[[nodiscard]] std::string BrightnessRangeMessage(std::string_view typed,
                                                 BrightnessRangeError::Side side);

// Reads the number the text begins with and gives it over 100 as a single
// precision factor. The number is: leading spaces or tabs, an optional sign,
// then digits with an optional fraction after a full stop (".5" and "5." are
// read too). Anything after it is ignored; a text with no number gives 0.
// No exponent, no radix prefix, no blanks inside the number.
// Throws BrightnessRangeError when the number is too large for single
// precision, with the message above quoting the text.
[[nodiscard]] float BrightnessFactorFromText(std::string_view text);

// Fills every entry with min(255, max(0, floor(i * brightness))), the product
// taken exactly. Throws BrightnessRangeError at the first entry whose floor
// does not fit a signed 32-bit integer (too far below zero for a negative
// factor, too large otherwise); NaN fails at entry 0. The factor alone does
// not say what was typed, so the message quotes nothing.
[[nodiscard]] BrightnessTable BuildBrightnessTable(float brightness);

// Clamps temp_var to 0..255 in place.
void ByteMe(int32_t& temp_var);

}  // namespace brightness

#endif  // BRIGHTNESS_LEVEL_TABLE_H_
