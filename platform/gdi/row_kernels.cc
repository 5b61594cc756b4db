// The row conversions' tables of kernels, their check before first use, and
// each conversion's choice of one. The kernels: a plain loop for each
// conversion; on x86-64 SSSE3, AVX2 and AVX-512 VBMI byte-shuffle versions of
// the 24 <-> 32-bit ones and SSSE3 versions of the 16-bit ones; on 64-bit
// ARM NEON versions of all four (row_kernel_variants_internal.h).
#include "platform/gdi/row_kernels_internal.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/gdi/row_kernel_variants_internal.h"

namespace gdi::internal {
namespace {

using base::internal::InstructionSet;

#if defined(__x86_64__)

constexpr RowKernelVariant kBgr24ToBgrx32[] = {
    {InstructionSet::kAvx512Vbmi, Bgr24ToBgrx32Avx512},
    {InstructionSet::kAvx2, Bgr24ToBgrx32Avx2},
    {InstructionSet::kSsse3, Bgr24ToBgrx32Ssse3},
    {InstructionSet::kPlain, Bgr24ToBgrx32Plain},
};
constexpr RowKernelVariant kBgrx32ToBgr24[] = {
    {InstructionSet::kAvx512Vbmi, Bgrx32ToBgr24Avx512},
    {InstructionSet::kAvx2, Bgrx32ToBgr24Avx2},
    {InstructionSet::kSsse3, Bgrx32ToBgr24Ssse3},
    {InstructionSet::kPlain, Bgrx32ToBgr24Plain},
};
constexpr RowKernelVariant kBgr24ToRgb565[] = {
    {InstructionSet::kSsse3, Bgr24ToRgb565Ssse3},
    {InstructionSet::kPlain, Bgr24ToRgb565Plain},
};
constexpr RowKernelVariant kRgb565ToBgr24[] = {
    {InstructionSet::kSsse3, Rgb565ToBgr24Ssse3},
    {InstructionSet::kPlain, Rgb565ToBgr24Plain},
};

#elif defined(__aarch64__)

constexpr RowKernelVariant kBgr24ToBgrx32[] = {
    {InstructionSet::kNeon, Bgr24ToBgrx32Neon},
    {InstructionSet::kPlain, Bgr24ToBgrx32Plain},
};
constexpr RowKernelVariant kBgrx32ToBgr24[] = {
    {InstructionSet::kNeon, Bgrx32ToBgr24Neon},
    {InstructionSet::kPlain, Bgrx32ToBgr24Plain},
};
constexpr RowKernelVariant kBgr24ToRgb565[] = {
    {InstructionSet::kNeon, Bgr24ToRgb565Neon},
    {InstructionSet::kPlain, Bgr24ToRgb565Plain},
};
constexpr RowKernelVariant kRgb565ToBgr24[] = {
    {InstructionSet::kNeon, Rgb565ToBgr24Neon},
    {InstructionSet::kPlain, Rgb565ToBgr24Plain},
};

#else  // neither x86-64 nor 64-bit ARM: the plain loops only

constexpr RowKernelVariant kBgr24ToBgrx32[] = {{InstructionSet::kPlain, Bgr24ToBgrx32Plain}};
constexpr RowKernelVariant kBgrx32ToBgr24[] = {{InstructionSet::kPlain, Bgrx32ToBgr24Plain}};
constexpr RowKernelVariant kBgr24ToRgb565[] = {{InstructionSet::kPlain, Bgr24ToRgb565Plain}};
constexpr RowKernelVariant kRgb565ToBgr24[] = {{InstructionSet::kPlain, Rgb565ToBgr24Plain}};

#endif

// A row of the program's picture, which every conversion's sample converts.
constexpr size_t kSamplePixels = 400;

}  // namespace

std::span<const RowKernelVariant> Bgr24ToBgrx32Variants() { return kBgr24ToBgrx32; }
std::span<const RowKernelVariant> Bgrx32ToBgr24Variants() { return kBgrx32ToBgr24; }
std::span<const RowKernelVariant> Bgr24ToRgb565Variants() { return kBgr24ToRgb565; }
std::span<const RowKernelVariant> Rgb565ToBgr24Variants() { return kRgb565ToBgr24; }

bool AgreesWithPlain(RowKernel candidate, RowKernel plain, size_t src_pixel_bytes,
                     size_t dst_pixel_bytes) {
  constexpr size_t kWidestVector = 64;
  constexpr size_t kMostPixels = 256;
  constexpr uint8_t kGuardByte = 0xEE;
  std::vector<uint8_t> src(2 * kWidestVector + kMostPixels * src_pixel_bytes);
  // The destination with at least a vector's guard bytes on either side.
  std::vector<uint8_t> by_candidate(4 * kWidestVector + kMostPixels * dst_pixel_bytes);
  std::vector<uint8_t> by_plain(by_candidate.size());
  const auto src_address = reinterpret_cast<uintptr_t>(src.data());
  const auto dst_address = reinterpret_cast<uintptr_t>(by_candidate.data());
  // Every length of row up to a widest vector's pixels, so every tail past
  // none or some whole vectors; then one of 256 pixels, which holds every
  // value in every byte of a pixel.
  std::vector<size_t> lengths;
  for (size_t pixels = 0; pixels <= kWidestVector; ++pixels) lengths.push_back(pixels);
  lengths.push_back(kMostPixels);
  for (const size_t misalign : {size_t{0}, size_t{1}}) {
    // Both rows on a 64-byte boundary, then one byte past it. Byte k of
    // source pixel p holds p + 97 k. Filled once: a shorter row is a prefix
    // of a longer one.
    const size_t src_start = kWidestVector - src_address % kWidestVector + misalign;
    const size_t dst_start = 2 * kWidestVector - dst_address % kWidestVector + misalign;
    base::internal::FillUnitPattern(std::span(src).subspan(src_start), src_pixel_bytes, 97);
    for (const size_t pixels : lengths) {
      const size_t dst_bytes = pixels * dst_pixel_bytes;
      const size_t compared = dst_start + dst_bytes + kWidestVector;
      std::fill_n(by_candidate.begin(), compared, kGuardByte);
      std::fill_n(by_plain.begin(), compared, kGuardByte);
      const auto row = std::span<const uint8_t>(src).subspan(src_start, pixels * src_pixel_bytes);
      candidate(row, std::span<uint8_t>(by_candidate).subspan(dst_start, dst_bytes));
      plain(row, std::span<uint8_t>(by_plain).subspan(dst_start, dst_bytes));
      if (!std::ranges::equal(std::span(by_candidate).first(compared),
                              std::span(by_plain).first(compared))) {
        return false;
      }
    }
  }
  return true;
}

void RunRowSample(RowKernel kernel, size_t src_pixel_bytes, size_t dst_pixel_bytes) {
  static const std::vector<uint8_t> src = [] {
    std::vector<uint8_t> filled(kSamplePixels * 4);
    for (size_t i = 0; i < filled.size(); ++i)
      filled[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    return filled;
  }();
  // Written by every run: one for each thread, as conversions may be chosen
  // on two threads at once.
  thread_local std::vector<uint8_t> dst(kSamplePixels * 4);
  kernel(std::span(src).first(kSamplePixels * src_pixel_bytes),
         std::span(dst).first(kSamplePixels * dst_pixel_bytes));
}

RowKernel ChooseRowKernel(std::span<const RowKernelVariant> variants, size_t src_pixel_bytes,
                          size_t dst_pixel_bytes, const base::internal::KernelSetting& setting) {
  return base::internal::ChooseKernel<RowKernel>(
      "the row conversions", variants,
      [=](RowKernel candidate, RowKernel plain) {
        return AgreesWithPlain(candidate, plain, src_pixel_bytes, dst_pixel_bytes);
      },
      [=](RowKernel kernel) { RunRowSample(kernel, src_pixel_bytes, dst_pixel_bytes); }, setting);
}

RowKernel ChosenRowKernel(RowConversion conversion) {
  switch (conversion) {
    case RowConversion::kBgr24ToBgrx32: {
      static const RowKernel kernel = ChooseRowKernel(kBgr24ToBgrx32, kBgrBytes, kBgrxBytes);
      return kernel;
    }
    case RowConversion::kBgrx32ToBgr24: {
      static const RowKernel kernel = ChooseRowKernel(kBgrx32ToBgr24, kBgrxBytes, kBgrBytes);
      return kernel;
    }
    case RowConversion::kBgr24ToRgb565: {
      static const RowKernel kernel = ChooseRowKernel(kBgr24ToRgb565, kBgrBytes, k565Bytes);
      return kernel;
    }
    case RowConversion::kRgb565ToBgr24: {
      static const RowKernel kernel = ChooseRowKernel(kRgb565ToBgr24, k565Bytes, kBgrBytes);
      return kernel;
    }
  }
  return kBgr24ToBgrx32[0].run;  // not reached: every conversion is named above
}

void Bgr24ToBgrx32(std::span<const uint8_t> src, std::span<uint8_t> dst) {
  ChosenRowKernel(RowConversion::kBgr24ToBgrx32)(src, dst);
}
void Bgrx32ToBgr24(std::span<const uint8_t> src, std::span<uint8_t> dst) {
  ChosenRowKernel(RowConversion::kBgrx32ToBgr24)(src, dst);
}
void Bgr24ToRgb565(std::span<const uint8_t> src, std::span<uint8_t> dst) {
  ChosenRowKernel(RowConversion::kBgr24ToRgb565)(src, dst);
}
void Rgb565ToBgr24(std::span<const uint8_t> src, std::span<uint8_t> dst) {
  ChosenRowKernel(RowConversion::kRgb565ToBgr24)(src, dst);
}
void Bgr24ToRgb555(std::span<const uint8_t> src, std::span<uint8_t> dst) {
  Bgr24ToRgb555Plain(src, dst);
}
void Rgb555ToBgr24(std::span<const uint8_t> src, std::span<uint8_t> dst) {
  Rgb555ToBgr24Plain(src, dst);
}

}  // namespace gdi::internal
