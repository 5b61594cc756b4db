// The channel sweep with a kernel given by its caller, for the benchmarks
// that compare one kernel with another in one program. Internal to
// brightness/ and its benchmarks.
#ifndef BRIGHTNESS_SWEEP_INTERNAL_H_
#define BRIGHTNESS_SWEEP_INTERNAL_H_

#include <cstdint>
#include <functional>

#include "brightness/level_table.h"
#include "brightness/pixel_array.h"
#include "brightness/sweep_kernels_internal.h"

namespace brightness::internal {

// SweepChannels (sweep.h), every block through `only`; through the kernel
// chosen for each block's job (SweepKernelFor) where `only` is null.
void SweepChannelsWith(BlockKernel only, PixelArray& pixels, const BrightnessTable& table,
                       int32_t last_column, int32_t last_row,
                       const std::function<bool()>& auto_redraw_is_on,
                       const std::function<void()>& flush);

}  // namespace brightness::internal

#endif  // BRIGHTNESS_SWEEP_INTERNAL_H_
