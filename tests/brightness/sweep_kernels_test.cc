#include "brightness/sweep_kernels_internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace brightness::internal {
namespace {

constexpr size_t kGuard = 64;  // bytes before the first run and after the last
constexpr uint8_t kGuardByte = 0xa5;

// What every kernel must give: each pixel's bytes 0..2 replaced by their
// entries, its further bytes and every byte between runs kept.
std::vector<uint8_t> Expected(const std::vector<uint8_t>& before, const RunBlock& block,
                              size_t start, const ByteTable& table) {
  std::vector<uint8_t> after = before;
  const auto c = static_cast<size_t>(block.bytes_per_pixel);
  for (size_t r = 0; r < block.rows; ++r)
    for (size_t i = 0; i < block.run_bytes; ++i) {
      const size_t at = start + r * block.stride + i;
      if (i % c < 3) after[at] = table[before[at]];
    }
  return after;
}

struct Shape {
  int32_t bytes_per_pixel;
  size_t pixels_per_run;
  size_t gap;  // bytes between one run's end and the next one's start
  size_t rows;
};

// Runs the kernel on a random block inside guard bytes, placed at an offset of
// `misalign` from the buffer's start, and checks every byte of the buffer.
void CheckKernel(const SweepKernel& kernel, const Shape& shape, size_t misalign,
                 std::mt19937& rng) {
  std::uniform_int_distribution<int> level(0, 255);
  ByteTable table{};
  for (uint8_t& entry : table) entry = static_cast<uint8_t>(level(rng));

  RunBlock block;
  block.bytes_per_pixel = shape.bytes_per_pixel;
  block.run_bytes = shape.pixels_per_run * static_cast<size_t>(shape.bytes_per_pixel);
  block.stride = block.run_bytes + shape.gap;
  block.rows = shape.rows;
  const size_t span = shape.rows == 0 ? 0 : (shape.rows - 1) * block.stride + block.run_bytes;
  const size_t start = kGuard + misalign;

  std::vector<uint8_t> buffer(start + span + kGuard, kGuardByte);
  for (size_t i = start; i < start + span; ++i) buffer[i] = static_cast<uint8_t>(level(rng));
  const std::vector<uint8_t> before = buffer;
  const std::vector<uint8_t> expected = Expected(before, block, start, table);

  block.bytes = std::span<uint8_t>(buffer).subspan(start, span);
  kernel.run(block, table);

  for (size_t i = 0; i < buffer.size(); ++i) {
    ASSERT_EQ(buffer[i], expected[i])
        << kernel.name() << " C=" << shape.bytes_per_pixel << " pixels=" << shape.pixels_per_run
        << " gap=" << shape.gap << " rows=" << shape.rows << " misalign=" << misalign << " at byte "
        << static_cast<ptrdiff_t>(i) - static_cast<ptrdiff_t>(start);
  }
}

constexpr SweepJob kJobs[] = {{false, 3}, {true, 3}, {false, 4}, {true, 4}};

TEST(SweepKernelsTest, ThePlainKernelComesLastAndRunsEverywhere) {
  const std::span<const SweepKernel> kernels = SweepKernels();
  ASSERT_FALSE(kernels.empty());
  EXPECT_EQ(kernels.back().name(), "plain");
  EXPECT_TRUE(kernels.back().Runs());
#if defined(__aarch64__)
  // Every 64-bit ARM processor has NEON: its kernel leads.
  EXPECT_EQ(kernels.front().name(), "neon");
#endif
}

// Whatever the timing found, each job runs one of the kernels that this
// processor runs; pixels of more than 4 bytes go through the plain one.
TEST(SweepKernelsTest, EachJobRunsAKernelThisProcessorRuns) {
  for (const SweepJob& job : kJobs) {
    const BlockKernel chosen = SweepKernelFor(job);
    EXPECT_TRUE(std::ranges::any_of(
        SweepKernels(),
        [chosen](const SweepKernel& kernel) { return kernel.run == chosen && kernel.Runs(); }))
        << "whole " << job.whole << " C=" << job.bytes_per_pixel;
  }
  EXPECT_EQ(SweepKernelFor({true, 6}), SweepKernels().back().run);
}

// Run by ctest with BRIGHTNESS_KERNELS set (tests/brightness/CMakeLists.txt):
// every job then runs the kernel it names.
TEST(SweepKernelsTest, TheSettingForcesItsKernelOnEveryJob) {
  const char* setting = std::getenv("BRIGHTNESS_KERNELS");
  if (setting == nullptr) GTEST_SKIP() << "BRIGHTNESS_KERNELS is not set";
  const SweepKernel* named = nullptr;
  for (const SweepKernel& kernel : SweepKernels()) {
    if (kernel.name() == setting && kernel.Runs()) named = &kernel;
  }
  if (named == nullptr) GTEST_SKIP() << "this processor runs no kernel named " << setting;
  for (const SweepJob& job : kJobs) {
    EXPECT_EQ(SweepKernelFor(job), named->run)
        << setting << ", whole " << job.whole << " C=" << job.bytes_per_pixel;
  }
}

// Each kernel compiled in, one test each; a kernel this processor cannot run
// is reported as skipped.
class EachSweepKernel : public testing::TestWithParam<size_t> {
 protected:
  void SetUp() override {
    if (!kernel().Runs()) {
      GTEST_SKIP() << "the " << kernel().name()
                   << " kernel is not tested: this processor cannot run it";
    }
  }
  const SweepKernel& kernel() const { return SweepKernels()[GetParam()]; }
};

INSTANTIATE_TEST_SUITE_P(SweepKernelsTest, EachSweepKernel,
                         testing::Range(size_t{0}, SweepKernels().size()),
                         [](const testing::TestParamInfo<size_t>& param) {
                           return std::string(SweepKernels()[param.param].name());
                         });

TEST_P(EachSweepKernel, MatchesThePlainRuleOnSingleRuns) {
  std::mt19937 rng(20240611);
  {
    for (const int32_t c : {3, 4, 5, 8})
      for (size_t pixels = 0; pixels * static_cast<size_t>(c) <= 200 + 8; ++pixels)
        for (const size_t misalign : std::initializer_list<size_t>{0, 1, 3, 7, 31}) {
          CheckKernel(kernel(), {c, pixels, 0, 1}, misalign, rng);
          if (HasFatalFailure()) return;
        }
  }
}

TEST_P(EachSweepKernel, MatchesThePlainRuleOnBlocksOfRows) {
  std::mt19937 rng(7);
  const Shape shapes[] = {
      {3, 25, 0, 5},
      {3, 25, 1, 5},
      {3, 25, 1125, 4},
      {4, 25, 1500, 4},
      {4, 25, 4, 6},
      {3, 11, 3, 9},
      {4, 7, 4, 9},
      {3, 1, 1197, 3},
      {4, 1, 1596, 3},
      {3, 25, 0, 0},
      {3, 0, 1200, 3},
      {3, 400, 0, 3},
      {4, 400, 0, 3},
      {6, 25, 6, 3},
      // Runs ending 1, 16 and 17 bytes past a multiple of 32, in rows of two
      // and three, touching and apart: where rows' ends may share a vector.
      {3, 11, 0, 2},
      {3, 11, 7, 3},
      {3, 16, 0, 2},
      {3, 16, 2, 3},
      {4, 12, 0, 2},
      {4, 12, 4, 3},
      {3, 27, 0, 2},
      {4, 13, 0, 3},
      {4, 33, 8, 2},
      // Runs of 64-byte vectors with 0, 1 and 63 bytes past the last.
      {4, 16, 0, 2},
      {4, 32, 4, 2},
      {4, 17, 0, 3},
      {3, 43, 1, 3},
      {3, 64, 3, 2},
      // More rows than the kernels prefetch ahead, an odd number of them:
      // short runs whose lines are asked for before their rows are reached,
      // and a run just too long for that.
      {3, 25, 1125, 41},
      {4, 25, 1500, 41},
      {3, 86, 4, 19},
  };
  for (const Shape& shape : shapes)
    for (const size_t misalign : std::initializer_list<size_t>{0, 5}) {
      CheckKernel(kernel(), shape, misalign, rng);
      if (HasFatalFailure()) return;
    }
}

TEST_P(EachSweepKernel, EveryLevelOfEveryByteGoesThroughTheTable) {
  // 256 pixels, each byte of pixel v holding v, through a table whose entries
  // differ from each other and from their index.
  ByteTable table{};
  for (size_t i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(255 - i * 7);
  {
    for (const int32_t c : {3, 4}) {
      const auto size = static_cast<size_t>(c);
      std::vector<uint8_t> bytes(256 * size);
      for (size_t v = 0; v < 256; ++v)
        for (size_t k = 0; k < size; ++k) bytes[v * size + k] = static_cast<uint8_t>(v);
      kernel().run({.bytes = bytes,
                    .run_bytes = bytes.size(),
                    .stride = bytes.size(),
                    .rows = 1,
                    .bytes_per_pixel = c},
                   table);
      for (size_t v = 0; v < 256; ++v)
        for (size_t k = 0; k < size; ++k)
          EXPECT_EQ(bytes[v * size + k], k < 3 ? table[v] : v)
              << kernel().name() << " C=" << c << " level " << v << " byte " << k;
    }
  }
}

TEST_P(EachSweepKernel, PassesTheCheckBeforeFirstUse) {
  EXPECT_TRUE(AgreesWithPlain(kernel().run, SweepKernels().back().run)) << kernel().name();
}

// Kernels that are right but for one fault each, which the check before first
// use must catch: the plain kernel's work, then the fault.
void Plain(const RunBlock& block, const ByteTable& table) {
  SweepKernels().back().run(block, table);
}

void WrongForOneLevel(const RunBlock& block, const ByteTable& table) {
  const std::vector<uint8_t> before(block.bytes.begin(), block.bytes.end());
  Plain(block, table);
  for (size_t i = 0; i < before.size(); ++i)
    if (before[i] == 200 && block.bytes[i] == table[200]) block.bytes[i] ^= 1;
}

void WrongAtOneTailLength(const RunBlock& block, const ByteTable& table) {
  Plain(block, table);
  if (block.run_bytes % 64 == 37) block.bytes[block.run_bytes - 1] ^= 1;
}

void WrongOnAnOddAddress(const RunBlock& block, const ByteTable& table) {
  Plain(block, table);
  if (reinterpret_cast<uintptr_t>(block.bytes.data()) % 2 == 1 && block.run_bytes > 0) {
    block.bytes[0] ^= 1;
  }
}

void WritesBetweenRows(const RunBlock& block, const ByteTable& table) {
  Plain(block, table);
  if (block.rows > 1 && block.stride > block.run_bytes) block.bytes[block.run_bytes] = 0;
}

void ChangesTheFourthByte(const RunBlock& block, const ByteTable& table) {
  Plain(block, table);
  if (block.bytes_per_pixel == 4 && block.run_bytes > 0) block.bytes[3] = table[block.bytes[3]];
}

void WrongInTheLastRow(const RunBlock& block, const ByteTable& table) {
  RunBlock all_but_last = block;
  all_but_last.rows = block.rows == 0 ? 0 : block.rows - 1;
  Plain(all_but_last, table);
}

struct FaultyKernel {
  const char* fault;
  BlockKernel run;
};

constexpr FaultyKernel kFaultyKernels[] = {
    {"wrong for one level", WrongForOneLevel},
    {"wrong at one tail length", WrongAtOneTailLength},
    {"wrong on an odd address", WrongOnAnOddAddress},
    {"writes between rows", WritesBetweenRows},
    {"changes the fourth byte", ChangesTheFourthByte},
    {"leaves the last row", WrongInTheLastRow},
};

// The check as every job makes it, without the timing that follows it.
BlockKernel FirstThatAgrees(std::span<const SweepKernel> kernels) {
  return base::internal::FastestAgreeingVariant("the sweep", kernels, AgreesWithPlain);
}

TEST(SweepKernelsTest, AKernelThatDiffersIsPassedOverForTheNextOne) {
  using base::internal::InstructionSet;
  const SweepKernel& plain = SweepKernels().back();
  // The first real kernel that this processor runs, which must be chosen
  // after the faulty one (the plain one where no vector kernel runs).
  const BlockKernel next = FirstThatAgrees(SweepKernels());
  for (const FaultyKernel& faulty : kFaultyKernels) {
    SCOPED_TRACE(faulty.fault);
    EXPECT_FALSE(AgreesWithPlain(faulty.run, plain.run));
    const SweepKernel with_next[] = {
        {InstructionSet::kPlain, faulty.run}, {InstructionSet::kPlain, next}, plain};
    testing::internal::CaptureStderr();
    EXPECT_EQ(FirstThatAgrees(with_next), next);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "The plain kernel of the sweep gives other bytes than the plain loop on this "
              "processor; it is not used.\n");
    const SweepKernel alone[] = {{InstructionSet::kPlain, faulty.run}, plain};
    testing::internal::CaptureStderr();
    EXPECT_EQ(FirstThatAgrees(alone), plain.run);
    testing::internal::GetCapturedStderr();
    // Nor is it chosen when it would be the fastest: the check comes first.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ChooseSweepKernel(alone, {false, 3}, {}), plain.run);
    testing::internal::GetCapturedStderr();
  }
}

// Right, but doing the plain kernel's work 30 times over (on a copy) before
// doing it once: the timing of each job's sample must pass it over for the
// plain kernel itself, with a margin no noise closes.
void RightButSlow(const RunBlock& block, const ByteTable& table) {
  std::vector<uint8_t> scratch(block.bytes.begin(), block.bytes.end());
  RunBlock on_scratch = block;
  on_scratch.bytes = scratch;
  for (int i = 0; i < 30; ++i) Plain(on_scratch, table);
  Plain(block, table);
}

TEST(SweepKernelsTest, ASlowerKernelThatAgreesIsPassedOverForAFasterOne) {
  using base::internal::InstructionSet;
  const SweepKernel& plain = SweepKernels().back();
  EXPECT_TRUE(AgreesWithPlain(RightButSlow, plain.run));
  const SweepKernel slow_first[] = {{InstructionSet::kPlain, RightButSlow}, plain};
  for (const SweepJob& job : kJobs) {
    EXPECT_EQ(ChooseSweepKernel(slow_first, job, {}), plain.run)
        << "whole " << job.whole << " C=" << job.bytes_per_pixel;
  }
}

TEST(SweepKernelsTest, LowBytesOfKeepsTheLowEightBits) {
  BrightnessTable table{};
  for (size_t i = 0; i < 256; ++i) table[i] = static_cast<int32_t>(i * 0x01010101u + 0x300u);
  const ByteTable bytes = LowBytesOf(table);
  for (size_t i = 0; i < 256; ++i) EXPECT_EQ(bytes[i], static_cast<uint8_t>(i)) << i;
}

}  // namespace
}  // namespace brightness::internal
