// The store-and-compare kernels: every variant this CPU runs against the
// plain loop, and the plain loops against the pixel model, on random runs of
// every length up to past two of the widest vectors and a tail, and some
// longer, at every
// source offset mod 4, in place and apart from the old bytes, with no unit
// changed, the first, the last, both, one in the middle, or every one. The
// source and the old bytes end where their allocations end, so that a read
// past them is caught by AddressSanitizer; guard bytes around the
// destination catch a write past it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gdi/store_compare_internal.h"
#include "tests/gdi/pixel_reference.h"

namespace {

using gdi::internal::ChangedRange;
using gdi::internal::StoreCompareKernel;
using gdi::internal::StoreCompareVariant;

constexpr uint8_t kGuard = 0xEE;
constexpr size_t kGuardBytes = 64;  // a widest vector
constexpr size_t kMaxUnits = 200;   // past 2 x 64 bytes and a tail, in units of 1 byte or 4

// Every length up to kMaxUnits, then some about the 16-bit formats' piece of
// 1024 pixels.
std::vector<size_t> Lengths() {
  std::vector<size_t> lengths;
  for (size_t units = 0; units <= kMaxUnits; ++units) lengths.push_back(units);
  for (const size_t units : {1023, 1024, 1025, 2100}) lengths.push_back(units);
  return lengths;
}

// One job: its kernel or variants, its units' sizes and the model of one unit.
struct Job {
  const char* name;
  std::span<const StoreCompareVariant> variants;  // empty: the plain loop only
  StoreCompareKernel plain;
  size_t src_unit;
  size_t dst_unit;
  int32_t bpp;  // the device format the unit is written in; 0 for a byte copy
};

const Job kJobs[] = {
    {"CopyCompare", gdi::internal::CopyCompareVariants(), gdi::internal::CopyComparePlain, 1, 1, 0},
    {"Bgr24ToBgrx32Compare", gdi::internal::Bgr24ToBgrx32CompareVariants(),
     gdi::internal::Bgr24ToBgrx32ComparePlain, 3, 4, 32},
    {"Bgr24ToBgrx32CompareLarge", gdi::internal::Bgr24ToBgrx32CompareLargeVariants(),
     gdi::internal::Bgr24ToBgrx32ComparePlain, 3, 4, 32},
    {"Bgr24ToRgb565Compare", {}, gdi::internal::Bgr24ToRgb565Compare, 3, 2, 16},
    {"Bgr24ToRgb555Compare", {}, gdi::internal::Bgr24ToRgb555Compare, 3, 2, 15},
};

void Model(const Job& job, const uint8_t* src, uint8_t* dst) {
  if (job.bpp == 0) {
    *dst = *src;
  } else {
    gdi_test::EncodeDevicePixel({src[0], src[1], src[2]}, job.bpp, dst);
  }
}

// Which units the old bytes change before the store, so that they differ
// from what it writes.
enum class Changed { kNone, kFirst, kLast, kFirstAndLast, kMiddle, kEvery };
constexpr Changed kPatterns[] = {Changed::kNone,         Changed::kFirst,  Changed::kLast,
                                 Changed::kFirstAndLast, Changed::kMiddle, Changed::kEvery};

bool IsChanged(Changed pattern, size_t unit, size_t units) {
  switch (pattern) {
    case Changed::kNone:
      return false;
    case Changed::kFirst:
      return unit == 0;
    case Changed::kLast:
      return unit + 1 == units;
    case Changed::kFirstAndLast:
      return unit == 0 || unit + 1 == units;
    case Changed::kMiddle:
      return unit == units / 2;
    case Changed::kEvery:
      return true;
  }
  return false;
}

// A case: the source run, what the model stores, and the old bytes, each
// ending at its allocation's end.
struct Case {
  Case(const Job& job, size_t units, size_t offset, Changed pattern, unsigned seed)
      : src_bytes(gdi_test::RandomBytes(offset + units * job.src_unit, seed)),
        src(std::span<const uint8_t>(src_bytes).subspan(offset)),
        stored(units * job.dst_unit),
        old(units * job.dst_unit) {
    for (size_t u = 0; u < units; ++u)
      Model(job, &src[u * job.src_unit], &stored[u * job.dst_unit]);
    old = stored;
    for (size_t u = 0; u < units; ++u) {
      // A change in the unit's last byte, the one a wrong mask would miss.
      if (IsChanged(pattern, u, units)) old[u * job.dst_unit + job.dst_unit - 1] ^= 0x10;
    }
    if (pattern != Changed::kNone && units > 0) {
      size_t first = units;
      size_t end = 0;
      for (size_t u = 0; u < units; ++u) {
        if (IsChanged(pattern, u, units)) {
          first = std::min(first, u);
          end = u + 1;
        }
      }
      expected = {first, end};
    }
  }
  std::vector<uint8_t> src_bytes;
  std::span<const uint8_t> src;
  std::vector<uint8_t> stored;
  std::vector<uint8_t> old;
  ChangedRange expected;
};

// The destination with kGuardBytes of kGuard on each side after `kernel`
// stored into it, over the old bytes in place or apart from them.
struct Stored {
  std::vector<uint8_t> out;
  ChangedRange range;
};
Stored Store(StoreCompareKernel kernel, const Case& c, bool in_place) {
  Stored result{std::vector<uint8_t>(c.old.size() + 2 * kGuardBytes, kGuard), {}};
  const std::span<uint8_t> dst = std::span<uint8_t>(result.out).subspan(kGuardBytes, c.old.size());
  if (in_place) std::ranges::copy(c.old, dst.begin());
  result.range = kernel(c.src, in_place ? dst : std::span<const uint8_t>(c.old), dst);
  return result;
}

// The same with the destination starting `alignment` bytes past a widest
// vector's boundary, its guard bytes just around it.
Stored StoreAligned(StoreCompareKernel kernel, const Case& c, bool in_place, size_t alignment) {
  std::vector<uint8_t> buffer(c.old.size() + 3 * kGuardBytes, kGuard);
  const auto address = reinterpret_cast<uintptr_t>(buffer.data()) + kGuardBytes;
  const size_t start =
      kGuardBytes + (alignment + kGuardBytes - address % kGuardBytes) % kGuardBytes;
  const std::span<uint8_t> dst = std::span<uint8_t>(buffer).subspan(start, c.old.size());
  if (in_place) std::ranges::copy(c.old, dst.begin());
  const ChangedRange range = kernel(c.src, in_place ? dst : std::span<const uint8_t>(c.old), dst);
  return {std::vector<uint8_t>(
              buffer.begin() + static_cast<std::ptrdiff_t>(start - kGuardBytes),
              buffer.begin() + static_cast<std::ptrdiff_t>(start + dst.size() + kGuardBytes)),
          range};
}

void ExpectStored(const Stored& got, const Case& c) {
  for (size_t i = 0; i < kGuardBytes; ++i) {
    ASSERT_EQ(got.out[i], kGuard) << "byte " << kGuardBytes - i << " before the run";
    ASSERT_EQ(got.out[got.out.size() - 1 - i], kGuard) << "byte " << i << " after the run";
  }
  ASSERT_TRUE(std::equal(c.stored.begin(), c.stored.end(), got.out.begin() + kGuardBytes));
  ASSERT_EQ(got.range, c.expected)
      << "changed units [" << got.range.first << ", " << got.range.end << ") where ["
      << c.expected.first << ", " << c.expected.end << ") changed";
}

// Runs `test(kernel, name)` for every variant of every job this CPU runs,
// and reports those it cannot.
template <typename Test>
void ForEveryRunningKernel(Test test) {
  std::vector<std::string> skipped;
  for (const Job& job : kJobs) {
    if (job.variants.empty()) test(job, job.plain, std::string(job.name) + " plain");
    for (const StoreCompareVariant& variant : job.variants) {
      const std::string name = std::string(job.name) + " " + std::string(variant.name());
      if (variant.Runs()) {
        test(job, variant.run, name);
      } else {
        skipped.push_back(name);
      }
    }
  }
  for (const std::string& name : skipped) {
    std::cout << "skipped, not tested: " << name << " (this processor cannot run it)\n";
  }
}

// Each job uses a variant this CPU runs; a setting that names one of them
// makes the job use it.
TEST(StoreCompare, EachJobChoosesARunningVariantOrTheOneTheSettingNames) {
  for (const Job& job : kJobs) {
    if (job.variants.empty()) continue;
    SCOPED_TRACE(job.name);
    EXPECT_EQ(job.variants.back().run, job.plain);
    EXPECT_TRUE(job.variants.back().Runs());
    const StoreCompareKernel chosen =
        gdi::internal::ChooseStoreCompareKernel(job.variants, job.src_unit, job.dst_unit);
    EXPECT_TRUE(std::ranges::any_of(job.variants, [chosen](const StoreCompareVariant& variant) {
      return variant.run == chosen && variant.Runs();
    }));
    for (const StoreCompareVariant& variant : job.variants) {
      if (!variant.Runs()) continue;
      const base::internal::KernelSetting forced{variant.needs, ""};
      EXPECT_EQ(
          gdi::internal::ChooseStoreCompareKernel(job.variants, job.src_unit, job.dst_unit, forced),
          variant.run)
          << variant.name();
    }
  }
}

TEST(StoreCompare, EveryKernelStoresTheModelsBytesAndFindsExactlyTheChangedUnits) {
  ForEveryRunningKernel([](const Job& job, StoreCompareKernel kernel, const std::string& name) {
    for (const size_t units : Lengths()) {
      for (size_t offset = 0; offset < 4; ++offset) {
        for (const Changed pattern : kPatterns) {
          const Case c(job, units, offset, pattern, static_cast<unsigned>(7 * units + offset));
          for (const bool in_place : {false, true}) {
            SCOPED_TRACE(name + ", " + std::to_string(units) + " units at offset " +
                         std::to_string(offset) + ", pattern " +
                         std::to_string(static_cast<int>(pattern)) +
                         (in_place ? ", in place" : ", apart"));
            ExpectStored(Store(kernel, c, in_place), c);
          }
        }
      }
    }
  });
}

// A run that starts off a vector boundary begins with a vector that overlaps
// the first aligned one, and one of a vector or more ends with two that
// overlap: at every destination address within a widest vector, in place,
// where the overlapping vectors' old bytes are the destination's own, and
// apart.
TEST(StoreCompare, EveryKernelIsExactAtEveryDestinationAlignment) {
  constexpr Changed kEnds[] = {Changed::kNone, Changed::kFirstAndLast, Changed::kMiddle};
  ForEveryRunningKernel([&](const Job& job, StoreCompareKernel kernel, const std::string& name) {
    for (size_t alignment = 0; alignment < kGuardBytes; ++alignment) {
      // Off the units' own alignment only once: no kernel aligns to it.
      if (alignment % job.dst_unit != 0 && alignment != 1) continue;
      for (size_t units = 0; units <= kMaxUnits; ++units) {
        for (const Changed pattern : kEnds) {
          const Case c(job, units, 0, pattern, static_cast<unsigned>(3 * units + alignment));
          for (const bool in_place : {false, true}) {
            SCOPED_TRACE(name + ", " + std::to_string(units) + " units " +
                         std::to_string(alignment) + " bytes past a vector boundary, pattern " +
                         std::to_string(static_cast<int>(pattern)) +
                         (in_place ? ", in place" : ", apart"));
            ExpectStored(StoreAligned(kernel, c, in_place, alignment), c);
          }
        }
      }
    }
  });
}

// Spans of unequal sizes: the kernel stores only the units that all three
// hold and writes nothing past them.
TEST(StoreCompare, TheShortestSpanBoundsTheUnitsStored) {
  ForEveryRunningKernel([](const Job& job, StoreCompareKernel kernel, const std::string& name) {
    SCOPED_TRACE(name);
    const Case c(job, kMaxUnits, 0, Changed::kEvery, 11);
    const size_t fit = 150;
    for (const int shortest : {0, 1, 2}) {
      const size_t src_units = shortest == 0 ? fit : kMaxUnits;
      const size_t old_units = shortest == 1 ? fit : kMaxUnits;
      const size_t dst_units = shortest == 2 ? fit : kMaxUnits;
      std::vector<uint8_t> out(kMaxUnits * job.dst_unit, kGuard);
      // One byte short of one more unit in the shortest span.
      const auto less = [&](size_t units, size_t unit) { return (units + 1) * unit - 1; };
      const ChangedRange range = kernel(
          c.src.first(std::min(c.src.size(), less(src_units, job.src_unit))),
          std::span<const uint8_t>(c.old).first(
              std::min(c.old.size(), less(old_units, job.dst_unit))),
          std::span<uint8_t>(out).first(std::min(out.size(), less(dst_units, job.dst_unit))));
      EXPECT_EQ(range, (ChangedRange{0, fit})) << "shortest span " << shortest;
      EXPECT_TRUE(std::equal(c.stored.begin(), c.stored.begin() + fit * job.dst_unit, out.begin()));
      EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(fit * job.dst_unit),
                              out.end(), [](uint8_t b) { return b == kGuard; }));
    }
  });
}

