// The device interface's conversions between a 24-bit bottom-up DIB and a
// device bitmap, against a memcpy of the device bitmap's bytes measured in
// the same run. Arguments: width, height, bits per pixel.
//
// BM_DibToDevice is one StretchDIBits of the whole DIB onto a memory
// context's bitmap, BM_DeviceToDib one GetDIBits of the whole bitmap;
// BM_DeviceCopy copies the device bitmap's bytes to another of the same size.
// Each conversion row reports `x_copy`, its time over the copy's at the same
// arguments.
//
// BM_RowConversion/<conversion>/<set>/w/h runs one row kernel of the given
// instruction set over a picture's rows, each variant side by side, at the
// program's picture size and at 4000 x 3000, with `x_memcpy`: its time over
// a memcpy of the device side's bytes, timed in alternating rounds.
//
// BM_StoreCompare/<job>/<set>/w/h/apart runs one store-and-compare kernel in
// the same way, writing a picture that differs from the old one in every
// pixel: in place (apart 0), or into other bytes than the old ones (apart 1),
// as a write into a bitmap that shared its bytes does.
//
// BM_WriteBackLayout/<layout>/w/h writes a whole 24-bit DIB into 32-bit
// device bytes, in place, in three layouts that add one at a time what a
// write at a flush point meets: (0) the chosen store-and-compare kernel over
// the DIB's rows in the buffer's order, into one buffer; (1) StretchDIBits
// into one bitmap, which reads the DIB's lines bottom-up, the last first;
// (2) StretchDIBits into two bitmaps in turn, as the writes into an image
// that shares its bytes with its picture after every flush take the other
// buffer each time. Each reports `x_memcpy`, its time over a memcpy of the
// device bytes, each timed after a call of its own (MedianRatioWarm), as the
// writes of BM_…ChangeParts follow one another and their copy is measured.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bench/baseline_buffers.h"
#include "bench/median_ratio.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/row_kernels_internal.h"
#include "platform/gdi/store_compare_internal.h"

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

// One conversion: its name, its variants and the bytes of its pixels.
struct Conversion {
  const char* name;
  std::span<const gdi::internal::RowKernelVariant> variants;
  size_t src_pixel;
  size_t dst_pixel;
};

void RowConversion(benchmark::State& state, const Conversion& conversion,
                   const gdi::internal::RowKernelVariant& variant) {
  if (!variant.Runs()) {
    state.SkipWithError("this processor does not run the kernel");
    return;
  }
  const auto width = static_cast<size_t>(state.range(0));
  const auto height = static_cast<size_t>(state.range(1));
  const size_t src_row = width * conversion.src_pixel;
  const size_t dst_row = width * conversion.dst_pixel;
  std::vector<uint8_t> src(src_row * height);
  uint32_t seed = 12345;
  for (uint8_t& byte : src) {
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<uint8_t>(seed >> 24);
  }
  std::vector<uint8_t> dst(dst_row * height);
  const auto run = [&] {
    for (size_t y = 0; y < height; ++y) {
      variant.run(std::span<const uint8_t>(src).subspan(y * src_row, src_row),
                  std::span<uint8_t>(dst).subspan(y * dst_row, dst_row));
    }
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  };
  for (auto _ : state) run();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(dst.size()));
  const size_t device_pixel = std::max(conversion.src_pixel, conversion.dst_pixel) == 4 ? 4 : 2;
  BaselineCopy& copy = BaselineCopy::Of(width * height * device_pixel);
  state.counters["x_memcpy"] = MedianRatio(run, [&] { copy.Run(); });
}

bool RegisterRowConversions() {
  const Conversion conversions[] = {
      {"Bgr24ToBgrx32", gdi::internal::Bgr24ToBgrx32Variants(), 3, 4},
      {"Bgrx32ToBgr24", gdi::internal::Bgrx32ToBgr24Variants(), 4, 3},
      {"Bgr24ToRgb565", gdi::internal::Bgr24ToRgb565Variants(), 3, 2},
      {"Rgb565ToBgr24", gdi::internal::Rgb565ToBgr24Variants(), 2, 3},
  };
  for (const Conversion& conversion : conversions) {
    for (const gdi::internal::RowKernelVariant& variant : conversion.variants) {
      const std::string name =
          "BM_RowConversion/" + std::string(conversion.name) + "/" + std::string(variant.name());
      benchmark::RegisterBenchmark(name.c_str(), RowConversion, conversion, variant)
          ->Args({400, 300})
          ->Args({4000, 3000})
          ->Unit(benchmark::kMicrosecond);
    }
  }
  return true;
}
const bool kRowConversionsRegistered = RegisterRowConversions();

struct StoreJob {
  const char* name;
  std::span<const gdi::internal::StoreCompareVariant> variants;
  size_t src_unit;
  size_t dst_unit;
};

