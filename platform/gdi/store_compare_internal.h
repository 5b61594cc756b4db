// Store-and-compare kernels: each writes one run of device pixels and finds,
// in the same pass, which of them it changed, so that a write into a bitmap
// reads its source and the bytes it replaces once and writes once. Every
// variant compiled for this machine is listed fastest first, the plain loop
// last; each job uses the first of those this CPU runs that give the plain
// loop's bytes and ranges, chosen at its first use (base/cpu_kernels_internal.h).
//
// A kernel writes n units converted from `src` into `dst`, n being
// min(src.size() / source unit bytes, dst.size() / destination unit bytes,
// old.size() / destination unit bytes), and returns the units whose new bytes
// differ from those of `old`. `old` is either `dst` itself (a write in place:
// each unit is read before it is written) or a run that does not overlap it
// (the bytes that `dst`'s bitmap shared before the write); `src` overlaps
// neither. A kernel reads no byte outside its spans and writes no byte of
// `dst` past the n units.
// Internal to the device interface and its tests.
#ifndef PLATFORM_GDI_STORE_COMPARE_INTERNAL_H_
#define PLATFORM_GDI_STORE_COMPARE_INTERNAL_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/cpu_kernels_internal.h"

namespace gdi::internal {

// The units [first, end) of a run from the first whose bytes changed to the
// last; first == end == 0 when none changed.
struct ChangedRange {
  size_t first = 0;
  size_t end = 0;

  bool Empty() const { return first >= end; }
  bool operator==(const ChangedRange&) const = default;
};

// The pixels of `pixel_bytes` bytes that hold the changed bytes `bytes` of
// a run of whole pixels.
inline ChangedRange PixelsOfBytes(ChangedRange bytes, size_t pixel_bytes) {
  if (bytes.Empty()) return {};
  return {bytes.first / pixel_bytes, (bytes.end - 1) / pixel_bytes + 1};
}

using StoreCompareKernel = ChangedRange (*)(std::span<const uint8_t> src,
                                            std::span<const uint8_t> old, std::span<uint8_t> dst);

using StoreCompareVariant = base::internal::KernelVariant<StoreCompareKernel>;

// A copy, its unit a byte (device scan lines, and DIB lines into 24-bit
// pixels, which are the same B, G, R triples).
std::span<const StoreCompareVariant> CopyCompareVariants();
// B, G, R triples into 32-bit pixels, the unused byte 0xFF; the unit a pixel.
std::span<const StoreCompareVariant> Bgr24ToBgrx32CompareVariants();
// The same job in a large write (Bgr24ToBgrx32CompareFor), where the rows
// come from beyond the second-level cache and other variants can be the
// faster.
std::span<const StoreCompareVariant> Bgr24ToBgrx32CompareLargeVariants();

// Whether `candidate` writes exactly the bytes that `plain` writes and
// returns exactly the units whose old bytes differ from those, for units of
// src_unit_bytes into dst_unit_bytes: on runs of every length from 0 to 80
// units and from 256 on to 24 units past a widest vector's (every tail past a
// whole number of vectors), on a 64-byte boundary and one byte past it, in
// place at odd lengths and apart at even ones, with no unit changed, the
// first, middle and last, and all; with guard bytes around the destination
// that must stay as they are. The plain loop runs once for each length.
bool StoresAsPlain(StoreCompareKernel candidate, StoreCompareKernel plain, size_t src_unit_bytes,
                   size_t dst_unit_bytes);

// The variant of `variants` that the job uses (base/cpu_kernels_internal.h):
// the first of those this CPU runs that stores as the plain loop does, or
// the one the setting forces. The stores are chosen by this rule, not timed
// (store_compare.cc says why).
StoreCompareKernel ChooseStoreCompareKernel(
    std::span<const StoreCompareVariant> variants, size_t src_unit_bytes, size_t dst_unit_bytes,
    const base::internal::KernelSetting& setting = base::internal::ProcessKernelSetting());

// The variant each job uses, chosen at the first call of its function.
StoreCompareKernel ChosenCopyCompare();
StoreCompareKernel ChosenBgr24ToBgrx32Compare();
StoreCompareKernel ChosenBgr24ToBgrx32CompareLarge();

// The 24- to 32-bit store for the rows of one write that reads and writes
// `write_bytes` in all: the large writes' variant above the second-level
// cache's size, else the job's own.
StoreCompareKernel Bgr24ToBgrx32CompareFor(size_t write_bytes);

// The chosen variant of each, chosen on first use.
ChangedRange CopyCompare(std::span<const uint8_t> src, std::span<const uint8_t> old,
                         std::span<uint8_t> dst);
ChangedRange Bgr24ToBgrx32Compare(std::span<const uint8_t> src, std::span<const uint8_t> old,
                                  std::span<uint8_t> dst);
// The 16-bit formats: converted a piece at a time by the row kernels into a
// buffer that stays in the nearest cache, then stored by CopyCompare; the
// source and the bitmap are still read and written once.
ChangedRange Bgr24ToRgb565Compare(std::span<const uint8_t> src, std::span<const uint8_t> old,
                                  std::span<uint8_t> dst);
ChangedRange Bgr24ToRgb555Compare(std::span<const uint8_t> src, std::span<const uint8_t> old,
                                  std::span<uint8_t> dst);

// For the variants: the units a kernel writes, and the range of changed
// units found group by group.
inline size_t UnitsOf(std::span<const uint8_t> src, size_t src_unit_bytes,
                      std::span<const uint8_t> old, std::span<uint8_t> dst, size_t dst_unit_bytes) {
  const size_t dst_units = (old.size() < dst.size() ? old.size() : dst.size()) / dst_unit_bytes;
  const size_t src_units = src.size() / src_unit_bytes;
  return src_units < dst_units ? src_units : dst_units;
}

// The units from `dst` to the next `vector`-byte boundary, so that a kernel
// that first stores one whole vector at the start can go on with aligned
// stores, which on x86-64 do not straddle cache lines; 0 when `dst` is on one
// or no whole number of units reaches it.
inline size_t UnitsToAlignment(const uint8_t* dst, size_t unit_bytes, size_t vector) {
  const size_t bytes = (vector - reinterpret_cast<uintptr_t>(dst) % vector) % vector;
  return bytes % unit_bytes == 0 ? bytes / unit_bytes : 0;
}

class ChangeBounds {
 public:
  // Units [first, end) of the run hold changes at their ends (first's and
  // end - 1's); called in any order.
  void Note(size_t first, size_t end) {
    if (first < first_) first_ = first;
    if (end > end_) end_ = end;
  }
  // Combined with what a narrower kernel found from unit `offset` on.
  void Note(ChangedRange rest, size_t offset) {
    if (!rest.Empty()) Note(offset + rest.first, offset + rest.end);
  }
  ChangedRange Range() const { return end_ == 0 ? ChangedRange{} : ChangedRange{first_, end_}; }

