#include "base/cpu_kernels_internal.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#if defined(__x86_64__)
// glibc 2.36's header spells its inline functions' type _Bool, which is C's
// and GCC's, not clang's C++.
#if defined(__clang__)
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif
#endif

namespace base::internal {
namespace {

constexpr std::array kEverySet = {InstructionSet::kPlain, InstructionSet::kSsse3,
                                  InstructionSet::kAvx2, InstructionSet::kAvx512Vbmi,
                                  InstructionSet::kNeon};

void Say(std::string_view line) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

using Clock = std::chrono::steady_clock;

// A timed round of one candidate lasts at least this long: the clock reads
// in some tens of nanoseconds, and a fast kernel's sample can take less.
constexpr std::chrono::nanoseconds kLeastRound{1000};
// Rounds after the first, which calibrates each candidate's repetitions.
constexpr int kRounds = 3;
// A candidate this many times slower than the best after two timings cannot
// come within a few per cent of it by noise.
constexpr double kHopelesslySlower = 3.0;
// The most runs of a sample in one round.
constexpr int kMostRepeats = 4096;

// Seconds of `repeats` runs of candidate i.
double Seconds(const RunCandidate& run, size_t i, int repeats) {
  const Clock::time_point start = Clock::now();
  for (int r = 0; r < repeats; ++r) run(i);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

bool CpuRuns(InstructionSet set) {
  switch (set) {
    case InstructionSet::kPlain:
      return true;
#if defined(__x86_64__)
    // What glibc's loader found when the process started, the operating
    // system's support for the wider registers included: asking the
    // processor again (__builtin_cpu_supports) would run a constructor of
    // its own at every start, whether or not a kernel is ever chosen.
    case InstructionSet::kSsse3:
      return CPU_FEATURE_ACTIVE(SSSE3);
    case InstructionSet::kAvx2:
      return CPU_FEATURE_ACTIVE(AVX2);
    case InstructionSet::kAvx512Vbmi:
      return CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW) &&
             CPU_FEATURE_ACTIVE(AVX512_VBMI);
#endif
#if defined(__aarch64__)
    case InstructionSet::kNeon:
      return true;  // Advanced SIMD is part of every 64-bit ARM processor
#endif
    default:
      return false;
  }
}

std::string_view NameOf(InstructionSet set) {
  switch (set) {
    case InstructionSet::kPlain:
      return "plain";
    case InstructionSet::kSsse3:
      return "ssse3";
    case InstructionSet::kAvx2:
      return "avx2";
    case InstructionSet::kAvx512Vbmi:
      return "avx512vbmi";
    case InstructionSet::kNeon:
      return "neon";
  }
  return "unknown";
}

KernelSetting KernelSettingOf(const char* value) {
  if (value == nullptr || *value == '\0') return {};
  const std::string_view name(value);
  for (const InstructionSet set : kEverySet) {
    if (NameOf(set) != name) continue;
    if (!CpuRuns(set)) {
      return {std::nullopt, "BRIGHTNESS_KERNELS=" + std::string(name) +
                                ": this processor cannot run those kernels; each is chosen "
                                "as usual."};
    }
    return {set, ""};
  }
  std::string names;
  for (const InstructionSet set : kEverySet) {
    names += names.empty() ? "" : ", ";
    names += NameOf(set);
  }
  return {std::nullopt, "BRIGHTNESS_KERNELS=" + std::string(name) + " names no kernels (" + names +
                            " do); each is chosen as usual."};
}

const KernelSetting& ProcessKernelSetting() {
  static const KernelSetting setting = [] {
    KernelSetting read = KernelSettingOf(std::getenv("BRIGHTNESS_KERNELS"));
    if (!read.complaint.empty()) Say(read.complaint);
    return read;
  }();
  return setting;
}

void FillUnitPattern(std::span<uint8_t> bytes, size_t unit_bytes, uint8_t step) {
  uint8_t unit = 0;
  size_t k = 0;
  for (uint8_t& byte : bytes) {
    byte = static_cast<uint8_t>(unit + step * k);
    if (++k == unit_bytes) {
      k = 0;
      ++unit;
    }
  }
}

std::vector<double> BestTimesOfRounds(size_t candidates, const RunCandidate& run) {
  std::vector<double> best(candidates, std::numeric_limits<double>::infinity());
  std::vector<int> repeats(candidates, 1);
  // One run of each untimed: it brings the sample and the code into the
  // caches, and a processor's first instructions of a wider set in a process
  // can take far longer than any later ones (tens of microseconds, measured).
  for (size_t i = 0; i < candidates; ++i) run(i);
  // Then how many runs make a round long enough to time, from what the runs
  // so far took; its times count.
  const double least = std::chrono::duration<double>(kLeastRound).count();
  for (size_t i = 0; i < candidates; ++i) {
    double seconds = Seconds(run, i, 1);
    while (seconds < least && repeats[i] < kMostRepeats) {
      const double enough = std::ceil(least / std::max(seconds, 1e-9) * repeats[i]);
      repeats[i] = static_cast<int>(std::clamp(enough, 2.0 * repeats[i], double{kMostRepeats}));
      seconds = Seconds(run, i, repeats[i]);
    }
    best[i] = seconds / repeats[i];
  }
  // Each round starts with another candidate, so that none is always timed
  // right after the same one. A candidate whose best after a round is
  // hopelessly slower than the best of all is timed no more, and the rounds
  // end when one is left.
  std::vector<bool> timed(candidates, true);
  for (int round = 0; round < kRounds && std::ranges::count(timed, true) > 1; ++round) {
    for (size_t k = 0; k < candidates; ++k) {
      const size_t i = (k + static_cast<size_t>(round)) % candidates;
      if (!timed[i]) continue;
      best[i] = std::min(best[i], Seconds(run, i, repeats[i]) / repeats[i]);
    }
    const double fastest = *std::min_element(best.begin(), best.end());
    for (size_t i = 0; i < candidates; ++i) {
      timed[i] = timed[i] && best[i] <= kHopelesslySlower * fastest;
    }
  }
  return best;
}

size_t ChooseVariant(std::string_view job, std::span<const InstructionSet> sets,
                     const std::function<bool(size_t)>& agrees, const TimeCandidates& time,
                     const KernelSetting& setting) {
  const size_t plain = sets.size() - 1;
  // Said once per job, at its first use: the program goes on with another
  // kernel, and whoever reads its output learns why.
  const auto checked = [&](size_t i) {
    if (i == plain || agrees(i)) return true;
    const std::string_view name = NameOf(sets[i]);
    std::fprintf(stderr,
                 "The %.*s kernel of %.*s gives other bytes than the plain loop on this "
                 "processor; it is not used.\n",
                 static_cast<int>(name.size()), name.data(), static_cast<int>(job.size()),
                 job.data());
    return false;
  };
  std::optional<size_t> refused;
  if (setting.forced) {
    for (size_t i = 0; i < sets.size(); ++i) {
      if (sets[i] != *setting.forced || !CpuRuns(sets[i])) continue;
      if (checked(i)) return i;
      refused = i;
      break;
    }
  }
  std::vector<size_t> passing;
  for (size_t i = 0; i < sets.size(); ++i) {
    if (i == refused || !CpuRuns(sets[i])) continue;
    if (checked(i)) passing.push_back(i);
  }
  if (!time || passing.size() == 1) return passing.front();
  const std::vector<double> seconds = time(passing);
  return passing[static_cast<size_t>(std::min_element(seconds.begin(), seconds.end()) -
                                     seconds.begin())];
}

}  // namespace base::internal
