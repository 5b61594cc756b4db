// brightness-bench's main: fixes where the benchmarks' buffers are placed,
// names the processor and the kernels chosen in the report's context, then
// runs the benchmarks.
//
// glibc serves a large allocation from a fresh mapping, page aligned, until
// one is freed; from then on it raises its threshold, and later buffers of
// the same size come from the heap at any 16-byte offset. Whether a picture
// and its copy then share their offsets within a page, and which cache sets
// they fall in, changed from one benchmark to the next and from one run to
// the next, and with it the baselines by up to 2x. A fixed threshold keeps
// every buffer of 64 KiB and more in a mapping of its own, placed alike in
// every run.
#include <benchmark/benchmark.h>
#include <malloc.h>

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

std::string SweepKernelName() {
  for (const auto& kernel : brightness::internal::SweepKernels()) {
    if (kernel.Runs()) return std::string(kernel.name());
  }
  return "plain";
}

}  // namespace

int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 64 * 1024);
  benchmark::AddCustomContext("processor", ProcessorName());
  benchmark::AddCustomContext("vector_extensions", VectorExtensions());
  benchmark::AddCustomContext("sweep_kernel", SweepKernelName());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
