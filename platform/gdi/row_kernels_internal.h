// Row kernels: the per-scan-line pixel conversions between B, G, R triples
// (a 24-bit DIB line) and the 32- and 16-bit device formats, each in every
// variant compiled for this machine (row_kernel_variants_internal.h), plus
// converters that call, for each conversion, the fastest variant this CPU
// runs that gives the plain loop's bytes, chosen at first use
// (base/cpu_kernels_internal.h).
//
// The 5-5-5 format (red in bits 10..14, bit 15 unused) has its plain loops
// only, widening each channel by repeating its top bits and narrowing it by
// dropping its low bits, as the 5-6-5 kernels do.
//
// Every kernel converts min(src.size() / source pixel bytes,
// dst.size() / destination pixel bytes) pixels from the start of both spans,
// reads no byte outside `src`, writes no byte outside the converted pixels,
// and gives the same bytes as the plain loop. The spans must not overlap.
// Internal to the device interface and its tests.
#ifndef PLATFORM_GDI_ROW_KERNELS_INTERNAL_H_
#define PLATFORM_GDI_ROW_KERNELS_INTERNAL_H_

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/cpu_kernels_internal.h"

namespace gdi::internal {

using RowKernel = void (*)(std::span<const uint8_t> src, std::span<uint8_t> dst);

using RowKernelVariant = base::internal::KernelVariant<RowKernel>;

// The compiled variants of each conversion, fastest first; the last is always
// the plain loop, which runs everywhere.
std::span<const RowKernelVariant> Bgr24ToBgrx32Variants();  // unused byte 0xFF
std::span<const RowKernelVariant> Bgrx32ToBgr24Variants();
std::span<const RowKernelVariant> Bgr24ToRgb565Variants();  // drops low bits
std::span<const RowKernelVariant> Rgb565ToBgr24Variants();  // repeats top bits

// Whether `candidate` writes exactly the bytes that `plain` writes, converting
// pixels of src_pixel_bytes to dst_pixel_bytes: on rows that hold every byte
// value in every byte of a pixel, of every length from 0 to 64 pixels (so
// every tail past none or some whole vectors, up to the widest vector) and
// of 256, with both rows on a 64-byte boundary and one byte past it, and
// guard bytes around the destination that must stay as they are.
bool AgreesWithPlain(RowKernel candidate, RowKernel plain, size_t src_pixel_bytes,
                     size_t dst_pixel_bytes);

// One conversion of a row of 400 pixels (the program's picture) by `kernel`:
// the sample that each conversion's kernels are timed on.
void RunRowSample(RowKernel kernel, size_t src_pixel_bytes, size_t dst_pixel_bytes);

// The variant of `variants` (fastest first, the plain loop last) that a
// conversion uses: the fastest on its sample of those this CPU runs and that
// agree with the plain loop, or the one `setting` forces.
RowKernel ChooseRowKernel(
    std::span<const RowKernelVariant> variants, size_t src_pixel_bytes, size_t dst_pixel_bytes,
    const base::internal::KernelSetting& setting = base::internal::ProcessKernelSetting());

// The four conversions, and the variant each uses, chosen at its first use.
enum class RowConversion { kBgr24ToBgrx32, kBgrx32ToBgr24, kBgr24ToRgb565, kRgb565ToBgr24 };
RowKernel ChosenRowKernel(RowConversion conversion);

// The chosen variant of each.
void Bgr24ToBgrx32(std::span<const uint8_t> src, std::span<uint8_t> dst);
void Bgrx32ToBgr24(std::span<const uint8_t> src, std::span<uint8_t> dst);
void Bgr24ToRgb565(std::span<const uint8_t> src, std::span<uint8_t> dst);
void Rgb565ToBgr24(std::span<const uint8_t> src, std::span<uint8_t> dst);
void Bgr24ToRgb555(std::span<const uint8_t> src, std::span<uint8_t> dst);
void Rgb555ToBgr24(std::span<const uint8_t> src, std::span<uint8_t> dst);

}  // namespace gdi::internal

#endif  // PLATFORM_GDI_ROW_KERNELS_INTERNAL_H_
