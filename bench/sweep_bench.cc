// The sweep against the two loops it is measured by: a memcpy of the same
// bytes (the floor) and a plain row-major loop through the same table.
// Arguments: width, height, bytes per pixel[, auto-redraw 1 or 0].
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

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

void BM_Sweep(benchmark::State& state) {
  brightness::PixelArray pixels = MakePixels(state);
  const brightness::BrightnessTable table = brightness::BuildBrightnessTable(1.5f);
  const bool auto_redraw = state.range(3) != 0;
  for (auto _ : state) {
    brightness::SweepChannels(
        pixels, table, pixels.Width() - 1, pixels.Height() - 1,
        [auto_redraw] { return auto_redraw; }, [] {});
    benchmark::DoNotOptimize(pixels.Data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, pixels);
}

void BM_Memcpy(benchmark::State& state) {
  const brightness::PixelArray pixels = MakePixels(state);
  std::vector<uint8_t> copy(pixels.Bytes().size());
  for (auto _ : state) {
    std::memcpy(copy.data(), pixels.Data(), copy.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, pixels);
}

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
BENCHMARK(BM_RowMajorLut)->Apply(PictureSizes);
BENCHMARK(BM_Sweep)->Apply(SweepSizes);

}  // namespace
