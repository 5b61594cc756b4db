// Plain references for the fuzz targets: the level table and the sweep's
// last index, computed in long double, where every product of a level and a
// float and every scale size minus 1 that can fit int32 is exact.
#ifndef TESTS_FUZZ_REFERENCE_LEVELS_H_
#define TESTS_FUZZ_REFERENCE_LEVELS_H_

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "brightness/level_table.h"

namespace fuzz {

inline bool FitsInt32(long double value) {
  return value >= -2147483648.0L && value <= 2147483647.0L;  // false for NaN
}

// Entry i = min(255, max(0, floor(i * factor))); nullopt when some floor is
// NaN or lies outside int32, which must throw.
inline std::optional<brightness::BrightnessTable> ReferenceTable(float factor) {
  brightness::BrightnessTable table{};
  for (int i = 0; i < 256; ++i) {
    const long double level = std::floor(static_cast<long double>(i) * factor);
    if (!FitsInt32(level)) return std::nullopt;
    table[static_cast<size_t>(i)] =
        static_cast<int32_t>(level < 0.0L ? 0.0L : (level > 255.0L ? 255.0L : level));
  }
  return table;
}

// scale - 1 rounded to the nearest integer, a half to even (the default
// rounding mode); nullopt outside int32, which must throw.
inline std::optional<int32_t> ReferenceLastIndex(float scale) {
  const long double last = std::nearbyint(static_cast<long double>(scale) - 1.0L);
  if (!FitsInt32(last)) return std::nullopt;
  return static_cast<int32_t>(last);
}

}  // namespace fuzz

#endif  // TESTS_FUZZ_REFERENCE_LEVELS_H_
