// brightness-bench's main: names the processor, the kernel chosen for each
// job and what choosing them all cost at their first use in the report's
// context, then runs the benchmarks. It sets nothing for the whole
// process (allocator, environment, locale) that the program does not set, so
// that the code under test allocates and runs as in the program; the
// baselines place their own buffers (bench/baseline_buffers.h).
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <span>
#include <string>

#include "base/cpu_kernels_internal.h"
#include "brightness/sweep_kernels_internal.h"
#include "platform/gdi/row_kernels_internal.h"
#include "platform/gdi/store_compare_internal.h"

namespace {

std::string ProcessorName() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  }
  return "unknown";
}

// The vector extensions the kernels can use, as the CPU check finds them.
std::string VectorExtensions() {
  using base::internal::InstructionSet;
  std::string found;
  for (const InstructionSet set :
       {InstructionSet::kAvx512Vbmi, InstructionSet::kAvx2, InstructionSet::kSsse3}) {
    if (!base::internal::CpuRuns(set)) continue;
    if (!found.empty()) found += ' ';
    found += base::internal::NameOf(set);
  }
  return found.empty() ? "none" : found;
}

// The name of `chosen` among `variants`.
template <typename Kernel>
std::string NameIn(std::span<const base::internal::KernelVariant<Kernel>> variants, Kernel chosen) {
  for (const auto& variant : variants) {
    if (variant.run == chosen) return std::string(variant.name());
  }
  return "unknown";
}

// The kernel the program chooses for each job, as context entries
// `kernel_<job>`: the sweep's blocks and whole pictures at 3 and 4 bytes a
// pixel, each row conversion and each store that compares.
void AddChosenKernels() {
  using brightness::internal::SweepKernelFor;
  const auto sweep = brightness::internal::SweepKernels();
  for (const int32_t c : {3, 4}) {
    const std::string bytes = std::to_string(c);
    benchmark::AddCustomContext("kernel_sweep_blocks_" + bytes,
                                NameIn(sweep, SweepKernelFor({false, c})));
    benchmark::AddCustomContext("kernel_sweep_whole_" + bytes,
                                NameIn(sweep, SweepKernelFor({true, c})));
  }
  using gdi::internal::ChosenRowKernel;
  using gdi::internal::RowConversion;
  benchmark::AddCustomContext("kernel_Bgr24ToBgrx32",
                              NameIn(gdi::internal::Bgr24ToBgrx32Variants(),
                                     ChosenRowKernel(RowConversion::kBgr24ToBgrx32)));
  benchmark::AddCustomContext("kernel_Bgrx32ToBgr24",
                              NameIn(gdi::internal::Bgrx32ToBgr24Variants(),
                                     ChosenRowKernel(RowConversion::kBgrx32ToBgr24)));
  benchmark::AddCustomContext("kernel_Bgr24ToRgb565",
                              NameIn(gdi::internal::Bgr24ToRgb565Variants(),
                                     ChosenRowKernel(RowConversion::kBgr24ToRgb565)));
  benchmark::AddCustomContext("kernel_Rgb565ToBgr24",
                              NameIn(gdi::internal::Rgb565ToBgr24Variants(),
                                     ChosenRowKernel(RowConversion::kRgb565ToBgr24)));
  benchmark::AddCustomContext("kernel_CopyCompare", NameIn(gdi::internal::CopyCompareVariants(),
                                                           gdi::internal::ChosenCopyCompare()));
  benchmark::AddCustomContext("kernel_Bgr24ToBgrx32Compare",
                              NameIn(gdi::internal::Bgr24ToBgrx32CompareVariants(),
                                     gdi::internal::ChosenBgr24ToBgrx32Compare()));
  benchmark::AddCustomContext("kernel_Bgr24ToBgrx32CompareLarge",
                              NameIn(gdi::internal::Bgr24ToBgrx32CompareLargeVariants(),
                                     gdi::internal::ChosenBgr24ToBgrx32CompareLarge()));
}

}  // namespace

// Microseconds that the first use of a job spends choosing its kernel, in
// this fresh process as in the program: each check (the sweep's shared by
// its jobs), each timing, and the processor's first wide instructions. Of
// the sweep's and the row conversions' jobs, then of the writes' stores that
// compare, which choose theirs at their first call (here on empty rows).
struct FirstChoices {
  double sweep_and_rows_us;
  double stores_us;
};

FirstChoices FirstChoicesMicroseconds() {
  using Clock = std::chrono::steady_clock;
  const auto us = [](Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
  };
  const Clock::time_point start = Clock::now();
  for (const int32_t c : {3, 4})
    for (const bool whole : {false, true}) {
      benchmark::DoNotOptimize(brightness::internal::SweepKernelFor({whole, c}));
    }
  using gdi::internal::RowConversion;
  for (const RowConversion conversion :
       {RowConversion::kBgr24ToBgrx32, RowConversion::kBgrx32ToBgr24, RowConversion::kBgr24ToRgb565,
        RowConversion::kRgb565ToBgr24}) {
    benchmark::DoNotOptimize(gdi::internal::ChosenRowKernel(conversion));
  }
  const Clock::time_point rows_done = Clock::now();
  benchmark::DoNotOptimize(gdi::internal::CopyCompare({}, {}, {}));
  benchmark::DoNotOptimize(gdi::internal::Bgr24ToBgrx32Compare({}, {}, {}));
  benchmark::DoNotOptimize(gdi::internal::ChosenBgr24ToBgrx32CompareLarge());
  return {us(rows_done - start), us(Clock::now() - rows_done)};
}

int main(int argc, char** argv) {
  const FirstChoices choices = FirstChoicesMicroseconds();
  benchmark::AddCustomContext("kernel_choices_us",
                              std::to_string(choices.sweep_and_rows_us + choices.stores_us));
  benchmark::AddCustomContext("kernel_choices_stores_us", std::to_string(choices.stores_us));
  benchmark::AddCustomContext("processor", ProcessorName());
  benchmark::AddCustomContext("vector_extensions", VectorExtensions());
  AddChosenKernels();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
