// The table of the sweep's kernels, their check before first use, and each
// job's choice of one.
#include "brightness/sweep_kernels_internal.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <utility>
#include <vector>

#include "base/cpu_kernels_internal.h"
#include "brightness/sweep_kernel_variants_internal.h"

namespace brightness::internal {
namespace {

using base::internal::InstructionSet;

#if defined(__x86_64__)
constexpr SweepKernel kKernels[] = {
    {InstructionSet::kAvx512Vbmi, MapBlockAvx512},
    {InstructionSet::kAvx2, MapBlockAvx2},
    {InstructionSet::kSsse3, MapBlockSsse3},
    {InstructionSet::kPlain, MapBlockPlain},
};
#elif defined(__aarch64__)
constexpr SweepKernel kKernels[] = {
    {InstructionSet::kNeon, MapBlockNeon},
    {InstructionSet::kPlain, MapBlockPlain},
};
#else
constexpr SweepKernel kKernels[] = {
    {InstructionSet::kPlain, MapBlockPlain},
};
#endif

// The sample's shapes: a block as the sweep with flush points makes it, of a
// picture the program's width, in the caches; a whole picture's run, in the
// caches too. Timing the pictures themselves would cost more than the whole
// choice may.
constexpr size_t kSampleWidth = 400;
constexpr size_t kSampleColumns = 25;
constexpr size_t kSampleRows = 48;
constexpr size_t kSampleRunBytes = 4096;

}  // namespace

ByteTable LowBytesOf(const BrightnessTable& table) {
  ByteTable bytes{};
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(table[i]);
  return bytes;
}

std::span<const SweepKernel> SweepKernels() { return kKernels; }

bool AgreesWithPlain(BlockKernel candidate, BlockKernel plain) {
  // Entries that differ from their index and from each other, so that a byte
  // looked up in the wrong entry, or not looked up, shows.
  ByteTable table{};
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(255 - 7 * i);
  constexpr size_t kWidestVector = 64;
  constexpr size_t kRows = 2;
  constexpr size_t kMostPixels = 256;
  // Every run of up to a widest vector's pixels, which at 3 and 4 bytes a
  // pixel ends at every offset past none or some whole vectors that a run of
  // whole pixels can; then one of 256 pixels.
  std::vector<size_t> lengths;
  for (size_t pixels = 0; pixels <= kWidestVector; ++pixels) lengths.push_back(pixels);
  lengths.push_back(kMostPixels);
  for (const int32_t bytes_per_pixel : {3, 4}) {
    const auto pixel_bytes = static_cast<size_t>(bytes_per_pixel);
    // Room for the longest block, its start moved to a 64-byte boundary and
    // one byte past it, and a vector after it. Byte k of pixel p holds
    // p + 85 k: every value in every byte of a pixel over the longest block.
    // Filled once: a shorter block is a prefix of a longer one.
    const size_t most_span = (2 * kRows - 1) * kMostPixels * pixel_bytes;
    std::vector<uint8_t> before(2 * kWidestVector + 1 + most_span + kWidestVector);
    base::internal::FillUnitPattern(before, pixel_bytes, 85);
    const auto address = reinterpret_cast<uintptr_t>(before.data());
    const size_t aligned = kWidestVector - address % kWidestVector;
    std::vector<uint8_t> by_candidate = before;
    std::vector<uint8_t> by_plain = before;
    for (const size_t pixels : lengths) {
      const size_t run_bytes = pixels * pixel_bytes;
      // One pixel's bytes between the rows, which must not change, nor
      // any byte before or after the block.
      const size_t stride = run_bytes + pixel_bytes;
      const size_t span = (kRows - 1) * stride + run_bytes;
      const size_t compared = 2 * kWidestVector + 1 + span + kWidestVector;
      for (const size_t start : {aligned, aligned + 1}) {
        const auto block_in = [&](std::vector<uint8_t>& bytes) {
          return RunBlock{.bytes = std::span<uint8_t>(bytes).subspan(start, span),
                          .run_bytes = run_bytes,
                          .stride = stride,
                          .rows = kRows,
                          .bytes_per_pixel = bytes_per_pixel};
        };
        std::copy_n(before.begin(), compared, by_candidate.begin());
        std::copy_n(before.begin(), compared, by_plain.begin());
        candidate(block_in(by_candidate), table);
        plain(block_in(by_plain), table);
        if (!std::ranges::equal(std::span(by_candidate).first(compared),
                                std::span(by_plain).first(compared))) {
          return false;
        }
      }
    }
  }
  return true;
}

void RunSweepSample(BlockKernel kernel, const SweepJob& job) {
  const auto c = static_cast<size_t>(job.bytes_per_pixel);
  const size_t stride = kSampleWidth * c;
  // The picture stays from one run to the next: only its first run writes
  // pages, and each run maps what the last one left. One for each thread, as
  // jobs may be chosen on two threads at once.
  thread_local std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> filled(std::max(kSampleRows * kSampleWidth * 4, kSampleRunBytes));
    for (size_t i = 0; i < filled.size(); ++i)
      filled[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    return filled;
  }();
  static const ByteTable table = [] {
    ByteTable t{};
    for (size_t i = 0; i < t.size(); ++i)
      t[i] = static_cast<uint8_t>(i * 3 / 2 > 255 ? 255 : i * 3 / 2);
    return t;
  }();
  const size_t run_bytes = job.whole ? kSampleRunBytes / c * c : kSampleColumns * c;
  const size_t rows = job.whole ? 1 : kSampleRows;
  kernel({.bytes = std::span<uint8_t>(bytes).first((rows - 1) * stride + run_bytes),
          .run_bytes = run_bytes,
          .stride = job.whole ? run_bytes : stride,
          .rows = rows,
          .bytes_per_pixel = job.bytes_per_pixel},
         table);
}

// AgreesWithPlain, made once for each of the sweep's own kernels, whose
// answer every job shares; a kernel given from elsewhere is checked anew.
bool AgreesWithPlainOnce(BlockKernel candidate, BlockKernel plain) {
  static std::mutex mutex;
  static std::vector<std::pair<BlockKernel, bool>> known;
  const bool own = std::ranges::any_of(
      SweepKernels(), [candidate](const SweepKernel& kernel) { return kernel.run == candidate; });
  if (!own || plain != SweepKernels().back().run) return AgreesWithPlain(candidate, plain);
  const std::lock_guard<std::mutex> lock(mutex);
  for (const auto& [kernel, agrees] : known) {
    if (kernel == candidate) return agrees;
  }
  known.emplace_back(candidate, AgreesWithPlain(candidate, plain));
  return known.back().second;
}

BlockKernel ChooseSweepKernel(std::span<const SweepKernel> kernels, const SweepJob& job,
                              const base::internal::KernelSetting& setting) {
  return base::internal::ChooseKernel<BlockKernel>(
      "the sweep", kernels, AgreesWithPlainOnce,
      [&job](BlockKernel kernel) { RunSweepSample(kernel, job); }, setting);
}

BlockKernel SweepKernelFor(const SweepJob& job) {
  // Each job chosen at its own first use.
  const auto chosen = [&job] { return ChooseSweepKernel(SweepKernels(), job); };
  if (job.bytes_per_pixel == 3 && !job.whole) {
    static const BlockKernel kernel = chosen();
    return kernel;
  }
  if (job.bytes_per_pixel == 3) {
    static const BlockKernel kernel = chosen();
    return kernel;
  }
  if (job.bytes_per_pixel == 4 && !job.whole) {
    static const BlockKernel kernel = chosen();
    return kernel;
  }
  if (job.bytes_per_pixel == 4) {
    static const BlockKernel kernel = chosen();
    return kernel;
  }
  return MapBlockPlain;
}

}  // namespace brightness::internal
