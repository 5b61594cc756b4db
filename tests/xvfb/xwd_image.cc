#include "tests/xvfb/xwd_image.h"

#include <QImage>
#include <array>
#include <bit>
#include <cstdio>

namespace xvfb {
namespace {

constexpr size_t kHeaderFields = 25;
constexpr size_t kHeaderBytes = kHeaderFields * 4;
constexpr size_t kColorEntryBytes = 12;
constexpr uint32_t kFileVersion = 7;
constexpr uint32_t kZPixmap = 2;
constexpr uint32_t kTrueColor = 4;
constexpr uint32_t kDirectColor = 5;
constexpr uint32_t kMsbFirst = 1;

// The header fields in the order xwd writes them.
enum Field : size_t {
  kHeaderSize,
  kVersion,
  kPixmapFormat,
  kPixmapDepth,
  kPixmapWidth,
  kPixmapHeight,
  kXOffset,
  kByteOrder,
  kBitmapUnit,
  kBitmapBitOrder,
  kBitmapPad,
  kBitsPerPixel,
  kBytesPerLine,
  kVisualClass,
  kRedMask,
  kGreenMask,
  kBlueMask,
  kBitsPerRgb,
  kColormapEntries,
  kNColors,
};

uint32_t BigEndian32(std::span<const uint8_t> bytes, size_t offset) {
  return (uint32_t{bytes[offset]} << 24) | (uint32_t{bytes[offset + 1]} << 16) |
         (uint32_t{bytes[offset + 2]} << 8) | uint32_t{bytes[offset + 3]};
}

// One pixel of `size` bytes in the dump's byte order.
uint32_t ReadPixel(std::span<const uint8_t> bytes, bool msb_first) {
  uint32_t value = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const size_t shift = msb_first ? (bytes.size() - 1 - i) * 8 : i * 8;
    value |= uint32_t{bytes[i]} << shift;
  }
  return value;
}

std::string Hex(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*x", digits, value);
  return text;
}

std::string DescribePixel(uint32_t pixel, const ChannelMasks& masks) {
  // Appended piece by piece: GCC 12 at -O3 reports "#" + a string as an
  // overlapping copy (a false -Wrestrict).
  std::string text = "#";
  text += Hex(ToRgb888(pixel, masks), 6);
  text += " (raw 0x";
  text += Hex(pixel, 1);
  text += ")";
  return text;
}

}  // namespace

uint32_t ChannelOf(uint32_t pixel, uint32_t mask) {
  return mask == 0 ? 0 : (pixel & mask) >> std::countr_zero(mask);
}

int ChannelBits(uint32_t mask) { return std::popcount(mask); }

uint32_t ToRgb888(uint32_t pixel, const ChannelMasks& masks) {
  uint32_t rgb = 0;
  for (const uint32_t mask : {masks.red, masks.green, masks.blue}) {
    const int bits = ChannelBits(mask);
    uint32_t level = ChannelOf(pixel, mask);
    if (bits < 8 && bits > 0) {
      level = (level << (8 - bits)) | (level >> (2 * bits - 8 > 0 ? 2 * bits - 8 : 0));
    } else if (bits > 8) {
      level >>= bits - 8;
    }
    rgb = (rgb << 8) | (level & 0xFF);
  }
  return rgb;
}

XwdImage XwdImage::Crop(int left, int top, int crop_width, int crop_height) const {
  if (left < 0 || top < 0 || crop_width < 0 || crop_height < 0 || left + crop_width > width ||
      top + crop_height > height) {
    throw base::Error("crop rectangle outside the image");
  }
  XwdImage part = *this;
  part.width = crop_width;
  part.height = crop_height;
  part.pixels.clear();
  part.pixels.reserve(static_cast<size_t>(crop_width) * static_cast<size_t>(crop_height));
  for (int y = top; y < top + crop_height; ++y) {
    for (int x = left; x < left + crop_width; ++x) part.pixels.push_back(At(x, y));
  }
  return part;
}

