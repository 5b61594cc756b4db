// Fuzzes BuildBrightnessTable on every float bit pattern: it throws
// OverflowError exactly when some floor(i * f), i in 0..255, is NaN or lies
// outside int32, and otherwise gives min(255, max(0, floor(i * f))) for every
// entry. The reference works in long double, where each product is exact.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

#include "brightness/errors.h"
#include "brightness/level_table.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// The table for `factor`, or nullopt when building it must overflow.
std::optional<brightness::BrightnessTable> ReferenceTable(float factor) {
  brightness::BrightnessTable table{};
  for (int i = 0; i < 256; ++i) {
    const long double level = std::floor(static_cast<long double>(i) * factor);
    if (std::isnan(level) || level < -2147483648.0L || level > 2147483647.0L) {
      return std::nullopt;
    }
    table[static_cast<size_t>(i)] =
        static_cast<int32_t>(level < 0.0L ? 0.0L : (level > 255.0L ? 255.0L : level));
  }
  return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint32_t bits = 0;
  std::memcpy(&bits, data, size < sizeof bits ? size : sizeof bits);
  const float factor = std::bit_cast<float>(bits);
  const std::optional<brightness::BrightnessTable> want = ReferenceTable(factor);
  brightness::BrightnessTable got{};
  try {
    got = brightness::BuildBrightnessTable(factor);
  } catch (const brightness::OverflowError&) {
    if (want) std::fprintf(stderr, "factor %a (0x%08x)\n", static_cast<double>(factor), bits);
    fuzz::Check(!want, "overflow thrown only when some floor(i * f) leaves int32");
    return 0;
  }
  if (!want) std::fprintf(stderr, "factor %a (0x%08x)\n", static_cast<double>(factor), bits);
  fuzz::Check(want.has_value(), "a floor outside int32 throws OverflowError");
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] != (*want)[i]) {
      std::fprintf(stderr, "factor %a: entry %zu is %d, want %d\n", static_cast<double>(factor),
                   i, got[i], (*want)[i]);
      fuzz::Fail("every entry equals min(255, max(0, floor(i * f)))");
    }
  }
  return 0;
}
