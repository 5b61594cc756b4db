// The search for the pixels whose bytes differ between two runs of device
// pixels, the one search behind every write's record of what it changed and
// behind DifferingRect.
// Internal to the device interface and its tests.
#ifndef PLATFORM_GDI_DIFFERENCES_INTERNAL_H_
#define PLATFORM_GDI_DIFFERENCES_INTERNAL_H_

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/gdi/gdi.h"

namespace gdi::internal {

// The pixels of one run of scan line `row`, starting at column `column`,
// whose bytes differ between `now` and `before` (both the run's pixel bytes,
// no padding, of one length): one scan line's rectangle from the first such
// pixel to the last, empty when there is none.
PixelRect DifferingRun(std::span<const uint8_t> now, std::span<const uint8_t> before,
                       size_t bytes_per_pixel, int64_t column, int64_t row);

}  // namespace gdi::internal

#endif  // PLATFORM_GDI_DIFFERENCES_INTERNAL_H_
