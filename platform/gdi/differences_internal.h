// The search for the pixels whose bytes differ between two runs of device
// pixels, behind DifferingRect, and the rectangles of the pixels that a run
// changed, which every write's record of what it changed is made of (the
// writes find their runs' changes as they store them: store_compare).
// Internal to the device interface and its tests.
#ifndef PLATFORM_GDI_DIFFERENCES_INTERNAL_H_
#define PLATFORM_GDI_DIFFERENCES_INTERNAL_H_

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/gdi/gdi.h"
#include "platform/gdi/store_compare_internal.h"

namespace gdi::internal {

// The rectangle of scan line `row` that holds the pixels `pixels` of a run
// starting at column `column`; empty for an empty range.
PixelRect RowRect(ChangedRange pixels, int64_t column, int64_t row);

// The pixels of one run of scan line `row`, starting at column `column`,
// whose bytes differ between `now` and `before` (both the run's pixel bytes,
// no padding, of one length): one scan line's rectangle from the first such
// pixel to the last, empty when there is none.
PixelRect DifferingRun(std::span<const uint8_t> now, std::span<const uint8_t> before,
                       size_t bytes_per_pixel, int64_t column, int64_t row);

}  // namespace gdi::internal

#endif  // PLATFORM_GDI_DIFFERENCES_INTERNAL_H_