 private:
  size_t first_ = static_cast<size_t>(-1);
  size_t end_ = 0;
};

// The changed units of a vector kernel's run, from the masks of its groups
// (one bit per byte, the lowest for the group's first byte): a group that
// changed something is kept only as the first such and the last, whose
// lowest and highest bits are the run's first and last changed units as
// long as the groups come in the order of their starts (overlapping ones
// included).
class MaskBounds {
 public:
  void Note(uint64_t mask, size_t first_byte) {
    if (mask == 0) return;
    if (first_mask_ == 0) {
      first_mask_ = mask;
      first_byte_ = first_byte;
    }
    last_mask_ = mask;
    last_byte_ = first_byte;
  }
  ChangedRange Range(size_t unit_bytes) const {
    if (first_mask_ == 0) return {};
    const size_t first = first_byte_ + static_cast<size_t>(std::countr_zero(first_mask_));
    const size_t last = last_byte_ + 63 - static_cast<size_t>(std::countl_zero(last_mask_));
    return {first / unit_bytes, last / unit_bytes + 1};
  }

 private:
  uint64_t first_mask_ = 0;
  uint64_t last_mask_ = 0;
  size_t first_byte_ = 0;
  size_t last_byte_ = 0;
};

// The variants themselves, one file per instruction set, for the tables.
#if defined(__x86_64__)
ChangedRange CopyCompareAvx2(std::span<const uint8_t> src, std::span<const uint8_t> old,
                             std::span<uint8_t> dst);
ChangedRange Bgr24ToBgrx32CompareAvx2(std::span<const uint8_t> src, std::span<const uint8_t> old,
                                      std::span<uint8_t> dst);
ChangedRange CopyCompareAvx512(std::span<const uint8_t> src, std::span<const uint8_t> old,
                               std::span<uint8_t> dst);
ChangedRange Bgr24ToBgrx32CompareAvx512(std::span<const uint8_t> src, std::span<const uint8_t> old,
                                        std::span<uint8_t> dst);
// The same for writes larger than the second-level cache
// (Bgr24ToBgrx32CompareFor).
ChangedRange Bgr24ToBgrx32CompareAvx512Large(std::span<const uint8_t> src,
                                             std::span<const uint8_t> old, std::span<uint8_t> dst);
#elif defined(__aarch64__)
ChangedRange CopyCompareNeon(std::span<const uint8_t> src, std::span<const uint8_t> old,
                             std::span<uint8_t> dst);
ChangedRange Bgr24ToBgrx32CompareNeon(std::span<const uint8_t> src, std::span<const uint8_t> old,
                                      std::span<uint8_t> dst);
#endif
ChangedRange CopyComparePlain(std::span<const uint8_t> src, std::span<const uint8_t> old,
                              std::span<uint8_t> dst);
ChangedRange Bgr24ToBgrx32ComparePlain(std::span<const uint8_t> src, std::span<const uint8_t> old,
                                       std::span<uint8_t> dst);

}  // namespace gdi::internal

#endif  // PLATFORM_GDI_STORE_COMPARE_INTERNAL_H_