void StoreCompare(benchmark::State& state, const StoreJob& job,
                  const gdi::internal::StoreCompareVariant& variant) {
  if (!variant.Runs()) {
    state.SkipWithError("this processor does not run the kernel");
    return;
  }
  const auto width = static_cast<size_t>(state.range(0));
  const auto height = static_cast<size_t>(state.range(1));
  const bool apart = state.range(2) != 0;
  // A copy's unit is a byte of a 32-bit picture's row.
  const size_t units = job.src_unit == 1 ? 4 * width : width;
  const size_t src_row = units * job.src_unit;
  const size_t dst_row = units * job.dst_unit;
  std::vector<uint8_t> src(src_row * height);
  uint32_t seed = 12345;
  for (uint8_t& byte : src) {
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<uint8_t>(seed >> 24);
  }
  // Two sources that differ in every byte, taken in turn, so that every
  // pixel differs from what it overwrites.
  std::vector<uint8_t> other(src.size());
  std::ranges::transform(src, other.begin(), [](uint8_t b) { return static_cast<uint8_t>(~b); });
  std::vector<uint8_t> dst(dst_row * height);
  std::vector<uint8_t> old(dst_row * height);
  bool flip = false;
  const auto run = [&] {
    flip = !flip;
    const std::span<const uint8_t> from(flip ? src : other);
    for (size_t y = 0; y < height; ++y) {
      const std::span<uint8_t> row = std::span<uint8_t>(dst).subspan(y * dst_row, dst_row);
      benchmark::DoNotOptimize(variant.run(
          from.subspan(y * src_row, src_row),
          apart ? std::span<const uint8_t>(old).subspan(y * dst_row, dst_row) : row, row));
    }
    benchmark::ClobberMemory();
  };
  for (auto _ : state) run();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(dst.size()));
  BaselineCopy& copy = BaselineCopy::Of(width * height * 4);
  state.counters["x_memcpy"] = MedianRatio(run, [&] { copy.Run(); });
}

bool RegisterStoreCompares() {
  const StoreJob jobs[] = {
      {"CopyCompare", gdi::internal::CopyCompareVariants(), 1, 1},
      {"Bgr24ToBgrx32Compare", gdi::internal::Bgr24ToBgrx32CompareVariants(), 3, 4},
      {"Bgr24ToBgrx32CompareLarge", gdi::internal::Bgr24ToBgrx32CompareLargeVariants(), 3, 4},
  };
  for (const StoreJob& job : jobs) {
    for (const gdi::internal::StoreCompareVariant& variant : job.variants) {
      const std::string name =
          "BM_StoreCompare/" + std::string(job.name) + "/" + std::string(variant.name());
      benchmark::RegisterBenchmark(name.c_str(), StoreCompare, job, variant)
          ->ArgNames({"w", "h", "apart"})
          ->Args({400, 300, 0})
          ->Args({400, 300, 1})
          ->Args({4000, 3000, 0})
          ->Args({4000, 3000, 1})
          ->Unit(benchmark::kMicrosecond);
    }
  }
  return true;
}
const bool kStoreComparesRegistered = RegisterStoreCompares();

// The median over rounds of the time of `subject` over that of a memcpy of
// `copy`, each timed on its second call in a row, so that each finds in the
// caches what its own last call left there, as one of a change's writes
// after another does and as the copy it is measured against in
// BM_…ChangeParts does.
template <typename Subject>
double MedianRatioWarm(Subject subject, BaselineCopy& copy) {
  constexpr int kRounds = 101;
  std::vector<double> ratios;
  for (int round = 0; round < kRounds; ++round) {
    subject();
    const Clock::time_point start = Clock::now();
    subject();
    const Clock::time_point middle = Clock::now();
    copy.Run();
    const Clock::time_point copied = Clock::now();
    copy.Run();
    const Clock::time_point end = Clock::now();
    ratios.push_back(std::chrono::duration<double>(middle - start).count() /
                     std::chrono::duration<double>(end - copied).count());
  }
  const auto median = ratios.begin() + kRounds / 2;
  std::nth_element(ratios.begin(), median, ratios.end());
  return *median;
}

void BM_WriteBackLayout(benchmark::State& state) {
  const int64_t layout = state.range(0);
  const Args args{static_cast<int32_t>(state.range(1)), static_cast<int32_t>(state.range(2)), 32};
  Fixture fixtures[2] = {Fixture(args), Fixture(args)};
  const auto height = static_cast<size_t>(args.height);
  const size_t src_row = 3 * static_cast<size_t>(args.width);
  const size_t dst_row = 4 * static_cast<size_t>(args.width);
  std::vector<uint8_t> bits(dst_row * height);
  bool other = false;
  const auto run = [&] {
    if (layout == 0) {
      const std::span<const uint8_t> dib(fixtures[0].dib);
      const gdi::internal::StoreCompareKernel store =
          gdi::internal::Bgr24ToBgrx32CompareFor((src_row + dst_row) * height);
      for (size_t y = 0; y < height; ++y) {
        const std::span<uint8_t> row = std::span<uint8_t>(bits).subspan(y * dst_row, dst_row);
        benchmark::DoNotOptimize(store(dib.subspan(y * src_row, src_row), row, row));
      }
    } else {
      if (layout == 2) other = !other;
      const Fixture& into = fixtures[other ? 1 : 0];
      benchmark::DoNotOptimize(gdi::StretchDIBits(into.dc.get(), 0, 0, args.width, args.height, 0,
                                                  0, args.width, args.height, fixtures[0].dib,
                                                  into.info, gdi::DIB_RGB_COLORS, gdi::SRCCOPY));
    }
    benchmark::ClobberMemory();
  };
  run();
  run();
  for (auto _ : state) run();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(dst_row * height));
  state.counters["x_memcpy"] = MedianRatioWarm(run, BaselineCopy::Of(dst_row * height));
}

BENCHMARK(BM_WriteBackLayout)
    ->ArgNames({"layout", "w", "h"})
    ->ArgsProduct({{0, 1, 2}, {400}, {300}})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_DeviceCopy)->Apply(Sizes);
BENCHMARK(BM_DibToDevice)->Apply(Sizes);
BENCHMARK(BM_DeviceToDib)->Apply(Sizes);

}  // namespace
