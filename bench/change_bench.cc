// Each whole brightness change on a headless picture box, against the least
// any change flushing 17 times must move: 17 copies of the picture's bytes.
// Arguments: width, height, bits per pixel[, auto-redraw 1 or 0].
//
// The changes run with factor 1: the table is then the identity, so the
// picture never saturates and every iteration does the same work on the same
// bytes without reloading it (a table lookup costs the same whatever level
// it gives). Each change row also reports `x_floor`, a change's time over
// the floor's, the two timed back to back in alternating rounds (the median
// of the rounds' ratios), so that the load of other programs on the machine
// falls on both alike.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "bench/baseline_buffers.h"
#include "bench/median_ratio.h"
#include "bench/picture_boxes.h"
#include "bitmap/bitmap_bits.h"
#include "bitmap/dib_transfer.h"
#include "bitmap/surface/picture_surface.h"
#include "brightness/pixel_array.h"
#include "platform/surface/picture_box.h"

namespace {

constexpr int kFlushes = 17;  // 400 columns with auto-redraw on

size_t PictureBytes(int64_t width, int64_t height, int64_t bits_per_pixel) {
  return static_cast<size_t>(width * height * (bits_per_pixel / 8));
}

std::unique_ptr<surface::PictureBox> MakeBox(const benchmark::State& state) {
  return MakeLoadedBox(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)),
                       static_cast<int32_t>(state.range(2)), state.range(3) != 0, 0, 256);
}

void SeventeenCopies(BaselineCopy& copy) {
  for (int i = 0; i < kFlushes; ++i) copy.Run();
}

template <typename Change>
void MeasureChange(benchmark::State& state, Change change) {
  const std::unique_ptr<surface::PictureBox> box = MakeBox(state);
  const auto once = [&] {
    change(*box);
    benchmark::ClobberMemory();
  };
  for (auto _ : state) once();
  BaselineCopy& copy =
      BaselineCopy::Of(PictureBytes(state.range(0), state.range(1), state.range(2)));
  state.counters["x_floor"] = MedianRatio(once, [&copy] { SeventeenCopies(copy); });
}

void BM_DIBChange(benchmark::State& state) {
  brightness::PixelArray pixel_data;
  MeasureChange(state, [&pixel_data](surface::PictureBox& box) {
    bitmap::DrawDIBSectionBrightness(box, box, 1.0f, pixel_data);
  });
}

void BM_BitmapBitsChange(benchmark::State& state) {
  MeasureChange(state,
                [](surface::PictureBox& box) { bitmap::DrawBitmapBitsBrightness(box, 1.0f); });
}

void BM_FlushFloor(benchmark::State& state) {
  const size_t bytes = PictureBytes(state.range(0), state.range(1), state.range(2));
  BaselineCopy& copy = BaselineCopy::Of(bytes);
  for (auto _ : state) SeventeenCopies(copy);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFlushes *
                          static_cast<int64_t>(bytes));
}

void ChangeArgs(benchmark::internal::Benchmark* b) {
  for (const int64_t auto_redraw : {1, 0}) b->Args({400, 300, 32, auto_redraw});
  b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_FlushFloor)->Args({400, 300, 32})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DIBChange)->Apply(ChangeArgs);
BENCHMARK(BM_BitmapBitsChange)->Apply(ChangeArgs);

}  // namespace
