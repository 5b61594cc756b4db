// Fuzzes BrightnessFactorFromText: for any bytes it either throws
// OverflowError, exactly when the leading number rounds to an infinite float,
// or gives, bit for bit, the factor of a plain reading of that number: the
// decimal text handed to strtod under the "C" locale (correctly rounded in
// glibc), rounded to float, divided by 100 in float.
#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "brightness/errors.h"
#include "brightness/level_table.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The leading number as strtod should see it (sign, digits, full stop), or
// nullopt when the text begins with no number.
std::optional<std::string> LeadingNumberText(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  std::string number;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) number.push_back(text[i++]);
  bool any_digit = false;
  while (i < text.size() && IsDigit(text[i])) {
    number.push_back(text[i++]);
    any_digit = true;
  }
  if (i < text.size() && text[i] == '.') {
    number.push_back(text[i++]);
    while (i < text.size() && IsDigit(text[i])) {
      number.push_back(text[i++]);
      any_digit = true;
    }
  }
  if (!any_digit) return std::nullopt;
  return number;
}

// The percentage rounded to float; infinite when it is too large for float.
float ReferencePercentage(std::string_view text) {
  const std::optional<std::string> number = LeadingNumberText(text);
  if (!number) return 0.0f;
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  char* end = nullptr;
  const double value = strtod_l(number->c_str(), &end, c_locale);
  fuzz::Check(end == number->c_str() + number->size(), "strtod reads the whole number");
  return static_cast<float>(value);
}

void PrintMismatch(std::string_view text, float got, float want) {
  std::fprintf(stderr, "text of %zu bytes: got %a, want %a\n", text.size(),
               static_cast<double>(got), static_cast<double>(want));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const float percentage = ReferencePercentage(text);
  fuzz::Check(!std::isnan(percentage), "the reference reading is never NaN");
  float factor = 0.0f;
  try {
    factor = brightness::BrightnessFactorFromText(text);
  } catch (const brightness::OverflowError&) {
    fuzz::Check(std::isinf(percentage), "overflow thrown only for an infinite percentage");
    return 0;
  }
  fuzz::Check(!std::isinf(percentage), "an infinite percentage throws OverflowError");
  const float want = percentage / 100.0f;
  if (std::memcmp(&factor, &want, sizeof factor) != 0) {
    PrintMismatch(text, factor, want);
    fuzz::Fail("the factor equals the reference bit for bit");
  }
  return 0;
}
