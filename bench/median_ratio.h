// MedianRatio: a benchmark's subject against its baseline, timed back to back
// in rounds, so that another program's load on the shared machine falls on
// both alike.
#ifndef BENCH_MEDIAN_RATIO_H_
#define BENCH_MEDIAN_RATIO_H_

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

// The median over rounds of (time of `subject`) / (time of `baseline`), each
// round timing one call of each, back to back: at least 31 rounds, and as
// many more as fit in a fifth of a second, so that a small picture's ratio is
// not the luck of a few rounds.
template <typename Subject, typename Baseline>
double MedianRatio(Subject subject, Baseline baseline) {
  constexpr size_t kLeastRounds = 31;
  constexpr std::chrono::milliseconds kLeastTime{200};
  std::vector<double> ratios;
  const std::chrono::steady_clock::time_point first = std::chrono::steady_clock::now();
  while (ratios.size() < kLeastRounds || std::chrono::steady_clock::now() - first < kLeastTime) {
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    subject();
    const std::chrono::steady_clock::time_point middle = std::chrono::steady_clock::now();
    baseline();
    const std::chrono::steady_clock::time_point end = std::chrono::steady_clock::now();
    ratios.push_back(std::chrono::duration<double>(middle - start).count() /
                     std::chrono::duration<double>(end - middle).count());
  }
  const auto middle = ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2);
  std::nth_element(ratios.begin(), middle, ratios.end());
  return *middle;
}

#endif  // BENCH_MEDIAN_RATIO_H_
