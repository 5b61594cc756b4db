// The bound of each vector sweep kernel on this processor: the kernel's own
// vector instructions for a picture's bytes, run on registers only, with no
// memory access and none waiting for another. However a kernel is scheduled,
// it cannot be faster than these alone. Also which kernel the sweep runs.
#ifndef BENCH_KERNEL_BOUNDS_H_
#define BENCH_KERNEL_BOUNDS_H_

#include <cstddef>

#include "base/cpu_kernels_internal.h"

// The instruction set of the kernel the sweep runs on this processor for a
// whole picture (no flush points) of pixels of `bytes_per_pixel`.
base::internal::InstructionSet RunningSweepKernel(int bytes_per_pixel);

// Whether there is a bound for the kernel of `set` and this processor runs it.
bool HasKernelBound(base::internal::InstructionSet set);

// The instructions of the kernel of `set` for `bytes` bytes of pixels of
// `bytes_per_pixel` (3 or 4). Only where HasKernelBound(set).
void RunKernelBound(base::internal::InstructionSet set, size_t bytes, int bytes_per_pixel);

#endif  // BENCH_KERNEL_BOUNDS_H_
