// The sweep against the loops it is measured by: a memcpy of the same bytes
// (the floor of any pass over them), the AVX2 kernel's own vector
// instructions run without memory (its bound on this processor), and a plain
// row-major loop through the same table.
// Arguments: width, height, bytes per pixel[, auto-redraw 1 or 0].
//
// Other programs share the machine, so a baseline timed in its own benchmark,
// seconds before or after, can see another load. The sweep's rows therefore
// also time their baselines themselves, in rounds that alternate the sweep and
// each baseline, and report the median of the rounds' ratios: `x_memcpy` and,
// with auto-redraw off, `x_bound`.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "base/cpu_kernels_internal.h"
#include "bench/baseline_buffers.h"
#include "brightness/level_table.h"
#include "brightness/pixel_array.h"
#include "brightness/sweep.h"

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

using Clock = std::chrono::steady_clock;

void Sweep(brightness::PixelArray& pixels, const brightness::BrightnessTable& table,
           bool auto_redraw) {
  brightness::SweepChannels(
      pixels, table, pixels.Width() - 1, pixels.Height() - 1, [auto_redraw] { return auto_redraw; },
      [] {});
  benchmark::DoNotOptimize(pixels.Data());
  benchmark::ClobberMemory();
}

#if defined(__x86_64__)
// The AVX2 kernel's vector instructions for `vectors` vectors of 32 bytes,
// each operation on registers only and none waiting for another: 16 vpshufb,
// 8 vpor, 7 vpblendvb (8 when the fourth byte is kept), 3 vpaddb and a vpxor,
// what the kernel issues per vector. However the kernel is scheduled, it
// cannot be faster than these alone on this processor's ports.
__attribute__((target("avx2"))) void KernelInstructions(size_t vectors, bool keep_fourth) {
  for (size_t i = 0; i < vectors; ++i) {
    asm volatile(
        "vpxor %%ymm15, %%ymm14, %%ymm0\n"
        "vpaddb %%ymm15, %%ymm14, %%ymm1\n"
        "vpaddb %%ymm15, %%ymm14, %%ymm2\n"
        "vpaddb %%ymm15, %%ymm14, %%ymm3\n"
        "vpshufb %%ymm15, %%ymm14, %%ymm4\n vpshufb %%ymm15, %%ymm14, %%ymm5\n"
        "vpshufb %%ymm15, %%ymm14, %%ymm6\n vpshufb %%ymm15, %%ymm14, %%ymm7\n"
        "vpor %%ymm15, %%ymm14, %%ymm8\n vpor %%ymm15, %%ymm14, %%ymm9\n"
        "vpblendvb %%ymm13, %%ymm15, %%ymm14, %%ymm10\n"
        "vpshufb %%ymm15, %%ymm14, %%ymm4\n vpshufb %%ymm15, %%ymm14, %%ymm5\n"
        "vpshufb %%ymm15, %%ymm14, %%ymm6\n vpshufb %%ymm15, %%ymm14, %%ymm7\n"
        "vpor %%ymm15, %%ymm14, %%ymm8\n vpor %%ymm15, %%ymm14, %%ymm9\n"
        "vpblendvb %%ymm13, %%ymm15, %%ymm14, %%ymm11\n"
        "vpblendvb %%ymm13, %%ymm15, %%ymm14, %%ymm12\n"
        "vpshufb %%ymm15, %%ymm14, %%ymm4\n vpshufb %%ymm15, %%ymm14, %%ymm5\n"
        "vpshufb %%ymm15, %%ymm14, %%ymm6\n vpshufb %%ymm15, %%ymm14, %%ymm7\n"
        "vpor %%ymm15, %%ymm14, %%ymm8\n vpor %%ymm15, %%ymm14, %%ymm9\n"
        "vpblendvb %%ymm13, %%ymm15, %%ymm14, %%ymm10\n"
        "vpblendvb %%ymm13, %%ymm15, %%ymm14, %%ymm11\n"
        "vpshufb %%ymm15, %%ymm14, %%ymm4\n vpshufb %%ymm15, %%ymm14, %%ymm5\n"
        "vpshufb %%ymm15, %%ymm14, %%ymm6\n vpshufb %%ymm15, %%ymm14, %%ymm7\n"
        "vpor %%ymm15, %%ymm14, %%ymm8\n vpor %%ymm15, %%ymm14, %%ymm9\n"
        "vpblendvb %%ymm13, %%ymm15, %%ymm14, %%ymm12\n"
        "vpblendvb %%ymm13, %%ymm15, %%ymm14, %%ymm10\n" ::
            : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9",
              "xmm10", "xmm11", "xmm12");
    if (keep_fourth) asm volatile("vpblendvb %%ymm13, %%ymm15, %%ymm14, %%ymm11" ::: "xmm11");
  }
  asm volatile("vzeroupper" ::: "memory");
}
#endif

// The median over rounds of (time of `subject`) / (time of `baseline`), each
// round timing one call of each, back to back.
template <typename Subject, typename Baseline>
double MedianRatio(Subject subject, Baseline baseline) {
  constexpr int kRounds = 31;
  std::vector<double> ratios;
  for (int round = 0; round < kRounds; ++round) {
    const Clock::time_point start = Clock::now();
    subject();
    const Clock::time_point middle = Clock::now();
    baseline();
    const Clock::time_point end = Clock::now();
    ratios.push_back(std::chrono::duration<double>(middle - start).count() /
                     std::chrono::duration<double>(end - middle).count());
  }
  std::nth_element(ratios.begin(), ratios.begin() + kRounds / 2, ratios.end());
  return ratios[kRounds / 2];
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
#if defined(__x86_64__)
  // Without flushes the block is whole rows, one run through the kernel.
  if (!auto_redraw && base::internal::CpuRuns(base::internal::InstructionSet::kAvx2)) {
    const size_t vectors = (pixels.Bytes().size() + 31) / 32;
    const bool keep_fourth = pixels.BytesPerPixel() == 4;
    state.counters["x_bound"] =
        MedianRatio(sweep, [&] { KernelInstructions(vectors, keep_fourth); });
  }
#endif
}

void BM_Memcpy(benchmark::State& state) {
  const brightness::PixelArray pixels = MakePixels(state);
  BaselineCopy& copy = BaselineCopy::Of(pixels.Bytes().size());
  for (auto _ : state) copy.Run();
  SetBytes(state, pixels);
}

#if defined(__x86_64__)
// The AVX2 kernel's instructions alone for a picture's bytes, and the cycles
// they take per 32 bytes at the clock measured just before.
void BM_KernelBound(benchmark::State& state) {
  if (!base::internal::CpuRuns(base::internal::InstructionSet::kAvx2)) {
    state.SkipWithError("this processor has no AVX2");
    return;
  }
  const auto bytes = static_cast<size_t>(state.range(0) * state.range(1) * state.range(2));
  const size_t vectors = (bytes + 31) / 32;
  const bool keep_fourth = state.range(2) == 4;
  for (auto _ : state) KernelInstructions(vectors, keep_fourth);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
  state.counters["vectors"] = static_cast<double>(vectors);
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

BENCHMARK(BM_Memcpy)->Apply(PictureSizes);
#if defined(__x86_64__)
BENCHMARK(BM_CoreClock);
BENCHMARK(BM_KernelBound)->Apply(PictureSizes);
#endif
BENCHMARK(BM_RowMajorLut)->Apply(PictureSizes);
BENCHMARK(BM_Sweep)->Apply(SweepSizes);

}  // namespace
