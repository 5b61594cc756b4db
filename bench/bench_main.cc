// brightness-bench's main: names the processor and the kernels chosen in the
// report's context, then runs the benchmarks. It sets nothing for the whole
// process (allocator, environment, locale) that the program does not set, so
// that the code under test allocates and runs as in the program; the
// baselines place their own buffers (bench/baseline_buffers.h).
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "base/cpu_kernels_internal.h"
#include "brightness/sweep_kernels_internal.h"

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

// The sweep kernel that the program chooses: the fastest that this processor
// runs and that gives the plain kernel's bytes.
std::string SweepKernelName() {
  const brightness::internal::BlockKernel chosen = brightness::internal::FastestSweepKernel();
  for (const auto& kernel : brightness::internal::SweepKernels()) {
    if (kernel.run == chosen) return std::string(kernel.name());
  }
  return "plain";
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::AddCustomContext("processor", ProcessorName());
  benchmark::AddCustomContext("vector_extensions", VectorExtensions());
  benchmark::AddCustomContext("sweep_kernel", SweepKernelName());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
