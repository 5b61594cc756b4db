// The choice of a job's kernel: the check before the timing, the timing
// among those that pass, and BRIGHTNESS_KERNELS over both. The times are
// given by the tests (no test here times anything); the variants are
// stand-ins named by instruction sets.
#include "base/cpu_kernels_internal.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace base::internal {
namespace {

using Set = InstructionSet;

// An instruction set that this processor cannot run, and one that it can
// besides the plain loop, if any.
#if defined(__x86_64__)
constexpr Set kUnrunnable = Set::kNeon;
#else
constexpr Set kUnrunnable = Set::kAvx2;
#endif
std::optional<Set> RunnableVector() {
  for (const Set set : {Set::kAvx512Vbmi, Set::kAvx2, Set::kSsse3, Set::kNeon}) {
    if (CpuRuns(set)) return set;
  }
  return std::nullopt;
}

// One job's stand-in variants: the instruction set each needs, whether it
// gives the plain loop's bytes, and the seconds its sample takes. The plain
// loop comes last.
struct StandIn {
  Set needs;
  bool agrees;
  double seconds;
};

struct Choice {
  size_t index;
  std::vector<size_t> checked;  // the variants the check was asked about
  std::vector<size_t> timed;    // the variants the timing was asked about
  std::string said;             // standard error
};

Choice Choose(const std::vector<StandIn>& variants, const KernelSetting& setting,
              bool timed = true) {
  std::vector<Set> sets;
  for (const StandIn& variant : variants) sets.push_back(variant.needs);
  Choice choice{};
  const auto agrees = [&](size_t i) {
    choice.checked.push_back(i);
    return variants[i].agrees;
  };
  const TimeCandidates time = [&](std::span<const size_t> indices) {
    std::vector<double> seconds;
    for (const size_t i : indices) {
      choice.timed.push_back(i);
      seconds.push_back(variants[i].seconds);
    }
    return seconds;
  };
  testing::internal::CaptureStderr();
  choice.index = ChooseVariant("the job", sets, agrees, timed ? time : TimeCandidates{}, setting);
  choice.said = testing::internal::GetCapturedStderr();
  return choice;
}

constexpr const char* kDiffersLine =
    "The plain kernel of the job gives other bytes than the plain loop on this processor; it is "
    "not used.\n";

TEST(KernelChoice, TheFastestOfThoseThatPassTheCheckIsChosen) {
  struct Case {
    const char* what;
    std::vector<StandIn> variants;
    size_t chosen;
    const char* said;
  };
  const Case cases[] = {
      {"the first is the fastest",
       {{Set::kPlain, true, 1.0}, {Set::kPlain, true, 2.0}, {Set::kPlain, true, 9.0}},
       0,
       ""},
      {"a later one is faster than the first",
       {{Set::kPlain, true, 2.0}, {Set::kPlain, true, 1.0}, {Set::kPlain, true, 9.0}},
       1,
       ""},
      {"the plain loop is the fastest",
       {{Set::kPlain, true, 5.0}, {Set::kPlain, true, 2.0}, {Set::kPlain, true, 1.0}},
       2,
       ""},
      {"the fastest gives other bytes",
       {{Set::kPlain, false, 0.1}, {Set::kPlain, true, 2.0}, {Set::kPlain, true, 9.0}},
       1,
       kDiffersLine},
      {"none passes but the plain loop",
       {{Set::kPlain, false, 0.1}, {Set::kPlain, false, 0.2}, {Set::kPlain, true, 9.0}},
       2,
       "The plain kernel of the job gives other bytes than the plain loop on this processor; it "
       "is not used.\nThe plain kernel of the job gives other bytes than the plain loop on this "
       "processor; it is not used.\n"},
      {"the fastest is one this processor cannot run",
       {{kUnrunnable, true, 0.1}, {Set::kPlain, true, 2.0}, {Set::kPlain, true, 9.0}},
       1,
       ""},
  };
  for (const Case& c : cases) {
    const Choice choice = Choose(c.variants, {});
    EXPECT_EQ(choice.index, c.chosen) << c.what;
    EXPECT_EQ(choice.said, c.said) << c.what;
    for (const size_t i : choice.timed) EXPECT_TRUE(c.variants[i].agrees) << c.what << ", " << i;
  }
}

TEST(KernelChoice, NeitherCheckNorTimingIsAskedOfAVariantThisProcessorCannotRun) {
  const Choice choice =
      Choose({{kUnrunnable, true, 0.1}, {Set::kPlain, true, 2.0}, {Set::kPlain, true, 9.0}}, {});
  EXPECT_EQ(choice.checked, (std::vector<size_t>{1}));
  EXPECT_EQ(choice.timed, (std::vector<size_t>{1, 2}));
}

TEST(KernelChoice, WithoutTimingTheFirstThatPassesIsChosen) {
  const Choice choice = Choose(
      {{Set::kPlain, false, 0.1}, {Set::kPlain, true, 5.0}, {Set::kPlain, true, 1.0}}, {}, false);
  EXPECT_EQ(choice.index, 1u);
  EXPECT_EQ(choice.said, kDiffersLine);
  EXPECT_TRUE(choice.timed.empty());
}

TEST(KernelChoice, TheSettingForcesItsVariantWithoutTiming) {
  const std::optional<Set> vector = RunnableVector();
  if (!vector) GTEST_SKIP() << "this processor runs no vector instruction set";
  const std::vector<StandIn> variants = {
      {*vector, true, 9.0}, {Set::kPlain, true, 1.0}, {Set::kPlain, true, 2.0}};
  const Choice choice = Choose(variants, {*vector, ""});
  EXPECT_EQ(choice.index, 0u);
  EXPECT_TRUE(choice.timed.empty());
  EXPECT_EQ(choice.said, "");
  // The plain loop forced: the table's last.
  EXPECT_EQ(Choose(variants, {Set::kPlain, ""}).index, 1u)
      << "the first plain stand-in is the one forced";
}

TEST(KernelChoice, AForcedVariantThatFailsTheCheckFallsBackWithOneLine) {
  const std::optional<Set> vector = RunnableVector();
  if (!vector) GTEST_SKIP() << "this processor runs no vector instruction set";
  const Choice choice = Choose(
      {{*vector, false, 0.1}, {Set::kPlain, true, 2.0}, {Set::kPlain, true, 1.0}}, {*vector, ""});
  EXPECT_EQ(choice.index, 2u);
  EXPECT_EQ(choice.said, "The " + std::string(NameOf(*vector)) +
                             " kernel of the job gives other bytes than the plain loop on this "
                             "processor; it is not used.\n");
  EXPECT_EQ(choice.checked, (std::vector<size_t>{0, 1})) << "checked once only";
}

TEST(KernelChoice, AJobWithoutTheForcedSetChoosesAsUsual) {
  const std::optional<Set> vector = RunnableVector();
  if (!vector) GTEST_SKIP() << "this processor runs no vector instruction set";
  const Choice choice = Choose({{Set::kPlain, true, 2.0}, {Set::kPlain, true, 1.0}}, {*vector, ""});
  EXPECT_EQ(choice.index, 1u);
  EXPECT_EQ(choice.said, "");
}

TEST(KernelSetting, NamesEveryInstructionSetAndFallsBackOtherwise) {
  EXPECT_EQ(KernelSettingOf(nullptr).forced, std::nullopt);
  EXPECT_EQ(KernelSettingOf("").forced, std::nullopt);
  EXPECT_EQ(KernelSettingOf("").complaint, "");
  EXPECT_EQ(KernelSettingOf("plain").forced, Set::kPlain);
  EXPECT_EQ(KernelSettingOf("plain").complaint, "");
  for (const Set set : {Set::kSsse3, Set::kAvx2, Set::kAvx512Vbmi, Set::kNeon}) {
    const std::string name(NameOf(set));
    const KernelSetting setting = KernelSettingOf(name.c_str());
    if (CpuRuns(set)) {
      EXPECT_EQ(setting.forced, set) << name;
      EXPECT_EQ(setting.complaint, "") << name;
    } else {
      EXPECT_EQ(setting.forced, std::nullopt) << name;
      EXPECT_EQ(setting.complaint, "BRIGHTNESS_KERNELS=" + name +
                                       ": this processor cannot run those kernels; each is "
                                       "chosen as usual.");
    }
  }
  for (const char* unknown : {"AVX2", "avx", "avx2 ", "fastest"}) {
    const KernelSetting setting = KernelSettingOf(unknown);
    EXPECT_EQ(setting.forced, std::nullopt) << unknown;
    EXPECT_EQ(setting.complaint, "BRIGHTNESS_KERNELS=" + std::string(unknown) +
                                     " names no kernels (plain, ssse3, avx2, avx512vbmi, neon "
                                     "do); each is chosen as usual.");
  }
}

// Run by ctest with BRIGHTNESS_KERNELS set (tests/base/CMakeLists.txt): the
// process reads the same setting as KernelSettingOf gives for it.
TEST(KernelSetting, TheProcessReadsItsEnvironmentOnce) {
  const char* value = std::getenv("BRIGHTNESS_KERNELS");
  const KernelSetting expected = KernelSettingOf(value);
  EXPECT_EQ(ProcessKernelSetting().forced, expected.forced);
  EXPECT_EQ(ProcessKernelSetting().complaint, expected.complaint);
  EXPECT_EQ(&ProcessKernelSetting(), &ProcessKernelSetting());
}

}  // namespace
}  // namespace base::internal