XwdImage ParseXwd(std::span<const uint8_t> bytes) {
  if (bytes.size() < kHeaderBytes) throw XwdFormatError("XWD dump shorter than its header");
  std::array<uint32_t, kHeaderFields> field{};
  for (size_t i = 0; i < kHeaderFields; ++i) field[i] = BigEndian32(bytes, i * 4);

  if (field[kVersion] != kFileVersion) throw XwdFormatError("XWD file version is not 7");
  if (field[kPixmapFormat] != kZPixmap) throw XwdFormatError("XWD dump is not a ZPixmap");
  if (field[kVisualClass] != kTrueColor && field[kVisualClass] != kDirectColor) {
    throw XwdFormatError("XWD dump is not of a true-colour or direct-colour visual");
  }
  const uint32_t bits_per_pixel = field[kBitsPerPixel];
  if (bits_per_pixel != 16 && bits_per_pixel != 24 && bits_per_pixel != 32) {
    throw XwdFormatError("XWD dump has " + std::to_string(bits_per_pixel) + " bits per pixel");
  }
  const uint64_t width = field[kPixmapWidth];
  const uint64_t height = field[kPixmapHeight];
  const uint64_t bytes_per_line = field[kBytesPerLine];
  const uint64_t pixel_bytes = bits_per_pixel / 8;
  if (width > 1u << 15 || height > 1u << 15 || bytes_per_line < width * pixel_bytes) {
    throw XwdFormatError("XWD dump has an impossible size");
  }
  const uint64_t header_size = field[kHeaderSize];
  if (header_size < kHeaderBytes) throw XwdFormatError("XWD header size below 100 bytes");
  const uint64_t pixels_at = header_size + uint64_t{field[kNColors]} * kColorEntryBytes;
  const uint64_t needed = pixels_at + bytes_per_line * height;
  if (bytes.size() < needed) {
    throw XwdFormatError("XWD dump holds " + std::to_string(bytes.size()) +
                         " bytes, its header announces " + std::to_string(needed));
  }

  XwdImage image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.depth = static_cast<int>(field[kPixmapDepth]);
  image.bits_per_pixel = static_cast<int>(bits_per_pixel);
  image.masks = {field[kRedMask], field[kGreenMask], field[kBlueMask]};
  image.pixels.reserve(width * height);
  const bool msb_first = field[kByteOrder] == kMsbFirst;
  for (uint64_t y = 0; y < height; ++y) {
    const auto line = bytes.subspan(pixels_at + y * bytes_per_line, bytes_per_line);
    for (uint64_t x = 0; x < width; ++x) {
      image.pixels.push_back(ReadPixel(line.subspan(x * pixel_bytes, pixel_bytes), msb_first));
    }
  }
  return image;
}

std::optional<std::string> DescribeDifference(const XwdImage& expected, const XwdImage& seen) {
  if (expected.width != seen.width || expected.height != seen.height) {
    return "size: expected " + std::to_string(expected.width) + " x " +
           std::to_string(expected.height) + ", seen " + std::to_string(seen.width) + " x " +
           std::to_string(seen.height);
  }
  if (expected.masks != seen.masks) return std::string("channel masks differ");
  std::optional<size_t> first;
  size_t count = 0;
  for (size_t i = 0; i < expected.pixels.size(); ++i) {
    if (expected.pixels[i] == seen.pixels[i]) continue;
    if (!first) first = i;
    ++count;
  }
  if (!first) return std::nullopt;
  const auto width = static_cast<size_t>(expected.width);
  return std::to_string(count) + " pixels differ; first at (" + std::to_string(*first % width) +
         ", " + std::to_string(*first / width) + "): expected " +
         DescribePixel(expected.pixels[*first], expected.masks) + ", seen " +
         DescribePixel(seen.pixels[*first], seen.masks);
}

bool SavePng(const XwdImage& image, const std::string& path) {
  QImage png(image.width, image.height, QImage::Format_RGB32);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      png.setPixel(x, y, 0xFF000000u | ToRgb888(image.At(x, y), image.masks));
    }
  }
  return png.save(QString::fromStdString(path), "PNG");
}

}  // namespace xvfb
