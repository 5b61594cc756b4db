#include "brightness/level_table.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <system_error>

#include "brightness/errors.h"

namespace brightness {
namespace {

constexpr size_t kQuotedTextLimit = 24;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The text as a user would recognise it in a message, cut short when long.
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  if (text.size() > kQuotedTextLimit) {
    quoted.append(text.substr(0, kQuotedTextLimit));
    quoted.append("...");
  } else {
    quoted.append(text);
  }
  quoted.push_back('"');
  return quoted;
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
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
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

std::string FactorAsPercentage(float brightness) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(brightness) * 100.0);
  return std::string(buffer, result.ptr);
}

}  // namespace

float BrightnessFactorFromText(std::string_view text) {
  const double value = ReadLeadingNumber(text);
  const float percentage = static_cast<float>(value);
  if (std::isinf(percentage)) {
    throw OverflowError("The brightness " + Quoted(text) +
                        " is too large: it must be a number below 3.4E+38.");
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
      throw OverflowError("The brightness " + FactorAsPercentage(brightness) +
                          "% is too large: the levels would overflow from level " +
                          std::to_string(i) + " on.");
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
