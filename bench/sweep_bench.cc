// The sweep against the loops it is measured by: a memcpy of the same bytes
// (the floor of any pass over them), the vector instructions of the kernel
// it runs, without memory (its bound on this processor, kernel_bounds.h),
// the same pass without flush points, and a plain row-major loop through the
// same table. BM_Sweep runs the kernels the sweep chooses for each job;
// BM_SweepWith/<set> the same sweep with every block through one kernel, and
// BM_SweepKernel/<set> calls each vector kernel directly on the whole
// picture, so that every kernel is measured also where another is chosen.
// Arguments: width, height, bytes per pixel[, auto-redraw 1 or 0].
//
// Other programs share the machine, so a baseline timed in its own benchmark,
// seconds before or after, can see another load. The sweep's rows therefore
// also time their baselines themselves, in rounds that alternate the sweep and
// each baseline, and report the median of the rounds' ratios: `x_memcpy`;
// with auto-redraw on `x_noflush`, over the same sweep without flush points;
// with it off `x_bound`, over the kernel's instructions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/cpu_kernels_internal.h"
#include "bench/baseline_buffers.h"
#include "bench/kernel_bounds.h"
#include "bench/median_ratio.h"
#include "brightness/level_table.h"
#include "brightness/pixel_array.h"
#include "brightness/sweep.h"
#include "brightness/sweep_internal.h"
#include "brightness/sweep_kernels_internal.h"

namespace {

brightness::PixelArray MakePixels(const benchmark::State& state) {
  brightness::PixelArray pixels;
  pixels.Allocate(static_cast<int32_t>(state.range(2)), static_cast<int32_t>(state.range(0)),
                  static_cast<int32_t>(state.range(1)));
  uint32_t seed = 12345;
  for (uint8_t& byte : pixels.Bytes()) {
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<uint8_t>(seed >> 24);
  }
  return pixels;
}

void SetBytes(benchmark::State& state, const brightness::PixelArray& pixels) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(pixels.Bytes().size()));
}

// The sweep with the kernels chosen for it, or every block through `only`.
void Sweep(brightness::PixelArray& pixels, const brightness::BrightnessTable& table,
           bool auto_redraw, brightness::internal::BlockKernel only = nullptr) {
  brightness::internal::SweepChannelsWith(
      only, pixels, table, pixels.Width() - 1, pixels.Height() - 1,
      [auto_redraw] { return auto_redraw; }, [] {});
  benchmark::DoNotOptimize(pixels.Data());
  benchmark::ClobberMemory();
}

void BM_Sweep(benchmark::State& state) {
  brightness::PixelArray pixels = MakePixels(state);
  const brightness::BrightnessTable table = brightness::BuildBrightnessTable(1.5f);
  const bool auto_redraw = state.range(3) != 0;
  for (auto _ : state) Sweep(pixels, table, auto_redraw);
  SetBytes(state, pixels);

  BaselineCopy& copy = BaselineCopy::Of(pixels.Bytes().size());
  const auto sweep = [&] { Sweep(pixels, table, auto_redraw); };
  state.counters["x_memcpy"] = MedianRatio(sweep, [&] { copy.Run(); });
  if (auto_redraw) {
    state.counters["x_noflush"] = MedianRatio(sweep, [&] { Sweep(pixels, table, false); });
  }
  // Without flushes the block is whole rows, one run through the kernel.
  const base::internal::InstructionSet kernel = RunningSweepKernel(pixels.BytesPerPixel());
  if (!auto_redraw && HasKernelBound(kernel)) {
    state.counters["x_bound"] = MedianRatio(
        sweep, [&] { RunKernelBound(kernel, pixels.Bytes().size(), pixels.BytesPerPixel()); });
  }
}

// The sweep as BM_Sweep, every block through one kernel, whichever the sweep
// chooses here: `x_memcpy`, and with auto-redraw on `x_noflush`, over the
// same kernel's sweep without flush points.
void SweepWith(benchmark::State& state, const brightness::internal::SweepKernel& kernel) {
  if (!kernel.Runs()) {
    state.SkipWithError("this processor does not run the kernel");
    return;
  }
  brightness::PixelArray pixels = MakePixels(state);
  const brightness::BrightnessTable table = brightness::BuildBrightnessTable(1.5f);
  const bool auto_redraw = state.range(3) != 0;
  for (auto _ : state) Sweep(pixels, table, auto_redraw, kernel.run);
  SetBytes(state, pixels);
  BaselineCopy& copy = BaselineCopy::Of(pixels.Bytes().size());
  const auto sweep = [&] { Sweep(pixels, table, auto_redraw, kernel.run); };
  state.counters["x_memcpy"] = MedianRatio(sweep, [&] { copy.Run(); });
  if (auto_redraw) {
    state.counters["x_noflush"] =
        MedianRatio(sweep, [&] { Sweep(pixels, table, false, kernel.run); });
  }
}

