// Reading of the XWD window dumps that `xwd` writes: the big-endian header,
// the window name and colour entries skipped, then the ZPixmap pixels decoded
// by the header's bits_per_pixel and byte_order into raw pixel values, with
// the red, green and blue masks that give their channels. Only true-colour
// and direct-colour dumps at 16, 24 or 32 bits per pixel are read; anything
// else, and a dump one byte short of what its header announces, is refused.
#ifndef TESTS_XVFB_XWD_IMAGE_H_
#define TESTS_XVFB_XWD_IMAGE_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/errors.h"

namespace xvfb {

class XwdFormatError : public base::Error {
 public:
  using base::Error::Error;
};

// The channel masks of a pixel value, as the X visual gives them.
struct ChannelMasks {
  uint32_t red = 0;
  uint32_t green = 0;
  uint32_t blue = 0;
  bool operator==(const ChannelMasks&) const = default;
};

// A rectangle of raw pixel values, row by row from the top.
struct XwdImage {
  int width = 0;
  int height = 0;
  int depth = 0;
  int bits_per_pixel = 0;
  ChannelMasks masks;
  std::vector<uint32_t> pixels;  // width * height values

  uint32_t At(int x, int y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
  // The sub-rectangle at (left, top); throws when it does not lie inside.
  XwdImage Crop(int left, int top, int crop_width, int crop_height) const;
  bool operator==(const XwdImage&) const = default;
};

// Decodes one dump. Throws XwdFormatError for a dump it does not read.
[[nodiscard]] XwdImage ParseXwd(std::span<const uint8_t> bytes);

// The value of one channel (mask) of a pixel, shifted down to bit 0.
uint32_t ChannelOf(uint32_t pixel, uint32_t mask);
// The number of bits a channel's mask holds.
int ChannelBits(uint32_t mask);
// A pixel as 0xRRGGBB with each channel widened to 8 bits by repeating its
// top bits, the way a 5-6-5 pixel is read as 24-bit colour.
uint32_t ToRgb888(uint32_t pixel, const ChannelMasks& masks);

// The first pixel in which two images of the same size differ, described as
// "(x, y): expected ... seen ..." with the count of differing pixels, or
// nullopt when they are equal. Different sizes or masks are described too.
[[nodiscard]] std::optional<std::string> DescribeDifference(const XwdImage& expected,
                                                            const XwdImage& seen);

// Writes the image as PNG, each pixel as ToRgb888 reads it; false when the
// file cannot be written.
[[nodiscard]] bool SavePng(const XwdImage& image, const std::string& path);

}  // namespace xvfb

#endif  // TESTS_XVFB_XWD_IMAGE_H_
