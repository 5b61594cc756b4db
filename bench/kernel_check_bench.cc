// The check that a vector kernel gives the plain loop's bytes, which the
// program runs once per family of kernels when it first uses one: the sweep's
// and each of the four row conversions of the device interface, on this
// processor's fastest kernels. The sum of the two rows is what the checks add
// to a run of the program.
#include <benchmark/benchmark.h>

#include <string>

#include "base/cpu_kernels_internal.h"
#include "bench/kernel_bounds.h"
#include "brightness/sweep_kernels_internal.h"
#include "platform/gdi/row_kernels_internal.h"

namespace {

void BM_SweepKernelCheck(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        brightness::internal::ChooseSweepKernel(brightness::internal::SweepKernels()));
  }
  // The kernel the check lets through here, not merely the first one tried.
  state.SetLabel(std::string(base::internal::NameOf(RunningSweepKernel())));
}

void BM_RowKernelChecks(benchmark::State& state) {
  using gdi::internal::ChooseRowKernel;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ChooseRowKernel(gdi::internal::Bgr24ToBgrx32Variants(), 3, 4));
    benchmark::DoNotOptimize(ChooseRowKernel(gdi::internal::Bgrx32ToBgr24Variants(), 4, 3));
    benchmark::DoNotOptimize(ChooseRowKernel(gdi::internal::Bgr24ToRgb565Variants(), 3, 2));
    benchmark::DoNotOptimize(ChooseRowKernel(gdi::internal::Rgb565ToBgr24Variants(), 2, 3));
  }
}

BENCHMARK(BM_SweepKernelCheck)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RowKernelChecks)->Unit(benchmark::kMicrosecond);

}  // namespace
