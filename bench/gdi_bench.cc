// The device interface's conversions between a 24-bit bottom-up DIB and a
// device bitmap, against a memcpy of the device bitmap's bytes measured in
// the same run. Arguments: width, height, bits per pixel.
//
// BM_DibToDevice is one StretchDIBits of the whole DIB onto a memory
// context's bitmap, BM_DeviceToDib one GetDIBits of the whole bitmap;
// BM_DeviceCopy copies the device bitmap's bytes to another of the same size.
// Each conversion row reports `x_copy`, its time over the copy's at the same
// arguments.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "bench/baseline_buffers.h"
#include "platform/gdi/gdi.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Args {
  int32_t width;
  int32_t height;
  int32_t bits_per_pixel;
};

Args ArgsOf(const benchmark::State& state) {
  return {static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)),
          static_cast<int32_t>(state.range(2))};
}

// A device bitmap with a memory context on it and a DIB of its size, both
// filled with pseudo-random pixels.
struct Fixture {
  explicit Fixture(const Args& args)
      : bitmap(gdi::CreateDeviceBitmap(args.width, args.height, args.bits_per_pixel)),
        dc(gdi::CreateMemoryDC(bitmap.get())),
        info(gdi::Dib24Info(args.width, args.height)),
        dib(static_cast<size_t>(*gdi::DibScanLineBytes(args.width)) *
            static_cast<size_t>(args.height)) {
    uint32_t seed = 12345;
    for (uint8_t& byte : dib) {
      seed = seed * 1664525u + 1013904223u;
      byte = static_cast<uint8_t>(seed >> 24);
    }
    gdi::StretchDIBits(dc.get(), 0, 0, args.width, args.height, 0, 0, args.width, args.height, dib,
                       info, gdi::DIB_RGB_COLORS, gdi::SRCCOPY);
  }
  gdi::UniqueObject bitmap;
  gdi::UniqueObject dc;
  gdi::BITMAPINFO info;
  std::vector<uint8_t> dib;
};

// Seconds per memcpy of a device bitmap of `args`, the best of several timed
// runs, for the x_copy counters.
double CopySeconds(const Args& args) {
  const size_t bytes =
      static_cast<size_t>(*gdi::DeviceScanLineBytes(args.width, args.bits_per_pixel)) *
      static_cast<size_t>(args.height);
  BaselineCopy& copy = BaselineCopy::Of(bytes);
  constexpr int kRuns = 200;
  double best = 1e30;
  for (int round = 0; round < 10; ++round) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kRuns; ++i) copy.Run();
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    best = std::min(best, elapsed.count() / kRuns);
  }
  return best;
}

// Runs `convert` for every iteration and reports its time per run over the
// copy's at the same arguments.
template <typename Convert>
void MeasureAgainstCopy(benchmark::State& state, const Args& args, Convert convert) {
  const double copy = CopySeconds(args);
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(convert());
    benchmark::ClobberMemory();
  }
  const double per_run = std::chrono::duration<double>(Clock::now() - start).count() /
                         static_cast<double>(state.iterations());
  state.counters["x_copy"] = per_run / copy;
}

void BM_DibToDevice(benchmark::State& state) {
  const Args args = ArgsOf(state);
  Fixture fixture(args);
  MeasureAgainstCopy(state, args, [&] {
    return gdi::StretchDIBits(fixture.dc.get(), 0, 0, args.width, args.height, 0, 0, args.width,
                              args.height, fixture.dib, fixture.info, gdi::DIB_RGB_COLORS,
                              gdi::SRCCOPY);
  });
}

void BM_DeviceToDib(benchmark::State& state) {
  const Args args = ArgsOf(state);
  Fixture fixture(args);
  MeasureAgainstCopy(state, args, [&] {
    return gdi::GetDIBits(fixture.dc.get(), fixture.bitmap.get(), 0,
                          static_cast<uint32_t>(args.height), fixture.dib, fixture.info,
                          gdi::DIB_RGB_COLORS);
  });
}

void BM_DeviceCopy(benchmark::State& state) {
  const Args args = ArgsOf(state);
  Fixture fixture(args);
  const auto view = gdi::AccessBitmap(fixture.bitmap.get());
  BaselineCopy& copy = BaselineCopy::Of(view->bits.size());
  for (auto _ : state) copy.Run();
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(copy.bytes()));
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"w", "h", "bpp"});
  for (const int64_t bpp : {32, 24, 16}) b->Args({400, 300, bpp});
  b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_DeviceCopy)->Apply(Sizes);
BENCHMARK(BM_DibToDevice)->Apply(Sizes);
BENCHMARK(BM_DeviceToDib)->Apply(Sizes);

}  // namespace
