// One table type and one CPU check for every family of vector kernels (the
// sweep's and the device interface's row conversions): each family lists its
// variants fastest first, ending with the plain loop, and calls the first one
// this processor runs, chosen once.
#ifndef BASE_CPU_KERNELS_INTERNAL_H_
#define BASE_CPU_KERNELS_INTERNAL_H_

#include <span>
#include <string_view>

namespace base::internal {

// The instruction sets a kernel can be written for. A vector kernel is
// compiled with the matching `target` attribute and called only where
// CpuRuns says that the processor (and the operating system, for the wider
// registers) can run it.
enum class InstructionSet { kPlain, kSsse3, kAvx2, kAvx512Vbmi };

inline bool CpuRuns(InstructionSet set) {
  switch (set) {
    case InstructionSet::kPlain:
      return true;
#if defined(__x86_64__)
    case InstructionSet::kSsse3:
      return __builtin_cpu_supports("ssse3");
    case InstructionSet::kAvx2:
      return __builtin_cpu_supports("avx2");
    case InstructionSet::kAvx512Vbmi:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vbmi");
#endif
    default:
      return false;
  }
}

constexpr std::string_view NameOf(InstructionSet set) {
  switch (set) {
    case InstructionSet::kPlain:
      return "plain";
    case InstructionSet::kSsse3:
      return "ssse3";
    case InstructionSet::kAvx2:
      return "avx2";
    case InstructionSet::kAvx512Vbmi:
      return "avx512vbmi";
  }
  return "unknown";
}

// One variant of a kernel: the whole run it does (`Kernel` is a function
// pointer type) and the instruction set it needs.
template <typename Kernel>
struct KernelVariant {
  InstructionSet needs;
  Kernel run;

  std::string_view name() const { return NameOf(needs); }
  bool Runs() const { return CpuRuns(needs); }
};

// The first variant that this processor runs. The tables end with the plain
// loop, which runs everywhere, so one is always found.
template <typename Kernel>
Kernel FastestVariant(std::span<const KernelVariant<Kernel>> variants) {
  for (const KernelVariant<Kernel>& variant : variants) {
    if (variant.Runs()) return variant.run;
  }
  return variants.back().run;
}

}  // namespace base::internal

#endif  // BASE_CPU_KERNELS_INTERNAL_H_
