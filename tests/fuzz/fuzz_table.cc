// Fuzzes BuildBrightnessTable on every float bit pattern: it throws
// OverflowError exactly when some floor(i * f), i in 0..255, is NaN or lies
// outside int32, and otherwise gives min(255, max(0, floor(i * f))) for every
// entry, as the long double reference computes them.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

#include "brightness/errors.h"
#include "brightness/level_table.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/reference_levels.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint32_t bits = 0;
  if (size > 0) std::memcpy(&bits, data, size < sizeof bits ? size : sizeof bits);
  const float factor = std::bit_cast<float>(bits);
  const std::optional<brightness::BrightnessTable> want = fuzz::ReferenceTable(factor);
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
      std::fprintf(stderr, "factor %a: entry %zu is %d, want %d\n", static_cast<double>(factor), i,
                   got[i], (*want)[i]);
      fuzz::Fail("every entry equals min(255, max(0, floor(i * f)))");
    }
  }
  return 0;
}
