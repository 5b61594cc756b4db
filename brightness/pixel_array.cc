/*
 * Sizes a PixelArray, with both checks ahead of the first change to a member, so a refused size
 * leaves the old pixels and extents in place.
 */
#include "brightness/pixel_array.h"

#include <limits>
#include <string>

#include "base/errors.h"
#include "brightness/errors.h"

namespace brightness {

void PixelArray::Allocate(int32_t bytes_per_pixel, int32_t width, int32_t height) {
  // Zero extents pass and give an empty array.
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
  // Goes before the extents, which therefore keep their old values if the allocation throws;
  // reused storage is zeroed too.
  bytes_.assign(static_cast<size_t>(size), 0);
  bytes_per_pixel_ = bytes_per_pixel;
  width_ = width;
  height_ = height;
}

}  // namespace brightness
