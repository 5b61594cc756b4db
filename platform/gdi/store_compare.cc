// Store-and-compare kernels: the plain loops, the tables of variants, the
// check before first use and the kernels chosen by it.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include <unistd.h>

#include "platform/gdi/store_compare_internal.h"

#include "platform/gdi/row_kernels_internal.h"

namespace gdi::internal {
namespace {

constexpr uint8_t kUnusedByte = 0xFF;

// A plain loop over units of `dst_bytes`: `convert` writes unit x's new bytes
// into `unit`, which is then compared with the old and stored. Byte by byte,
// so it holds on any byte order.
template <size_t kSrcBytes, size_t kDstBytes, typename Convert>
ChangedRange StoreComparePlain(std::span<const uint8_t> src, std::span<const uint8_t> old,
                               std::span<uint8_t> dst, Convert convert) {
  const size_t n = UnitsOf(src, kSrcBytes, old, dst, kDstBytes);
  ChangeBounds bounds;
  for (size_t x = 0; x < n; ++x) {
    std::array<uint8_t, kDstBytes> unit;
    convert(src.data() + kSrcBytes * x, unit.data());
    if (!std::equal(unit.begin(), unit.end(), old.data() + kDstBytes * x)) bounds.Note(x, x + 1);
    std::copy(unit.begin(), unit.end(), dst.data() + kDstBytes * x);
  }
  return bounds.Range();
}

// A conversion of B, G, R triples to 16-bit pixels, stored and compared
// through a piece of converted pixels small enough to stay in the nearest
// cache: the row conversion's vector kernel, then the copy's.
ChangedRange ConvertThenCopyCompare(void (*convert)(std::span<const uint8_t>, std::span<uint8_t>),
                                    std::span<const uint8_t> src, std::span<const uint8_t> old,
                                    std::span<uint8_t> dst) {
  constexpr size_t kPiecePixels = 1024;
  std::array<uint8_t, 2 * kPiecePixels> piece;
  const size_t n = UnitsOf(src, 3, old, dst, 2);
  ChangeBounds bounds;
  for (size_t x = 0; x < n; x += kPiecePixels) {
    const size_t count = std::min(kPiecePixels, n - x);
    const std::span<uint8_t> converted = std::span<uint8_t>(piece).first(2 * count);
    convert(src.subspan(3 * x, 3 * count), converted);
    bounds.Note(PixelsOfBytes(CopyCompare(converted, old.subspan(2 * x, 2 * count),
                                          dst.subspan(2 * x, 2 * count)),
                              2),
                x);
  }
  return bounds.Range();
}

using base::internal::InstructionSet;

// Each table in the order of the rule that chooses among them, the widest
// vectors first: the stores are not timed. Measured on AMD processors with
// AVX-512 VBMI, the VBMI stores are the faster on a picture's rows from the
// second-level cache, in place by far for the conversion, and level with
// the AVX2 ones where the rows come apart or from further out. The
// conversion's rows in place from further out are the exception: there the
// VBMI kernel's loads of 64 source bytes, most of which straddle two cache
// lines, put it behind the AVX2 one, and its form with loads of 32 and 16
// bytes level with or ahead of it; in the nearer caches the one load is the
// faster. So a write larger than the second-level cache takes its own
// table. On the few rows in the nearer caches that a timing at first use
// can afford, the VBMI and AVX2 stores came out level, and one or the other
// ahead with where their code happened to lie in the program. Without
// AVX-512, the AVX2 stores are many times faster than the plain loops.
#if defined(__x86_64__)
constexpr StoreCompareVariant kCopyCompare[] = {
    {InstructionSet::kAvx512Vbmi, CopyCompareAvx512},
    {InstructionSet::kAvx2, CopyCompareAvx2},
    {InstructionSet::kPlain, CopyComparePlain},
};
constexpr StoreCompareVariant kBgr24ToBgrx32Compare[] = {
    {InstructionSet::kAvx512Vbmi, Bgr24ToBgrx32CompareAvx512},
    {InstructionSet::kAvx2, Bgr24ToBgrx32CompareAvx2},
    {InstructionSet::kPlain, Bgr24ToBgrx32ComparePlain},
};
constexpr StoreCompareVariant kBgr24ToBgrx32CompareLarge[] = {
    {InstructionSet::kAvx512Vbmi, Bgr24ToBgrx32CompareAvx512Large},
    {InstructionSet::kAvx2, Bgr24ToBgrx32CompareAvx2},
    {InstructionSet::kPlain, Bgr24ToBgrx32ComparePlain},
};
#elif defined(__aarch64__)
constexpr StoreCompareVariant kCopyCompare[] = {
    {InstructionSet::kNeon, CopyCompareNeon},
    {InstructionSet::kPlain, CopyComparePlain},
};
constexpr StoreCompareVariant kBgr24ToBgrx32Compare[] = {
    {InstructionSet::kNeon, Bgr24ToBgrx32CompareNeon},
    {InstructionSet::kPlain, Bgr24ToBgrx32ComparePlain},
};
constexpr auto& kBgr24ToBgrx32CompareLarge = kBgr24ToBgrx32Compare;
#else
constexpr StoreCompareVariant kCopyCompare[] = {{InstructionSet::kPlain, CopyComparePlain}};
constexpr StoreCompareVariant kBgr24ToBgrx32Compare[] = {
    {InstructionSet::kPlain, Bgr24ToBgrx32ComparePlain}};
constexpr auto& kBgr24ToBgrx32CompareLarge = kBgr24ToBgrx32Compare;
#endif

// The bytes a write reads and writes above which it counts as large: those
// of the second-level cache, or 1 MiB where the C library does not say.
size_t LargeWriteBytes() {
  static const size_t bytes = [] {
    const long cache = sysconf(_SC_LEVEL2_CACHE_SIZE);
    return cache > 0 ? static_cast<size_t>(cache) : size_t{1} << 20;
  }();
  return bytes;
}

// What a run's old bytes hold in one case of the check, against what the
// store writes.
enum class OldBytes { kSameAsNew, kEndsAndMiddleChanged, kAllChanged };

constexpr size_t kWidestVector = 64;

// A buffer of `bytes` with a run that starts `offset` bytes past a 64-byte
// boundary, at least a vector from either end.
struct CheckBuffer {
  CheckBuffer(size_t bytes, size_t offset)
      : data(bytes + 4 * kWidestVector),
        start(2 * kWidestVector - reinterpret_cast<uintptr_t>(data.data()) % kWidestVector +
              offset) {}
  std::span<uint8_t> Run(size_t bytes) { return std::span<uint8_t>(data).subspan(start, bytes); }
  // The run with a vector's bytes on either side.
  std::span<uint8_t> Window(size_t bytes) {
    return std::span<uint8_t>(data).subspan(start - kWidestVector, bytes + 2 * kWidestVector);
  }
  std::vector<uint8_t> data;
  size_t start;
};

}  // namespace

// Word by word; a word that differs is searched byte by byte for the first
// changed byte (while none is known) and the last, so that the loop holds on
// any byte order.
ChangedRange CopyComparePlain(std::span<const uint8_t> src, std::span<const uint8_t> old,
                              std::span<uint8_t> dst) {
  constexpr size_t kWord = sizeof(uint64_t);
  const size_t n = UnitsOf(src, 1, old, dst, 1);
  ChangeBounds bounds;
  size_t x = 0;
  bool found = false;
  for (; x + kWord <= n; x += kWord) {
    uint64_t now;
    uint64_t before;
    std::memcpy(&now, src.data() + x, kWord);
    std::memcpy(&before, old.data() + x, kWord);
    std::memcpy(dst.data() + x, &now, kWord);
    if (now == before) continue;
    size_t first = 0;
    size_t last = kWord - 1;
    const auto byte_of = [](uint64_t word, size_t k) {
      uint8_t bytes[kWord];
      std::memcpy(bytes, &word, kWord);
      return bytes[k];
    };
    if (!found) {
      while (byte_of(now, first) == byte_of(before, first)) ++first;
      found = true;
    }
    while (byte_of(now, last) == byte_of(before, last)) --last;
    bounds.Note(x + first, x + last + 1);
  }
  for (; x < n; ++x) {
    const uint8_t before = old[x];
    dst[x] = src[x];
    if (dst[x] != before) bounds.Note(x, x + 1);
  }
  return bounds.Range();
}

ChangedRange Bgr24ToBgrx32ComparePlain(std::span<const uint8_t> src, std::span<const uint8_t> old,
                                       std::span<uint8_t> dst) {
  const size_t n = UnitsOf(src, 3, old, dst, 4);
  ChangeBounds bounds;
  for (size_t x = 0; x < n; ++x) {
    const uint8_t* s = src.data() + 3 * x;
    const uint8_t* o = old.data() + 4 * x;
    const bool changed = (o[0] ^ s[0]) | (o[1] ^ s[1]) | (o[2] ^ s[2]) | (o[3] ^ kUnusedByte);
    uint8_t* d = dst.data() + 4 * x;
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
    d[3] = kUnusedByte;
    if (changed) bounds.Note(x, x + 1);
  }
  return bounds.Range();
}

ChangedRange Bgr24ToRgb565Compare(std::span<const uint8_t> src, std::span<const uint8_t> old,
                                  std::span<uint8_t> dst) {
  return ConvertThenCopyCompare(Bgr24ToRgb565, src, old, dst);
}

ChangedRange Bgr24ToRgb555Compare(std::span<const uint8_t> src, std::span<const uint8_t> old,
                                  std::span<uint8_t> dst) {
  return ConvertThenCopyCompare(Bgr24ToRgb555, src, old, dst);
}

std::span<const StoreCompareVariant> CopyCompareVariants() { return kCopyCompare; }
std::span<const StoreCompareVariant> Bgr24ToBgrx32CompareVariants() {
  return kBgr24ToBgrx32Compare;
}
std::span<const StoreCompareVariant> Bgr24ToBgrx32CompareLargeVariants() {
  return kBgr24ToBgrx32CompareLarge;
}

bool StoresAsPlain(StoreCompareKernel candidate, StoreCompareKernel plain, size_t src_unit_bytes,
                   size_t dst_unit_bytes) {
  constexpr size_t kLengths = kWidestVector + 16;
  // Past 256 units, every tail of the widest vector's units and a few more.
  const size_t long_lengths = kLengths / dst_unit_bytes + 24;
  const size_t most_units = 256 + std::max(kLengths, long_lengths);
  constexpr uint8_t kGuardByte = 0xEE;
  std::array<uint8_t, kWidestVector> guard;
  guard.fill(kGuardByte);
  for (const size_t offset : {size_t{0}, size_t{1}}) {
    CheckBuffer src(most_units * src_unit_bytes, offset);
    // Byte k of source unit u holds u + 97 k: every value in every byte of a
    // unit over 256 units.
    base::internal::FillUnitPattern(src.Run(most_units * src_unit_bytes), src_unit_bytes, 97);
    CheckBuffer fresh(most_units * dst_unit_bytes, offset);
    CheckBuffer old(most_units * dst_unit_bytes, offset);
    CheckBuffer out(most_units * dst_unit_bytes, offset);
    for (const size_t first_units : {size_t{0}, size_t{256}}) {
      const size_t last_units = first_units + (first_units == 0 ? kLengths : long_lengths);
      for (size_t units = first_units; units <= last_units; ++units) {
        const size_t bytes = units * dst_unit_bytes;
        const std::span<const uint8_t> row = src.Run(units * src_unit_bytes);
        // What the run holds after the store, whatever it held: the plain
        // loop's bytes, which the candidate must write in every case.
        const std::span<const uint8_t> stored = fresh.Run(bytes);
        plain(row, fresh.Run(bytes), fresh.Run(bytes));
        for (const OldBytes kind :
             {OldBytes::kSameAsNew, OldBytes::kEndsAndMiddleChanged, OldBytes::kAllChanged}) {
          const std::span<uint8_t> before = old.Run(bytes);
          std::ranges::copy(stored, before.begin());
          const auto flip = [&](size_t unit) { before[unit * dst_unit_bytes] ^= 1; };
          if (units > 0 && kind == OldBytes::kEndsAndMiddleChanged) {
            flip(0);
            flip(units / 2);
            flip(units - 1);
          } else if (kind == OldBytes::kAllChanged) {
            for (size_t u = 0; u < units; ++u) flip(u);
          }
          // The units a store must find changed: from the first whose old
          // bytes differ from the stored ones to the last.
          ChangedRange changed;
          if (!std::ranges::equal(before, stored)) {
            const auto front = std::ranges::mismatch(before, stored).in1 - before.begin();
            const auto back = std::mismatch(before.rbegin(), before.rend(), stored.rbegin()).first -
                              before.rbegin();
            changed = PixelsOfBytes({static_cast<size_t>(front), bytes - static_cast<size_t>(back)},
                                    dst_unit_bytes);
          }
          // In place at odd lengths, apart at even ones.
          const bool in_place = units % 2 == 1;
          const std::span<uint8_t> window = out.Window(bytes);
          std::ranges::fill(window, kGuardByte);
          const std::span<uint8_t> dst = out.Run(bytes);
          if (in_place) std::ranges::copy(before, dst.begin());
          if (candidate(row, in_place ? dst : before, dst) != changed ||
              !std::ranges::equal(dst, stored) ||
              !std::ranges::equal(window.first(kWidestVector), guard) ||
              !std::ranges::equal(window.last(kWidestVector), guard)) {
            return false;
          }
        }
      }
    }
  }
  return true;
}

StoreCompareKernel ChooseStoreCompareKernel(std::span<const StoreCompareVariant> variants,
                                            size_t src_unit_bytes, size_t dst_unit_bytes,
                                            const base::internal::KernelSetting& setting) {
  return base::internal::ChooseKernel<StoreCompareKernel>(
      "the stores that compare", variants,
      [=](StoreCompareKernel candidate, StoreCompareKernel plain) {
        return StoresAsPlain(candidate, plain, src_unit_bytes, dst_unit_bytes);
      },
      {}, setting);
}

StoreCompareKernel ChosenCopyCompare() {
  static const StoreCompareKernel kernel = ChooseStoreCompareKernel(kCopyCompare, 1, 1);
  return kernel;
}

StoreCompareKernel ChosenBgr24ToBgrx32Compare() {
  static const StoreCompareKernel kernel = ChooseStoreCompareKernel(kBgr24ToBgrx32Compare, 3, 4);
  return kernel;
}

StoreCompareKernel ChosenBgr24ToBgrx32CompareLarge() {
  static const StoreCompareKernel kernel =
      ChooseStoreCompareKernel(kBgr24ToBgrx32CompareLarge, 3, 4);
  return kernel;
}

StoreCompareKernel Bgr24ToBgrx32CompareFor(size_t write_bytes) {
  return write_bytes > LargeWriteBytes() ? ChosenBgr24ToBgrx32CompareLarge()
                                         : ChosenBgr24ToBgrx32Compare();
}

ChangedRange CopyCompare(std::span<const uint8_t> src, std::span<const uint8_t> old,
                         std::span<uint8_t> dst) {
  return ChosenCopyCompare()(src, old, dst);
}

ChangedRange Bgr24ToBgrx32Compare(std::span<const uint8_t> src, std::span<const uint8_t> old,
                                  std::span<uint8_t> dst) {
  return ChosenBgr24ToBgrx32Compare()(src, old, dst);
}

}  // namespace gdi::internal
