// PixelArray: bytes indexed (byte-in-pixel, column, row) in one contiguous
// block, the first index varying fastest: byte k of pixel (x, y) lies at
// ((y * width) + x) * bytes_per_pixel + k. No gaps between pixels or rows.
#ifndef BRIGHTNESS_PIXEL_ARRAY_H_
#define BRIGHTNESS_PIXEL_ARRAY_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace brightness {

class PixelArray {
 public:
  PixelArray() = default;

  // Replaces the contents by bytes_per_pixel * width * height zeros. Throws
  // Error for a negative extent and OverflowError for a size that cannot be
  // addressed; the array is unchanged then.
  void Allocate(int32_t bytes_per_pixel, int32_t width, int32_t height);

  int32_t BytesPerPixel() const { return bytes_per_pixel_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  [[nodiscard]] bool Empty() const { return bytes_.empty(); }

  // Unchecked: k < BytesPerPixel(), x < Width(), y < Height().
  uint8_t& At(int32_t k, int32_t x, int32_t y) { return bytes_[Offset(k, x, y)]; }
  uint8_t At(int32_t k, int32_t x, int32_t y) const { return bytes_[Offset(k, x, y)]; }

  // Bytes per row: BytesPerPixel() * Width().
  size_t RowBytes() const {
    return static_cast<size_t>(bytes_per_pixel_) * static_cast<size_t>(width_);
  }

  // The address of byte (0, 0, 0) and the whole block from there.
  uint8_t* Data() { return bytes_.data(); }
  const uint8_t* Data() const { return bytes_.data(); }
  std::span<uint8_t> Bytes() { return bytes_; }
  std::span<const uint8_t> Bytes() const { return bytes_; }
  // What its storage holds, the bytes in use and those kept for a larger
  // picture: the storage is kept when a smaller picture is allocated.
  size_t KeptBytes() const { return bytes_.capacity(); }

 private:
  size_t Offset(int32_t k, int32_t x, int32_t y) const {
    return (static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) *
               static_cast<size_t>(bytes_per_pixel_) +
           static_cast<size_t>(k);
  }

  int32_t bytes_per_pixel_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<uint8_t> bytes_;
};

}  // namespace brightness

#endif  // BRIGHTNESS_PIXEL_ARRAY_H_
