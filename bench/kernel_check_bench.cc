// The choice of a kernel for each job, which the program makes once per job
// when it first does that job: the check of every variant this processor
// runs against the plain loop, then the timing of those that pass on the
// job's sample. BM_KernelChoices makes every job's choice, the most that the
// choices can add to a run of the program; BM_KernelChoice/<job> one job's,
// labelled with the variant it chose there.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "base/cpu_kernels_internal.h"
#include "brightness/sweep_kernels_internal.h"
#include "platform/gdi/row_kernels_internal.h"
#include "platform/gdi/store_compare_internal.h"

namespace {

struct Job {
  std::string name;
  std::function<std::string()> choose;  // the chosen variant's name
};

template <typename Kernel>
std::string NameIn(std::span<const base::internal::KernelVariant<Kernel>> variants, Kernel chosen) {
  for (const auto& variant : variants) {
    if (variant.run == chosen) return std::string(variant.name());
  }
  return "unknown";
}

std::vector<Job> Jobs() {
  std::vector<Job> jobs;
  const auto sweep = brightness::internal::SweepKernels();
  for (const int32_t c : {3, 4})
    for (const bool whole : {false, true}) {
      jobs.push_back(
          {std::string(whole ? "sweep_whole_" : "sweep_blocks_") + std::to_string(c), [=] {
             return NameIn(sweep, brightness::internal::ChooseSweepKernel(sweep, {whole, c}));
           }});
    }
  struct Row {
    const char* name;
    std::span<const gdi::internal::RowKernelVariant> variants;
    size_t src;
    size_t dst;
  };
  for (const Row& row : {Row{"Bgr24ToBgrx32", gdi::internal::Bgr24ToBgrx32Variants(), 3, 4},
                         Row{"Bgrx32ToBgr24", gdi::internal::Bgrx32ToBgr24Variants(), 4, 3},
                         Row{"Bgr24ToRgb565", gdi::internal::Bgr24ToRgb565Variants(), 3, 2},
                         Row{"Rgb565ToBgr24", gdi::internal::Rgb565ToBgr24Variants(), 2, 3}}) {
    jobs.push_back({row.name, [row] {
                      return NameIn(row.variants,
                                    gdi::internal::ChooseRowKernel(row.variants, row.src, row.dst));
                    }});
  }
  struct Store {
    const char* name;
    std::span<const gdi::internal::StoreCompareVariant> variants;
    size_t src;
    size_t dst;
  };
  for (const Store& store :
       {Store{"CopyCompare", gdi::internal::CopyCompareVariants(), 1, 1},
        Store{"Bgr24ToBgrx32Compare", gdi::internal::Bgr24ToBgrx32CompareVariants(), 3, 4},
        Store{"Bgr24ToBgrx32CompareLarge", gdi::internal::Bgr24ToBgrx32CompareLargeVariants(), 3,
              4}}) {
    jobs.push_back({store.name, [store] {
                      return NameIn(store.variants, gdi::internal::ChooseStoreCompareKernel(
                                                        store.variants, store.src, store.dst));
                    }});
  }
  return jobs;
}

void BM_KernelChoices(benchmark::State& state) {
  const std::vector<Job> jobs = Jobs();
  for (auto _ : state) {
    for (const Job& job : jobs) benchmark::DoNotOptimize(job.choose());
  }
}

void KernelChoice(benchmark::State& state, const Job& job) {
  std::string chosen;
  for (auto _ : state) chosen = job.choose();
  state.SetLabel(chosen);
}

bool RegisterChoices() {
  for (const Job& job : Jobs()) {
    benchmark::RegisterBenchmark(("BM_KernelChoice/" + job.name).c_str(), KernelChoice, job)
        ->Unit(benchmark::kMicrosecond);
  }
  return true;
}
const bool kChoicesRegistered = RegisterChoices();

BENCHMARK(BM_KernelChoices)->Unit(benchmark::kMicrosecond);

}  // namespace
