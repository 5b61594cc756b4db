// One table type, one CPU check and one choice for every job done by vector
// kernels (the sweep's blocks and whole pictures, the device interface's row
// conversions): each job lists its variants fastest first, ending with the
// plain loop, and calls, from its first use on, the fastest variant that this
// processor runs and that gives the plain loop's bytes.
//
// The choice, made once for each job:
//  1. Every variant the processor runs is tried on a few hundred bytes
//     against the plain loop; one that gives other bytes is named on standard
//     error and not used.
//  2. Of those that pass (the plain loop always does), the one that runs the
//     job's sample fastest, timed in a few short rounds that alternate the
//     candidates, each candidate's best round counting. A job without a
//     sample takes the first that passes.
//  3. BRIGHTNESS_KERNELS, read once per process, names an instruction set
//     (plain, ssse3, avx2, avx512vbmi, neon) whose variant every job that has
//     one uses instead, when it passes the check, so that one build compares
//     kernel against kernel. A name that is unknown, or of a set this
//     processor cannot run, is said once on standard error and the choice is
//     made as usual; a forced variant that fails the check falls back in the
//     same way, with the check's own line.
#ifndef BASE_CPU_KERNELS_INTERNAL_H_
#define BASE_CPU_KERNELS_INTERNAL_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace base::internal {

// The instruction sets a kernel can be written for. An x86-64 vector kernel
// is compiled with the matching `target` attribute and called only where
// CpuRuns says that the processor (and the operating system, for the wider
// registers) can run it; a NEON kernel is compiled for 64-bit ARM only.
enum class InstructionSet { kPlain, kSsse3, kAvx2, kAvx512Vbmi, kNeon };

bool CpuRuns(InstructionSet set);

std::string_view NameOf(InstructionSet set);

// One variant of a kernel: the whole run it does (`Kernel` is a function
// pointer type) and the instruction set it needs.
template <typename Kernel>
struct KernelVariant {
  InstructionSet needs;
  Kernel run;

  std::string_view name() const { return NameOf(needs); }
  bool Runs() const { return CpuRuns(needs); }
};

// What BRIGHTNESS_KERNELS asks for: the set to force, if any, and the line
// to say on standard error when the value cannot be followed.
struct KernelSetting {
  std::optional<InstructionSet> forced;
  std::string complaint;  // empty when there is nothing to say
};

// The setting for `value` (null or empty: none) on this processor.
KernelSetting KernelSettingOf(const char* value);

// KernelSettingOf(BRIGHTNESS_KERNELS), read at the first call, when its
// complaint, if any, is said.
const KernelSetting& ProcessKernelSetting();

// Fills `bytes`, seen as units of `unit_bytes` bytes, so that byte k of unit
// u holds u + step * k (modulo 256): the pattern the checks run the kernels
// on, which over 256 units holds every value in every byte of a unit.
void FillUnitPattern(std::span<uint8_t> bytes, size_t unit_bytes, uint8_t step);

// Seconds one run of candidate i takes, for each i < `candidates`, the best
// of a few alternating rounds after an untimed run of each; a candidate that
// is several times slower than the best after two rounds is not timed again,
// and the rounds end when one candidate is left.
using RunCandidate = std::function<void(size_t)>;
std::vector<double> BestTimesOfRounds(size_t candidates, const RunCandidate& run);

// How a job's candidates are timed: the seconds of each of the given
// variants' indices, in their order.
using TimeCandidates = std::function<std::vector<double>(std::span<const size_t>)>;

// The index of the variant a job uses (the header's rule). `sets` are the
// variants' instruction sets, the plain loop's last; `agrees(i)` checks
// variant i against the plain loop; `time` may be empty.
size_t ChooseVariant(std::string_view job, std::span<const InstructionSet> sets,
                     const std::function<bool(size_t)>& agrees, const TimeCandidates& time,
                     const KernelSetting& setting);

// The variant of `variants` that a job uses: `agrees_with_plain(candidate,
// plain)` is the check, `run_sample(kernel)` one run of the job's sample
// (empty: no timing, the first that passes).
template <typename Kernel, typename Agrees>
Kernel ChooseKernel(std::string_view job, std::span<const KernelVariant<Kernel>> variants,
                    const Agrees& agrees_with_plain, const std::function<void(Kernel)>& run_sample,
                    const KernelSetting& setting = ProcessKernelSetting()) {
  std::vector<InstructionSet> sets;
  for (const KernelVariant<Kernel>& variant : variants) sets.push_back(variant.needs);
  const Kernel plain = variants.back().run;
  TimeCandidates time;
  if (run_sample) {
    time = [&](std::span<const size_t> indices) {
      return BestTimesOfRounds(indices.size(),
                               [&](size_t i) { run_sample(variants[indices[i]].run); });
    };
  }
  return variants[ChooseVariant(
                      job, sets,
                      [&](size_t i) { return agrees_with_plain(variants[i].run, plain); }, time,
                      setting)]
      .run;
}

// The first variant that this processor runs and that passes the check (the
// plain loop where none does), or the one BRIGHTNESS_KERNELS forces: the
// choice for a job that has no sample to time.
template <typename Kernel, typename Agrees>
Kernel FastestAgreeingVariant(std::string_view family,
                              std::span<const KernelVariant<Kernel>> variants,
                              const Agrees& agrees_with_plain) {
  return ChooseKernel<Kernel>(family, variants, agrees_with_plain, {});
}

}  // namespace base::internal

#endif  // BASE_CPU_KERNELS_INTERNAL_H_
