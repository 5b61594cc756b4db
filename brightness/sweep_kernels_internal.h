// The inner loops of the channel sweep: map bytes 0..2 of every pixel of a
// block of row runs through a byte table.
// One plain kernel that runs anywhere, and vector kernels for x86-64
// instruction sets and 64-bit ARM's NEON, each giving exactly the plain
// kernel's bytes (sweep_kernel_variants_internal.h). Internal to
// brightness/; the sweep uses, for each job, the fastest kernel the machine
// runs and that gives the plain kernel's bytes, chosen here at first use.
#ifndef BRIGHTNESS_SWEEP_KERNELS_INTERNAL_H_
#define BRIGHTNESS_SWEEP_KERNELS_INTERNAL_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/cpu_kernels_internal.h"
#include "brightness/level_table.h"

namespace brightness::internal {

// Entry i is the low 8 bits of level table entry i: all the sweep writes.
using ByteTable = std::array<uint8_t, 256>;

ByteTable LowBytesOf(const BrightnessTable& table);

// `rows` runs of `run_bytes` bytes each, run r starting at byte r * stride of
// `bytes`. Each run holds whole pixels of bytes_per_pixel (>= 3) bytes and
// starts at a pixel's first byte. Preconditions, unchecked: stride >= run_bytes,
// and bytes reaches at least to the end of the last run.
struct RunBlock {
  std::span<uint8_t> bytes;
  size_t run_bytes = 0;
  size_t stride = 0;
  size_t rows = 0;
  int32_t bytes_per_pixel = 3;
};

// Replaces bytes 0..2 of every pixel in the block's runs by their table
// entries and leaves any further byte of a pixel as it is. Reads and writes
// no byte outside the runs.
using BlockKernel = void (*)(const RunBlock& block, const ByteTable& table);

using SweepKernel = base::internal::KernelVariant<BlockKernel>;

// Every kernel compiled in, fastest first; the last is the plain one, which
// every machine runs.
std::span<const SweepKernel> SweepKernels();

// Whether `candidate` writes exactly the bytes that `plain` writes, on blocks
// of two rows at 3 and 4 bytes a pixel whose runs hold every byte value in
// every byte of a pixel, with runs of every length from 0 to 64 pixels (so
// every tail past none or some whole vectors, up to the widest vector) and of
// 256, starting on a 64-byte boundary and one byte past it.
bool AgreesWithPlain(BlockKernel candidate, BlockKernel plain);

// The jobs a sweep kernel is chosen for, each on its own, as each weighs the
// kernels' steps differently: the columns between two flush points, a short
// run from each row (`whole` false), and a whole picture as one run (the
// sweep without flush points), at 3 or 4 bytes a pixel.
struct SweepJob {
  bool whole = false;
  int32_t bytes_per_pixel = 3;
};

// The job's sample, timed to choose its kernel: 25 columns of 48 rows of a
// picture 400 pixels wide, or a run of 4 KiB.
void RunSweepSample(BlockKernel kernel, const SweepJob& job);

// The kernel of `kernels` (fastest first, the plain one last) that `job`
// uses (base/cpu_kernels_internal.h): the fastest on the job's sample of
// those this machine runs and that agree with the plain one, or the one
// `setting` forces.
BlockKernel ChooseSweepKernel(
    std::span<const SweepKernel> kernels, const SweepJob& job,
    const base::internal::KernelSetting& setting = base::internal::ProcessKernelSetting());

// ChooseSweepKernel(SweepKernels(), job), chosen at each job's first use;
// pixels of more than 4 bytes go through the plain kernel.
BlockKernel SweepKernelFor(const SweepJob& job);

}  // namespace brightness::internal

#endif  // BRIGHTNESS_SWEEP_KERNELS_INTERNAL_H_