// One vector kernel called directly on the whole picture as one run, as the
// sweep calls it without flush points, whichever kernel the sweep chooses
// here; `x_bound` is its time over its own instructions' (KernelBound).
void SweepKernel(benchmark::State& state, const brightness::internal::SweepKernel& kernel) {
  if (!HasKernelBound(kernel.needs)) {
    state.SkipWithError("this processor does not run the kernel");
    return;
  }
  brightness::PixelArray pixels = MakePixels(state);
  const brightness::internal::ByteTable table =
      brightness::internal::LowBytesOf(brightness::BuildBrightnessTable(1.5f));
  const brightness::internal::RunBlock block{.bytes = pixels.Bytes(),
                                             .run_bytes = pixels.Bytes().size(),
                                             .stride = pixels.Bytes().size(),
                                             .rows = 1,
                                             .bytes_per_pixel = pixels.BytesPerPixel()};
  const auto run = [&] {
    kernel.run(block, table);
    benchmark::DoNotOptimize(pixels.Data());
    benchmark::ClobberMemory();
  };
  for (auto _ : state) run();
  SetBytes(state, pixels);
  state.counters["x_bound"] = MedianRatio(
      run, [&] { RunKernelBound(kernel.needs, pixels.Bytes().size(), pixels.BytesPerPixel()); });
}

void BM_Memcpy(benchmark::State& state) {
  const brightness::PixelArray pixels = MakePixels(state);
  BaselineCopy& copy = BaselineCopy::Of(pixels.Bytes().size());
  for (auto _ : state) copy.Run();
  SetBytes(state, pixels);
}

#if defined(__x86_64__)
// A kernel's instructions alone for a picture's bytes (kernel_bounds.h).
void KernelBound(benchmark::State& state, base::internal::InstructionSet set) {
  if (!HasKernelBound(set)) {
    state.SkipWithError("this processor does not run the kernel");
    return;
  }
  const auto bytes = static_cast<size_t>(state.range(0) * state.range(1) * state.range(2));
  const auto bytes_per_pixel = static_cast<int>(state.range(2));
  for (auto _ : state) RunKernelBound(set, bytes, bytes_per_pixel);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

// The core's clock: a chain of dependent additions, one a cycle.
void BM_CoreClock(benchmark::State& state) {
  constexpr int64_t kAdds = 1 << 20;
  for (auto _ : state) {
    uint64_t x = 0;
    for (int64_t i = 0; i < kAdds; i += 8) {
      asm volatile(
          "add $1, %0\n add $1, %0\n add $1, %0\n add $1, %0\n"
          "add $1, %0\n add $1, %0\n add $1, %0\n add $1, %0"
          : "+r"(x));
    }
    benchmark::DoNotOptimize(x);
  }
  state.counters["GHz"] = benchmark::Counter(static_cast<double>(kAdds) * 1e-9,
                                             benchmark::Counter::kIsIterationInvariantRate);
}
#endif

void BM_RowMajorLut(benchmark::State& state) {
  brightness::PixelArray pixels = MakePixels(state);
  const brightness::BrightnessTable table = brightness::BuildBrightnessTable(1.5f);
  const size_t c = static_cast<size_t>(pixels.BytesPerPixel());
  for (auto _ : state) {
    uint8_t* const bytes = pixels.Data();
    const size_t size = pixels.Bytes().size();
    for (size_t i = 0; i < size; i += c) {
      bytes[i] = static_cast<uint8_t>(table[bytes[i]]);
      bytes[i + 1] = static_cast<uint8_t>(table[bytes[i + 1]]);
      bytes[i + 2] = static_cast<uint8_t>(table[bytes[i + 2]]);
    }
    benchmark::DoNotOptimize(pixels.Data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, pixels);
}

void PictureSizes(benchmark::internal::Benchmark* b) {
  for (const int64_t c : {3, 4}) {
    b->Args({400, 300, c});
    b->Args({4000, 3000, c});
  }
}

void SweepSizes(benchmark::internal::Benchmark* b) {
  for (const int64_t c : {3, 4})
    for (const int64_t auto_redraw : {1, 0}) {
      b->Args({400, 300, c, auto_redraw});
      b->Args({4000, 3000, c, auto_redraw});
    }
}

// BM_SweepWith/<set>/... for every kernel, and BM_KernelBound/<set>/... and
// BM_SweepKernel/<set>/... for every vector kernel with a bound, named by its
// instruction set.
bool RegisterKernels() {
  for (const auto& kernel : brightness::internal::SweepKernels()) {
    const std::string name(kernel.name());
    benchmark::RegisterBenchmark(("BM_SweepWith/" + name).c_str(), SweepWith, kernel)
        ->Apply(SweepSizes);
  }
  for (const auto& kernel : brightness::internal::SweepKernels()) {
    if (kernel.needs == base::internal::InstructionSet::kPlain ||
        kernel.needs == base::internal::InstructionSet::kSsse3) {
      continue;
    }
    const std::string name(kernel.name());
    benchmark::RegisterBenchmark(("BM_KernelBound/" + name).c_str(), KernelBound, kernel.needs)
        ->Apply(PictureSizes);
    benchmark::RegisterBenchmark(("BM_SweepKernel/" + name).c_str(), SweepKernel, kernel)
        ->Apply(PictureSizes);
  }
  return true;
}
const bool kKernelsRegistered = RegisterKernels();

BENCHMARK(BM_Memcpy)->Apply(PictureSizes);
#if defined(__x86_64__)
BENCHMARK(BM_CoreClock);
#endif
BENCHMARK(BM_RowMajorLut)->Apply(PictureSizes);
BENCHMARK(BM_Sweep)->Apply(SweepSizes);

}  // namespace
