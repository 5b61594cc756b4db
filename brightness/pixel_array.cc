#include "brightness/pixel_array.h"

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "base/errors.h"
#include "brightness/errors.h"

namespace brightness {
namespace {

// A picture of several megabytes is swept in blocks of a few columns, each of
// which reads a short run from every row, a page or more apart: with pages of
// 4 KiB each block needs more address translations than the processor keeps.
// So the storage of a large array is offered to Linux for huge pages before
// the array writes any of it; the kernel grants them where it is set to on
// request. Whether they come at once depends on where the allocator found
// the storage: a fresh mapping (which glibc makes for every block above its
// mapping threshold, and for all of them above the largest the threshold can
// rise to) is faulted in as huge pages when it is first written; storage
// reused from the heap may have been written before, in small pages, which
// the kernel may only merge later. The hint changes no byte, and where it is
// refused nothing changes. Only whole huge pages inside the storage are named.
constexpr uintptr_t kHugePage = uintptr_t{2} << 20;

void AskForHugePages(const std::vector<uint8_t>& reserved) {
#if defined(__linux__)
  if (reserved.capacity() < 2 * kHugePage) return;
  const auto start = reinterpret_cast<uintptr_t>(reserved.data());
  const uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end = (start + reserved.capacity()) & ~(kHugePage - 1);
  madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  static_cast<void>(reserved);
#endif
}

}  // namespace

void PixelArray::Allocate(int32_t bytes_per_pixel, int32_t width, int32_t height) {
  if (bytes_per_pixel < 0 || width < 0 || height < 0) {
    throw base::Error("A picture of " + std::to_string(width) + " x " + std::to_string(height) +
                      " pixels of " + std::to_string(bytes_per_pixel) +
                      " bytes cannot be held: a size is negative.");
  }
  // Every offset must also fit the signed 32-bit counts of the device calls.
  const int64_t size = int64_t{bytes_per_pixel} * width * height;
  if (size > std::numeric_limits<int32_t>::max()) {
    throw OverflowError("A picture of " + std::to_string(width) + " x " + std::to_string(height) +
                        " pixels is too large to be held.");
  }
  const auto bytes = static_cast<size_t>(size);
  if (bytes <= bytes_.capacity()) {
    // The storage held, with the huge pages it was given, serves again: the
    // DIB change allocates its kept array afresh at every change.
    bytes_.assign(bytes, 0);
  } else {
    // Made whole before the old storage goes, so that a picture too large
    // for memory leaves the array as it was.
    std::vector<uint8_t> fresh;
    fresh.reserve(bytes);
    AskForHugePages(fresh);
    fresh.resize(bytes);
    bytes_ = std::move(fresh);
  }
  bytes_per_pixel_ = bytes_per_pixel;
  width_ = width;
  height_ = height;
}

}  // namespace brightness
