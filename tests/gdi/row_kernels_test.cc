// The row kernels: every variant this CPU runs against the plain loop, and
// the plain loop against the pixel model, on random rows of 0..100 pixels at
// every source offset mod 4, with guard bytes around the destination. Each
// source row ends where its allocation ends, so a read past it is caught by
// AddressSanitizer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gdi/row_kernels_internal.h"
#include "tests/gdi/pixel_reference.h"

namespace {

using gdi::internal::RowKernelVariant;
using gdi_test::Bgr;

constexpr uint8_t kGuard = 0xEE;
constexpr size_t kGuardBytes = 40;  // more than one wide store
constexpr size_t kMaxPixels = 100;

// One conversion: its variants and the model of one pixel of it.
struct Conversion {
  const char* name;
  std::span<const RowKernelVariant> variants;
  size_t src_pixel;
  size_t dst_pixel;
  void (*model)(const uint8_t* src, uint8_t* dst);
};

void DibToDevice(const uint8_t* src, uint8_t* dst, int32_t bpp) {
  gdi_test::EncodeDevicePixel({src[0], src[1], src[2]}, bpp, dst);
}
void DeviceToDib(const uint8_t* src, uint8_t* dst, int32_t bpp) {
  const Bgr c = gdi_test::DecodeDevicePixel(src, bpp);
  dst[0] = c.b;
  dst[1] = c.g;
  dst[2] = c.r;
}

const Conversion kConversions[] = {
    {"Bgr24ToBgrx32", gdi::internal::Bgr24ToBgrx32Variants(), 3, 4,
     [](const uint8_t* s, uint8_t* d) { DibToDevice(s, d, 32); }},
    {"Bgrx32ToBgr24", gdi::internal::Bgrx32ToBgr24Variants(), 4, 3,
     [](const uint8_t* s, uint8_t* d) { DeviceToDib(s, d, 32); }},
    {"Bgr24ToRgb565", gdi::internal::Bgr24ToRgb565Variants(), 3, 2,
     [](const uint8_t* s, uint8_t* d) { DibToDevice(s, d, 16); }},
    {"Rgb565ToBgr24", gdi::internal::Rgb565ToBgr24Variants(), 2, 3,
     [](const uint8_t* s, uint8_t* d) { DeviceToDib(s, d, 16); }},
};

// A source row of `pixels` random pixels starting `offset` bytes into its
// allocation and ending at its end.
struct SourceRow {
  SourceRow(size_t pixels, size_t pixel_bytes, size_t offset, unsigned seed)
      : bytes(gdi_test::RandomBytes(offset + pixels * pixel_bytes, seed)),
        row(std::span<const uint8_t>(bytes).subspan(offset)) {}
  std::vector<uint8_t> bytes;
  std::span<const uint8_t> row;
};

// The destination row with kGuardBytes of kGuard on each side, after
// `convert` wrote it.
std::vector<uint8_t> Convert(gdi::internal::RowKernel convert, std::span<const uint8_t> src,
                             size_t dst_bytes) {
  std::vector<uint8_t> out(dst_bytes + 2 * kGuardBytes, kGuard);
  convert(src, std::span<uint8_t>(out).subspan(kGuardBytes, dst_bytes));
  return out;
}

void ExpectGuardsIntact(const std::vector<uint8_t>& out) {
  for (size_t i = 0; i < kGuardBytes; ++i) {
    ASSERT_EQ(out[i], kGuard) << "byte " << kGuardBytes - i << " before the row";
    ASSERT_EQ(out[out.size() - 1 - i], kGuard) << "byte " << i << " after the row";
  }
}

TEST(RowKernels, EveryTableEndsWithThePlainLoopThatRunsEverywhere) {
  for (const Conversion& conversion : kConversions) {
    ASSERT_FALSE(conversion.variants.empty()) << conversion.name;
    EXPECT_EQ(conversion.variants.back().name(), "plain") << conversion.name;
    EXPECT_TRUE(conversion.variants.back().Runs()) << conversion.name;
  }
}

// Whatever the timing found, each conversion calls one of its variants that
// this CPU runs.
TEST(RowKernels, EachConversionCallsAVariantThisCpuRuns) {
  using gdi::internal::RowConversion;
  const RowConversion conversions[] = {RowConversion::kBgr24ToBgrx32, RowConversion::kBgrx32ToBgr24,
                                       RowConversion::kBgr24ToRgb565,
                                       RowConversion::kRgb565ToBgr24};
  for (size_t i = 0; i < std::size(conversions); ++i) {
    const gdi::internal::RowKernel chosen = gdi::internal::ChosenRowKernel(conversions[i]);
    EXPECT_TRUE(std::ranges::any_of(kConversions[i].variants, [chosen](
                                                                  const RowKernelVariant& variant) {
      return variant.run == chosen && variant.Runs();
    })) << kConversions[i].name;
  }
#if defined(__aarch64__)
  // Every 64-bit ARM processor has NEON: its variant leads.
  for (const Conversion& conversion : kConversions) {
    EXPECT_EQ(conversion.variants.front().name(), "neon") << conversion.name;
  }
#endif
}

TEST(RowKernels, PlainLoopMatchesThePixelModel) {
  for (const Conversion& conversion : kConversions) {
    for (size_t pixels = 0; pixels <= kMaxPixels; ++pixels) {
      SCOPED_TRACE(std::string(conversion.name) + ", " + std::to_string(pixels) + " pixels");
      const SourceRow src(pixels, conversion.src_pixel, 0, static_cast<unsigned>(pixels));
      const std::vector<uint8_t> out =
          Convert(conversion.variants.back().run, src.row, pixels * conversion.dst_pixel);
      ExpectGuardsIntact(out);
      std::vector<uint8_t> expected(conversion.dst_pixel);
      for (size_t x = 0; x < pixels; ++x) {
        conversion.model(&src.row[x * conversion.src_pixel], expected.data());
        for (size_t i = 0; i < conversion.dst_pixel; ++i) {
          ASSERT_EQ(out[kGuardBytes + x * conversion.dst_pixel + i], expected[i])
              << "pixel " << x << " byte " << i;
        }
      }
    }
  }
}

TEST(RowKernels, EverySupportedVariantWritesWhatThePlainLoopWrites) {
  std::vector<std::string> skipped;
  for (const Conversion& conversion : kConversions) {
    const gdi::internal::RowKernel plain = conversion.variants.back().run;
    for (const RowKernelVariant& variant : conversion.variants) {
      if (!variant.Runs()) {
        skipped.push_back(std::string(conversion.name) + " " + std::string(variant.name()));
        continue;
      }
      for (size_t pixels = 0; pixels <= kMaxPixels; ++pixels) {
        for (size_t offset = 0; offset < 4; ++offset) {
          SCOPED_TRACE(std::string(conversion.name) + " " + std::string(variant.name()) + ", " +
                       std::to_string(pixels) + " pixels at offset " + std::to_string(offset));
          const SourceRow src(pixels, conversion.src_pixel, offset,
                              static_cast<unsigned>(1000 + 4 * pixels + offset));
          const size_t dst_bytes = pixels * conversion.dst_pixel;
          const std::vector<uint8_t> out = Convert(variant.run, src.row, dst_bytes);
          ExpectGuardsIntact(out);
          ASSERT_EQ(out, Convert(plain, src.row, dst_bytes));
        }
      }
    }
  }
  for (const std::string& name : skipped) {
    std::cout << "skipped, not tested: " << name << " (this processor cannot run it)\n";
  }
}

// All 65536 16-bit pixels in one row, through every variant that runs: each
// of their channels' bits, in every combination, spread as the plain loop
// spreads them.
TEST(RowKernels, EverySixteenBitPixelConvertsAsThePlainLoopConvertsIt) {
  const std::span<const RowKernelVariant> variants = gdi::internal::Rgb565ToBgr24Variants();
  std::vector<uint8_t> row(2 * 65536);
  for (size_t v = 0; v < 65536; ++v) {
    row[2 * v] = static_cast<uint8_t>(v & 0xFFu);
    row[2 * v + 1] = static_cast<uint8_t>(v >> 8);
  }
  const std::vector<uint8_t> expected = Convert(variants.back().run, row, 3 * 65536);
  for (const RowKernelVariant& variant : variants) {
    if (!variant.Runs()) continue;  // reported by the test above
    EXPECT_EQ(Convert(variant.run, row, 3 * 65536), expected) << variant.name();
  }
}

// A destination span shorter than the source's pixels: the kernel converts
// only the pixels that fit and writes nothing past them.
TEST(RowKernels, ShortDestinationBoundsThePixelsConverted) {
  for (const Conversion& conversion : kConversions) {
    for (const RowKernelVariant& variant : conversion.variants) {
      if (!variant.Runs()) continue;  // reported by the test above
      SCOPED_TRACE(std::string(conversion.name) + " " + std::string(variant.name()));
      const SourceRow src(kMaxPixels, conversion.src_pixel, 0, 7);
      const size_t fit = 37;
      // One byte short of fit + 1 pixels.
      const std::vector<uint8_t> out =
          Convert(variant.run, src.row, (fit + 1) * conversion.dst_pixel - 1);
      ExpectGuardsIntact(out);
      const std::vector<uint8_t> whole =
          Convert(variant.run, src.row, kMaxPixels * conversion.dst_pixel);
      const size_t written = fit * conversion.dst_pixel;
      for (size_t i = 0; i < written; ++i) ASSERT_EQ(out[kGuardBytes + i], whole[kGuardBytes + i]);
      for (size_t i = written; i < (fit + 1) * conversion.dst_pixel - 1; ++i) {
        ASSERT_EQ(out[kGuardBytes + i], kGuard) << "byte " << i << " of a pixel that does not fit";
      }
    }
  }
}

TEST(RowKernels, EverySupportedVariantPassesTheCheckBeforeFirstUse) {
  for (const Conversion& conversion : kConversions) {
    for (const RowKernelVariant& variant : conversion.variants) {
      if (!variant.Runs()) continue;  // reported by the test above
      EXPECT_TRUE(gdi::internal::AgreesWithPlain(variant.run, conversion.variants.back().run,
                                                 conversion.src_pixel, conversion.dst_pixel))
          << conversion.name << " " << variant.name();
    }
  }
}

// Conversions of B, G, R triples to B, G, R, 255 quads that are right but for
// one fault each, which the check before first use must catch: the plain
// loop's work, then the fault.
void PlainBgr24ToBgrx32(std::span<const uint8_t> src, std::span<uint8_t> dst) {
  gdi::internal::Bgr24ToBgrx32Variants().back().run(src, dst);
}

void WrongForOneValue(std::span<const uint8_t> src, std::span<uint8_t> dst) {
  PlainBgr24ToBgrx32(src, dst);
  for (size_t x = 0; 3 * x + 2 < src.size() && 4 * x + 3 < dst.size(); ++x) {
    if (src[3 * x + 1] == 201) dst[4 * x + 1] ^= 1;
  }
}

void WrongAtOneTailLength(std::span<const uint8_t> src, std::span<uint8_t> dst) {
  PlainBgr24ToBgrx32(src, dst);
  if (dst.size() % 64 == 44) dst.back() ^= 1;
}

void WrongOnAnOddAddress(std::span<const uint8_t> src, std::span<uint8_t> dst) {
  PlainBgr24ToBgrx32(src, dst);
  if (reinterpret_cast<uintptr_t>(src.data()) % 2 == 1 && !dst.empty()) dst[0] ^= 1;
}

void WritesPastTheRow(std::span<const uint8_t> src, std::span<uint8_t> dst) {
  PlainBgr24ToBgrx32(src, dst);
  // The byte after the row: what a vector store past its end would change.
  if (dst.size() % 64 == 60) *(dst.data() + dst.size()) = 0;
}

void LeavesTheLastPixel(std::span<const uint8_t> src, std::span<uint8_t> dst) {
  PlainBgr24ToBgrx32(src.first(src.size() - std::min<size_t>(src.size(), 3)), dst);
}

struct FaultyKernel {
  const char* fault;
  gdi::internal::RowKernel run;
};

constexpr FaultyKernel kFaultyKernels[] = {
    {"wrong for one value", WrongForOneValue},
    {"wrong at one tail length", WrongAtOneTailLength},
    {"wrong on an odd address", WrongOnAnOddAddress},
    {"writes past the row", WritesPastTheRow},
    {"leaves the last pixel", LeavesTheLastPixel},
};

// The check as every conversion makes it, without the timing that follows.
gdi::internal::RowKernel FirstThatAgrees(std::span<const RowKernelVariant> variants) {
  return base::internal::FastestAgreeingVariant(
      "the row conversions", variants,
      [](gdi::internal::RowKernel candidate, gdi::internal::RowKernel plain) {
        return gdi::internal::AgreesWithPlain(candidate, plain, 3, 4);
      });
}

TEST(RowKernels, AVariantThatDiffersIsPassedOverForTheNextOne) {
  using base::internal::InstructionSet;
  const std::span<const RowKernelVariant> variants = gdi::internal::Bgr24ToBgrx32Variants();
  const RowKernelVariant& plain = variants.back();
  // The first real variant that this processor runs, which must be chosen
  // after the faulty one (the plain loop where no vector variant runs).
  const gdi::internal::RowKernel next = FirstThatAgrees(variants);
  for (const FaultyKernel& faulty : kFaultyKernels) {
    SCOPED_TRACE(faulty.fault);
    EXPECT_FALSE(gdi::internal::AgreesWithPlain(faulty.run, plain.run, 3, 4));
    const RowKernelVariant with_next[] = {
        {InstructionSet::kPlain, faulty.run}, {InstructionSet::kPlain, next}, plain};
    testing::internal::CaptureStderr();
    EXPECT_EQ(FirstThatAgrees(with_next), next);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "The plain kernel of the row conversions gives other bytes than the plain loop on "
              "this processor; it is not used.\n");
    const RowKernelVariant alone[] = {{InstructionSet::kPlain, faulty.run}, plain};
    testing::internal::CaptureStderr();
    EXPECT_EQ(FirstThatAgrees(alone), plain.run);
    testing::internal::GetCapturedStderr();
    // Nor is it chosen when it would be the fastest: the check comes first.
    testing::internal::CaptureStderr();
    EXPECT_EQ(gdi::internal::ChooseRowKernel(alone, 3, 4, {}), plain.run);
    testing::internal::GetCapturedStderr();
  }
}

// Right, but converting the row 30 times over before converting it once:
// the timing of the conversion's sample must pass it over for the plain loop.
void RightButSlow(std::span<const uint8_t> src, std::span<uint8_t> dst) {
  std::vector<uint8_t> scratch(dst.size());
  for (int i = 0; i < 30; ++i) PlainBgr24ToBgrx32(src, scratch);
  PlainBgr24ToBgrx32(src, dst);
}

TEST(RowKernels, ASlowerVariantThatAgreesIsPassedOverForAFasterOne) {
  using base::internal::InstructionSet;
  const RowKernelVariant& plain = gdi::internal::Bgr24ToBgrx32Variants().back();
  EXPECT_TRUE(gdi::internal::AgreesWithPlain(RightButSlow, plain.run, 3, 4));
  const RowKernelVariant slow_first[] = {{InstructionSet::kPlain, RightButSlow}, plain};
  EXPECT_EQ(gdi::internal::ChooseRowKernel(slow_first, 3, 4, {}), plain.run);
}

}  // namespace
