// Row kernels: the per-scan-line pixel conversions between B, G, R triples
// (a 24-bit DIB line) and the 32- and 16-bit device formats, each in every
// variant compiled for this machine (vector ones picked at run time by a CPU
// check), plus converters that call the fastest variant this CPU runs.
//
// Every kernel converts min(src.size() / source pixel bytes,
// dst.size() / destination pixel bytes) pixels from the start of both spans,
// reads no byte outside `src`, writes no byte outside the converted pixels,
// and gives the same bytes as the plain loop. The spans must not overlap.
// Internal to the device interface and its tests.
#ifndef PLATFORM_GDI_ROW_KERNELS_INTERNAL_H_
#define PLATFORM_GDI_ROW_KERNELS_INTERNAL_H_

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

// The fastest supported variant of each, chosen on first use.
void Bgr24ToBgrx32(std::span<const uint8_t> src, std::span<uint8_t> dst);
void Bgrx32ToBgr24(std::span<const uint8_t> src, std::span<uint8_t> dst);
void Bgr24ToRgb565(std::span<const uint8_t> src, std::span<uint8_t> dst);
void Rgb565ToBgr24(std::span<const uint8_t> src, std::span<uint8_t> dst);

}  // namespace gdi::internal

#endif  // PLATFORM_GDI_ROW_KERNELS_INTERNAL_H_
