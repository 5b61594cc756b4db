#include "brightness/level_table.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

#include "brightness/errors.h"

namespace brightness {
namespace {

constexpr size_t kQuotedTextLimit = 24;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A UTF-8 byte that starts a character (not a continuation byte).
bool StartsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// The text as the user typed it, without its leading blanks and cut short
// after kQuotedTextLimit characters, never inside one.
std::string Quoted(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  size_t characters = 0;
  size_t end = 0;
  while (end < text.size() && !(StartsCharacter(text[end]) && ++characters > kQuotedTextLimit)) {
    ++end;
  }
  // Appended piece by piece: GCC 12 at -O3 takes "\"" + a string for an
  // overlapping copy (a false -Wrestrict).
  std::string quoted = "\"";
  quoted += text.substr(0, end);
  if (end < text.size()) quoted += "\u2026";
  quoted += '"';
  return quoted;
}

// 842150400 as "842,150,400".
std::string Grouped(int64_t number) {
  const std::string digits = std::to_string(number < 0 ? -number : number);
  std::string grouped = number < 0 ? "-" : "";
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(digits[i]);
  }
  return grouped;
}

// The leading number of a text, split into its parts; digits holds the digits
// and the full stop exactly as typed, without sign.
struct LeadingNumber {
  bool negative = false;
  std::string_view digits;
  bool has_nonzero_integer_digit = false;
};

LeadingNumber ScanLeadingNumber(std::string_view text) {
  LeadingNumber number;
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    number.negative = text[i] == '-';
    ++i;
  }
  const size_t start = i;
  size_t digit_count = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    ++digit_count;
    number.has_nonzero_integer_digit |= text[i] != '0';
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    for (; i < text.size() && IsDigit(text[i]); ++i) ++digit_count;
  }
  if (digit_count > 0) number.digits = text.substr(start, i - start);
  return number;
}

// The leading number, correctly rounded to double. Magnitudes beyond double
// come back as infinity, those below its smallest subnormal as zero.
double ReadLeadingNumber(std::string_view text) {
  const LeadingNumber number = ScanLeadingNumber(text);
  if (number.digits.empty()) return 0.0;
  double value = 0.0;
  const char* const first = number.digits.data();
  const char* const last = first + number.digits.size();
  const auto [end, error] = std::from_chars(first, last, value, std::chars_format::fixed);
  if (error == std::errc::result_out_of_range) {
    value = number.has_nonzero_integer_digit ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (error != std::errc() || end != last) {
    // The scanner only passes what from_chars reads in full.
    value = 0.0;
  }
  return number.negative ? -value : value;
}

}  // namespace

std::string BrightnessRangeMessage(std::string_view typed, BrightnessRangeError::Side side) {
  const std::string quoted = Quoted(typed);
  const std::string what =
      side == BrightnessRangeError::Side::kTooLarge ? "too large" : "too far below zero";
  return "The brightness " + (quoted == "\"\"" ? std::string() : quoted + " ") + "is " + what +
         ". Type a percentage from " + Grouped(-int64_t{kLargestPercentage}) + " % to " +
         Grouped(kLargestPercentage) + " %.";
}

float BrightnessFactorFromText(std::string_view text) {
  const double value = ReadLeadingNumber(text);
  const float percentage = static_cast<float>(value);
  if (std::isinf(percentage)) {
    const auto side = percentage < 0 ? BrightnessRangeError::Side::kTooFarBelowZero
                                     : BrightnessRangeError::Side::kTooLarge;
    throw BrightnessRangeError(BrightnessRangeMessage(text, side), side, -1);
  }
  return percentage / 100.0f;
}

BrightnessTable BuildBrightnessTable(float brightness) {
  BrightnessTable table{};
  const double factor = brightness;
  for (int32_t i = 0; i < static_cast<int32_t>(table.size()); ++i) {
    // An integer below 256 times a float has at most 32 significant bits, so
    // the double product is exact.
    const double level = std::floor(static_cast<double>(i) * factor);
    if (!(level >= static_cast<double>(std::numeric_limits<int32_t>::min()) &&
          level <= static_cast<double>(std::numeric_limits<int32_t>::max()))) {
      const auto side = factor < 0 ? BrightnessRangeError::Side::kTooFarBelowZero
                                   : BrightnessRangeError::Side::kTooLarge;
      throw BrightnessRangeError(BrightnessRangeMessage("", side), side, i);
    }
    int32_t entry = static_cast<int32_t>(level);
    ByteMe(entry);
    table[static_cast<size_t>(i)] = entry;
  }
  return table;
}

void ByteMe(int32_t& temp_var) {
  if (temp_var > 255) {
    temp_var = 255;
  } else if (temp_var < 0) {
    temp_var = 0;
  }
}

}  // namespace brightness
