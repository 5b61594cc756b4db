// One table type and one CPU check for every family of vector kernels (the
// sweep's and the device interface's row conversions): each family lists its
// variants fastest first, ending with the plain loop, and calls the first one
// this processor runs and that gives the plain loop's bytes, chosen once.
#ifndef BASE_CPU_KERNELS_INTERNAL_H_
#define BASE_CPU_KERNELS_INTERNAL_H_

#include <cstdio>
#include <span>
#include <string_view>

namespace base::internal {

// The instruction sets a kernel can be written for. An x86-64 vector kernel
// is compiled with the matching `target` attribute and called only where
// CpuRuns says that the processor (and the operating system, for the wider
// registers) can run it; a NEON kernel is compiled for 64-bit ARM only.
enum class InstructionSet { kPlain, kSsse3, kAvx2, kAvx512Vbmi, kNeon };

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
#if defined(__aarch64__)
    case InstructionSet::kNeon:
      return true;  // Advanced SIMD is part of every 64-bit ARM processor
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
    case InstructionSet::kNeon:
      return "neon";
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

// The first variant that this processor runs and for which
// `agrees_with_plain(variant.run, plain)` holds, `plain` being the table's
// last entry; the plain loop itself where none does. A processor can report an
// instruction set that it runs wrongly (an emulator, an erratum, a kernel
// miscompiled for a target the test machines lack), and a kernel that no test
// machine could run has never been checked: each candidate is tried on a few
// hundred bytes before it is trusted with pictures. One that gives other
// bytes is named on standard error, with `family` (what the kernels do).
template <typename Kernel, typename Agrees>
Kernel FastestAgreeingVariant(std::string_view family,
                              std::span<const KernelVariant<Kernel>> variants,
                              const Agrees& agrees_with_plain) {
  const Kernel plain = variants.back().run;
  for (const KernelVariant<Kernel>& variant : variants.first(variants.size() - 1)) {
    if (!variant.Runs()) continue;
    if (agrees_with_plain(variant.run, plain)) return variant.run;
    // Said once per family, at its first use: the program goes on with a
    // slower kernel, and whoever reads its output learns why.
    std::fprintf(stderr,
                 "The %.*s kernel of %.*s gives other bytes than the plain loop on this "
                 "processor; it is not used.\n",
                 static_cast<int>(variant.name().size()), variant.name().data(),
                 static_cast<int>(family.size()), family.data());
  }
  return plain;
}

}  // namespace base::internal

#endif  // BASE_CPU_KERNELS_INTERNAL_H_
