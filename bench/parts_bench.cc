// Each brightness change timed by its parts, on a headless picture box at
// the window's depth (32 bits per pixel), both changes, auto-redraw on and
// off. Arguments: width, height, auto-redraw 1 or 0.
//
// Every iteration is one round that times, back to back: (d) the whole change
// as the program calls it; then the same change by its parts, each a call of
// the library functions the change makes, in its order: (a) the picture read
// into the array, (b) the sweep with its flush points, flushing nothing,
// (c) the writes back, one for each flush the sweep made; then the baselines:
// a memcpy of the device bitmap's bytes (the part that moves them, once for
// (a), once for each write in (c)), the same sweep without flush points (one
// pass over the array) and the instructions of the kernel it runs (its bound,
// kernel_bounds.h). The time reported is (d); the counters are medians over
// the rounds: `read_us`, `sweep_us`, `write_us`, `whole_us`, `writes`;
// `x_parts` (d) / (a + b + c); `read_x_memcpy`, `write_x_memcpy` (over as
// many copies as writes), `sweep_x_pass` (b over the pass without flush
// points) and `pass_x_bound`. The whole change also reports its own parts
// (bitmap::ChangeCost), which the window shows: `cost_read_us`,
// `cost_sweep_us`, `cost_write_us`, and `x_cost`, (a + b + c) over the
// change's own time. All figures are on the steady clock, the cost's clock.
//
// The picture's levels are 1..127 and each round makes its whole change with
// the factor 2 and its change by parts with 0.5, which doubles every level
// and halves it back exactly: every drawing changes the pixels of its
// columns, nothing saturates, and every round starts from the same picture.
// The arrays are allocated as in the program: the DIB change's array is the
// caller's, kept from one change to the next, the device-bits change's its own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/cpu_kernels_internal.h"
#include "bench/baseline_buffers.h"
#include "bench/kernel_bounds.h"
#include "bench/picture_boxes.h"
#include "bitmap/bitmap_bits.h"
#include "bitmap/change_cost.h"
#include "bitmap/dib_transfer.h"
#include "bitmap/surface/picture_surface.h"
#include "bitmap/transfer_internal.h"
#include "brightness/level_table.h"
#include "brightness/pixel_array.h"
#include "brightness/sweep.h"
#include "brightness/sweep_kernels_internal.h"
#include "platform/gdi/gdi.h"
#include "platform/surface/picture_box.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr float kWholeFactor = 2.0f;
constexpr float kPartsFactor = 0.5f;

// Seconds that `step` takes, its writes to memory kept.
template <typename Step>
double Timed(Step&& step) {
  const Clock::time_point start = Clock::now();
  step();
  benchmark::ClobberMemory();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The box at the window's depth, its levels 1..127.
std::unique_ptr<surface::PictureBox> MakeBox(const benchmark::State& state) {
  return MakeLoadedBox(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)),
                       32, state.range(2) != 0, 1, 127);
}

// One round's times in seconds.
struct Round {
  double whole = 0;
  double read = 0;
  double sweep = 0;
  double write = 0;
  int writes = 0;
  double copy = 0;  // one memcpy of the device bitmap's bytes
  double pass = 0;  // the sweep without flush points
  double bound = 0;
  bitmap::ChangeCost cost;  // what the whole change reported of itself
};

