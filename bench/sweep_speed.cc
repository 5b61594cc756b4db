// sweep-speed: every sweep kernel that this processor runs over a whole
// 400 x 300 picture at 3 and 4 bytes a pixel, against memcpy of the same
// bytes, with nothing but the C++ library: it builds where Google Benchmark
// does not, such as a cross build run under an emulator (where its figures
// are the emulator's, not a processor's). Each line gives the medians of
// ROUNDS rounds (200 unless given) that alternate the kernel and the copy.
//   sweep-speed [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "brightness/sweep_kernels_internal.h"

namespace {

using Clock = std::chrono::steady_clock;

template <typename Work>
double Microseconds(const Work& work) {
  const Clock::time_point start = Clock::now();
  work();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

void Measure(const brightness::internal::SweepKernel& kernel, int32_t bytes_per_pixel, int rounds) {
  constexpr size_t kWidth = 400;
  constexpr size_t kHeight = 300;
  const size_t row = kWidth * static_cast<size_t>(bytes_per_pixel);
  std::vector<uint8_t> bytes(row * kHeight);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
  std::vector<uint8_t> copy(bytes.size());
  brightness::internal::ByteTable table{};
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(255 - i);
  const brightness::internal::RunBlock block{.bytes = bytes,
                                             .run_bytes = row,
                                             .stride = row,
                                             .rows = kHeight,
                                             .bytes_per_pixel = bytes_per_pixel};
  std::vector<double> sweep_us;
  std::vector<double> copy_us;
  std::vector<double> ratios;
  for (int r = 0; r < rounds; ++r) {
    const double s = Microseconds([&] { kernel.run(block, table); });
    const double c = Microseconds([&] { std::memcpy(copy.data(), bytes.data(), copy.size()); });
    sweep_us.push_back(s);
    copy_us.push_back(c);
    ratios.push_back(s / c);
  }
  // A byte of each result is printed, so that neither pass can be left out.
  std::printf("%-11s %zux%zux%d  sweep %9.1f us  memcpy %8.1f us  %6.2f x memcpy  (check %u)\n",
              std::string(kernel.name()).c_str(), kWidth, kHeight, bytes_per_pixel,
              Median(sweep_us), Median(copy_us), Median(ratios),
              unsigned{bytes[bytes.size() / 2]} + copy[copy.size() / 3]);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  for (const brightness::internal::SweepKernel& kernel : brightness::internal::SweepKernels()) {
    if (!kernel.Runs()) continue;
    for (const int32_t bytes_per_pixel : {3, 4}) Measure(kernel, bytes_per_pixel, rounds);
  }
  return 0;
}
