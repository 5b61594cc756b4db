// The vector instructions of each sweep kernel, written out to run without
// memory (kernel_bounds.h).
#include "bench/kernel_bounds.h"

#include "brightness/sweep_kernels_internal.h"

namespace {

using base::internal::InstructionSet;

#if defined(__x86_64__)
// The AVX2 kernel per vector of 32 bytes: 16 vpshufb, 8 vpor, 7 vpblendvb (8
// when the fourth byte is kept), 3 vpaddb and a vpxor.
__attribute__((target("avx2"))) void Avx2Instructions(size_t vectors, bool keep_fourth) {
  for (size_t i = 0; i < vectors; ++i) {
    asm volatile(
        "vpxor %%ymm15, %%ymm14, %%ymm0\n"
        "vpaddb %%ymm15, %%ymm14, %%ymm1\n"
        "vpaddb %%ymm15, %%ymm14, %%ymm2\n"
        "vpaddb %%ymm15, %%ymm14, %%ymm3\n"
        "vpshufb %%ymm15, %%ymm14, %%ymm4\n vpshufb %%ymm15, %%ymm14, %%ymm5\n"
        "vpshufb %%ymm15, %%ymm14, %%ymm6\n vpshufb %%ymm15, %%ymm14, %%ymm7\n"
        "vpor %%ymm15, %%ymm14, %%ymm8\n vpor %%ymm15, %%ymm14, %%ymm9\n"
        "vpblendvb %%ymm13, %%ymm15, %%ymm14, %%ymm10\n"
        "vpshufb %%ymm15, %%ymm14, %%ymm4\n vpshufb %%ymm15, %%ymm14, %%ymm5\n"
        "vpshufb %%ymm15, %%ymm14, %%ymm6\n vpshufb %%ymm15, %%ymm14, %%ymm7\n"
        "vpor %%ymm15, %%ymm14, %%ymm8\n vpor %%ymm15, %%ymm14, %%ymm9\n"
        "vpblendvb %%ymm13, %%ymm15, %%ymm14, %%ymm11\n"
        "vpblendvb %%ymm13, %%ymm15, %%ymm14, %%ymm12\n"
        "vpshufb %%ymm15, %%ymm14, %%ymm4\n vpshufb %%ymm15, %%ymm14, %%ymm5\n"
        "vpshufb %%ymm15, %%ymm14, %%ymm6\n vpshufb %%ymm15, %%ymm14, %%ymm7\n"
        "vpor %%ymm15, %%ymm14, %%ymm8\n vpor %%ymm15, %%ymm14, %%ymm9\n"
        "vpblendvb %%ymm13, %%ymm15, %%ymm14, %%ymm10\n"
        "vpblendvb %%ymm13, %%ymm15, %%ymm14, %%ymm11\n"
        "vpshufb %%ymm15, %%ymm14, %%ymm4\n vpshufb %%ymm15, %%ymm14, %%ymm5\n"
        "vpshufb %%ymm15, %%ymm14, %%ymm6\n vpshufb %%ymm15, %%ymm14, %%ymm7\n"
        "vpor %%ymm15, %%ymm14, %%ymm8\n vpor %%ymm15, %%ymm14, %%ymm9\n"
        "vpblendvb %%ymm13, %%ymm15, %%ymm14, %%ymm12\n"
        "vpblendvb %%ymm13, %%ymm15, %%ymm14, %%ymm10\n" ::
            : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9",
              "xmm10", "xmm11", "xmm12");
    if (keep_fourth) asm volatile("vpblendvb %%ymm13, %%ymm15, %%ymm14, %%ymm11" ::: "xmm11");
  }
  asm volatile("vzeroupper" ::: "memory");
}

// The AVX-512 VBMI kernel per vector of 64 bytes, as the compiler emits its
// loop: two register copies of table quarters, vpmovb2m for the sign mask,
// two vpermt2b and two masked byte moves (the pick of a half and the fourth
// byte put back, issued at 3 bytes a pixel too, under an empty mask).
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void Avx512VbmiInstructions(size_t vectors) {
  for (size_t i = 0; i < vectors; ++i) {
    asm volatile(
        "vmovdqa64 %%zmm5, %%zmm0\n"
        "vmovdqa64 %%zmm3, %%zmm2\n"
        "vpmovb2m %%zmm1, %%k1\n"
        "vpermt2b %%zmm6, %%zmm1, %%zmm0\n"
        "vpermt2b %%zmm4, %%zmm1, %%zmm2\n"
        "vmovdqu8 %%zmm2, %%zmm0%{%%k1%}\n"
        "vmovdqu8 %%zmm1, %%zmm0%{%%k2%}\n" ::
            : "xmm0", "xmm2", "k1");
  }
  asm volatile("vzeroupper" ::: "memory");
}
#endif

}  // namespace

InstructionSet RunningSweepKernel(int bytes_per_pixel) {
  const brightness::internal::BlockKernel chosen =
      brightness::internal::SweepKernelFor({.whole = true, .bytes_per_pixel = bytes_per_pixel});
  for (const auto& kernel : brightness::internal::SweepKernels()) {
    if (kernel.run == chosen) return kernel.needs;
  }
  return InstructionSet::kPlain;
}

bool HasKernelBound(InstructionSet set) {
#if defined(__x86_64__)
  return (set == InstructionSet::kAvx2 || set == InstructionSet::kAvx512Vbmi) &&
         base::internal::CpuRuns(set);
#else
  (void)set;
  return false;
#endif
}

void RunKernelBound(InstructionSet set, size_t bytes, int bytes_per_pixel) {
#if defined(__x86_64__)
  if (set == InstructionSet::kAvx2) Avx2Instructions((bytes + 31) / 32, bytes_per_pixel == 4);
  if (set == InstructionSet::kAvx512Vbmi) Avx512VbmiInstructions((bytes + 63) / 64);
#else
  (void)set;
  (void)bytes;
  (void)bytes_per_pixel;
#endif
}