double Median(std::vector<double> values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// The sweep as the change makes it, its flushes counted and nothing drawn.
int SweepCounted(bitmap::PictureSurface& box, brightness::PixelArray& pixels,
                 const brightness::BrightnessTable& table) {
  int flushes = 0;
  brightness::SweepChannels(
      pixels, table, brightness::LastIndexFromScale(box.ScaleWidth()),
      brightness::LastIndexFromScale(box.ScaleHeight()),
      [&box] { return box.AutoRedraw() == bitmap::kTrue; }, [&flushes] { ++flushes; });
  return flushes;
}

// Times the baselines of a round whose array is `pixels`, after its parts.
// The pass runs the parts' table through the array once more; the next round
// reads the array afresh.
void TimeBaselines(Round& round, bitmap::PictureSurface& box, brightness::PixelArray& pixels,
                   const brightness::BrightnessTable& table) {
  const gdi::BITMAP bm = bitmap::internal::ReadBitmapRecord(box);
  BaselineCopy& copy =
      BaselineCopy::Of(static_cast<size_t>(bm.bmWidthBytes) * static_cast<size_t>(bm.bmHeight));
  // Once untimed first: the parts find their bytes in the caches where they
  // fit, since the change itself touched them just before.
  copy.Run();
  round.copy = Timed([&copy] { copy.Run(); });
  round.pass = Timed([&] {
    brightness::SweepChannels(
        pixels, table, pixels.Width() - 1, pixels.Height() - 1, [] { return false; }, [] {});
  });
  const base::internal::InstructionSet kernel = RunningSweepKernel(pixels.BytesPerPixel());
  if (HasKernelBound(kernel)) {
    round.bound =
        Timed([&] { RunKernelBound(kernel, pixels.Bytes().size(), pixels.BytesPerPixel()); });
  }
}

void SetCounters(benchmark::State& state, const std::vector<Round>& rounds) {
  const auto median = [&rounds](auto of) {
    std::vector<double> values;
    for (const Round& round : rounds) values.push_back(of(round));
    return Median(std::move(values));
  };
  state.counters["whole_us"] = median([](const Round& r) { return r.whole * 1e6; });
  state.counters["read_us"] = median([](const Round& r) { return r.read * 1e6; });
  state.counters["sweep_us"] = median([](const Round& r) { return r.sweep * 1e6; });
  state.counters["write_us"] = median([](const Round& r) { return r.write * 1e6; });
  state.counters["writes"] = median([](const Round& r) { return static_cast<double>(r.writes); });
  state.counters["x_parts"] =
      median([](const Round& r) { return r.whole / (r.read + r.sweep + r.write); });
  state.counters["read_x_memcpy"] = median([](const Round& r) { return r.read / r.copy; });
  state.counters["write_x_memcpy"] =
      median([](const Round& r) { return r.write / (r.writes * r.copy); });
  state.counters["sweep_x_pass"] = median([](const Round& r) { return r.sweep / r.pass; });
  const auto us = [](std::chrono::nanoseconds part) {
    return std::chrono::duration<double, std::micro>(part).count();
  };
  state.counters["cost_read_us"] = median([&](const Round& r) { return us(r.cost.read); });
  state.counters["cost_sweep_us"] = median([&](const Round& r) { return us(r.cost.sweep); });
  state.counters["cost_write_us"] = median([&](const Round& r) { return us(r.cost.write_back); });
  state.counters["x_cost"] =
      median([&](const Round& r) { return (r.read + r.sweep + r.write) * 1e6 / us(r.cost.Own()); });
  if (rounds.front().bound > 0) {
    state.counters["pass_x_bound"] = median([](const Round& r) { return r.pass / r.bound; });
  }
}

// The rounds of one benchmark: `whole` makes the change and returns what it
// cost by its own account; `parts` makes it by its parts, filling in their
// times, and returns the array it swept; `done` frees what the parts hold
// that the change would not keep between changes.
template <typename Whole, typename Parts, typename Done>
void RunRounds(benchmark::State& state, surface::PictureBox& box, Whole whole, Parts parts,
               Done done) {
  const brightness::BrightnessTable table = brightness::BuildBrightnessTable(kPartsFactor);
  std::vector<Round> rounds;
  for (auto _ : state) {
    Round round;
    round.whole = Timed([&] { round.cost = whole(); });
    brightness::PixelArray& pixels = parts(round, table);
    TimeBaselines(round, box, pixels, table);
    done();
    state.SetIterationTime(round.whole);
    rounds.push_back(round);
  }
  SetCounters(state, rounds);
}

void BM_DIBChangeParts(benchmark::State& state) {
  const std::unique_ptr<surface::PictureBox> box = MakeBox(state);
  brightness::PixelArray pixel_data;  // the caller's, as the window keeps it
  RunRounds(
      state, *box,
      [&] { return bitmap::DrawDIBSectionBrightness(*box, *box, kWholeFactor, pixel_data); },
      [&](Round& round, const brightness::BrightnessTable& table) -> brightness::PixelArray& {
        round.read = Timed([&] { bitmap::GetImageData(*box, pixel_data); });
        round.sweep = Timed([&] { round.writes = SweepCounted(*box, pixel_data, table); });
        round.write = Timed([&] {
          for (int i = 0; i < round.writes; ++i) bitmap::SetImageData(*box, pixel_data);
        });
        return pixel_data;
      },
      [] {});
}

// The device-bits change's array and scan lines, read as the change reads
// them: the record, an array of its own, the bits through whole scan lines
// (straight into the array at 32 bits).
struct DeviceBits {
  explicit DeviceBits(surface::PictureBox& box)
      : bm(bitmap::internal::ReadBitmapRecord(box)),
        count(bm.bmWidthBytes * bm.bmHeight),
        scan_lines(static_cast<size_t>(bm.bmWidth) * static_cast<size_t>(bm.bmBitsPixel / 8),
                   static_cast<size_t>(bm.bmWidthBytes), static_cast<size_t>(count)) {
    bytes.Allocate(bm.bmBitsPixel / 8, bm.bmWidth, bm.bmHeight);
    scan_lines.ReadInto(bytes.Bytes(), [&](std::span<uint8_t> bits) {
      gdi::GetBitmapBits(box.Image().Handle, count, bits);
    });
  }

  // One write-back as the change makes it at a flush point.
  void WriteBack(surface::PictureBox& box) {
    scan_lines.WriteFrom(bytes.Bytes(), [&](std::span<const uint8_t> bits) {
      bitmap::FlushBitmapBytes(box, count, bits);
    });
  }

  gdi::BITMAP bm;
  int32_t count;
  bitmap::internal::ScanLines scan_lines;
  brightness::PixelArray bytes;
};

void BM_BitmapBitsChangeParts(benchmark::State& state) {
  const std::unique_ptr<surface::PictureBox> box = MakeBox(state);
  std::optional<DeviceBits> bits;
  RunRounds(
      state, *box, [&] { return bitmap::DrawBitmapBitsBrightness(*box, kWholeFactor); },
      [&](Round& round, const brightness::BrightnessTable& table) -> brightness::PixelArray& {
        round.read = Timed([&] { bits.emplace(*box); });
        round.sweep = Timed([&] { round.writes = SweepCounted(*box, bits->bytes, table); });
        round.write = Timed([&] {
          for (int i = 0; i < round.writes; ++i) bits->WriteBack(*box);
        });
        return bits->bytes;
      },
      [&bits] { bits.reset(); });  // the change frees its array on return
}

// 400 x 300, auto-redraw on and off. A 4000 x 3000 change with auto-redraw
// on takes about a second, so the large pictures have a longer minimum
// time, for several rounds in each repetition.
void SmallParts(benchmark::internal::Benchmark* b) {
  for (const int64_t auto_redraw : {1, 0}) b->Args({400, 300, auto_redraw});
  b->UseManualTime()->Unit(benchmark::kMicrosecond);
}

void LargeParts(benchmark::internal::Benchmark* b) {
  for (const int64_t auto_redraw : {1, 0}) b->Args({4000, 3000, auto_redraw});
  b->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(4.0);
}

BENCHMARK(BM_DIBChangeParts)->Apply(SmallParts);
BENCHMARK(BM_DIBChangeParts)->Apply(LargeParts);
BENCHMARK(BM_BitmapBitsChangeParts)->Apply(SmallParts);
BENCHMARK(BM_BitmapBitsChangeParts)->Apply(LargeParts);

}  // namespace
