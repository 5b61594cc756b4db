// BaselineCopy: the buffers a benchmark's memcpy baseline copies between,
// placed alike in every benchmark and every run.
//
// glibc serves a large buffer from a fresh mapping, page aligned, until one
// is freed, and from the heap at any 16-byte offset after; which cache sets a
// copy's source and destination fall in, and whether they share their
// offsets within a page, then changes from one benchmark to the next, and
// with it a copy's time by up to 2x. A baseline therefore copies between two
// buffers of its own, made once for each size and kept for the whole run,
// both starting on a page, written once before any timing so that no page is
// faulted in while timed. The code under test allocates as the program does.
#ifndef BENCH_BASELINE_BUFFERS_H_
#define BENCH_BASELINE_BUFFERS_H_

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>

class BaselineCopy {
 public:
  // The pair of buffers for copies of `bytes`, the same pair on every call.
  static BaselineCopy& Of(size_t bytes) {
    static std::map<size_t, BaselineCopy> pairs;
    auto found = pairs.find(bytes);
    if (found == pairs.end()) found = pairs.emplace(bytes, BaselineCopy(bytes)).first;
    return found->second;
  }

  // One memcpy of the bytes, kept from being optimised away.
  void Run() {
    std::memcpy(to_.get(), from_.get(), bytes_);
    benchmark::DoNotOptimize(to_.get());
    benchmark::ClobberMemory();
  }

  size_t bytes() const { return bytes_; }

 private:
  static constexpr size_t kPage = 4096;

  struct Free {
    void operator()(uint8_t* buffer) const { std::free(buffer); }
  };
  using Buffer = std::unique_ptr<uint8_t, Free>;

  static Buffer PageAligned(size_t bytes, uint8_t fill) {
    const size_t size = (bytes + kPage - 1) / kPage * kPage;
    Buffer buffer(static_cast<uint8_t*>(std::aligned_alloc(kPage, size == 0 ? kPage : size)));
    if (!buffer) throw std::bad_alloc();
    std::memset(buffer.get(), fill, size);
    return buffer;
  }

  explicit BaselineCopy(size_t bytes)
      : bytes_(bytes), from_(PageAligned(bytes, 0x5A)), to_(PageAligned(bytes, 0)) {}

  size_t bytes_;
  Buffer from_;
  Buffer to_;
};

#endif  // BENCH_BASELINE_BUFFERS_H_