TEST(StoreCompare, EverySupportedVariantPassesTheCheckBeforeFirstUse) {
  for (const Job& job : kJobs) {
    for (const StoreCompareVariant& variant : job.variants) {
      if (!variant.Runs()) continue;  // reported by the tests above
      EXPECT_TRUE(gdi::internal::StoresAsPlain(variant.run, job.plain, job.src_unit, job.dst_unit))
          << job.name << " " << variant.name();
    }
  }
}

// Copies that are right but for one fault each, which the check before first
// use must catch: the plain loop's work, then the fault.
ChangedRange Plain(std::span<const uint8_t> src, std::span<const uint8_t> old,
                   std::span<uint8_t> dst) {
  return gdi::internal::CopyComparePlain(src, old, dst);
}
ChangedRange MissesTheLastChangedUnit(std::span<const uint8_t> src, std::span<const uint8_t> old,
                                      std::span<uint8_t> dst) {
  ChangedRange range = Plain(src, old, dst);
  if (range.end > range.first + 1) --range.end;
  return range;
}
ChangedRange ComparesWithWhatItStored(std::span<const uint8_t> src, std::span<const uint8_t> old,
                                      std::span<uint8_t> dst) {
  Plain(src, dst, dst);
  return Plain(src, old.data() == dst.data() ? old : std::span<const uint8_t>(dst), dst);
}
ChangedRange WrongAtOneTailLength(std::span<const uint8_t> src, std::span<const uint8_t> old,
                                  std::span<uint8_t> dst) {
  const ChangedRange range = Plain(src, old, dst);
  if (dst.size() % 64 == 37) dst.back() ^= 1;
  return range;
}
ChangedRange WritesPastTheRun(std::span<const uint8_t> src, std::span<const uint8_t> old,
                              std::span<uint8_t> dst) {
  const ChangedRange range = Plain(src, old, dst);
  if (dst.size() % 64 == 60) *(dst.data() + dst.size()) = 0;
  return range;
}

TEST(StoreCompare, TheCheckBeforeFirstUseRefusesAFaultyKernel) {
  const struct {
    const char* fault;
    StoreCompareKernel run;
  } faulty[] = {
      {"misses the last changed unit", MissesTheLastChangedUnit},
      {"compares with what it stored", ComparesWithWhatItStored},
      {"wrong at one tail length", WrongAtOneTailLength},
      {"writes past the run", WritesPastTheRun},
  };
  EXPECT_TRUE(gdi::internal::StoresAsPlain(Plain, Plain, 1, 1));
  for (const auto& kernel : faulty) {
    EXPECT_FALSE(gdi::internal::StoresAsPlain(kernel.run, Plain, 1, 1)) << kernel.fault;
  }
}

}  // namespace
