// Writes and reads Windows icon (.ico) files holding palette images of 1, 4
// or 8 bits per pixel: the icon directory, then per image a
// BITMAPINFOHEADER, its palette, the colour (XOR) bitmap and the
// transparency (AND) mask, both bottom-up with rows padded to 4 bytes.
// All numbers are little-endian.
#ifndef ASSETS_ICO_FILE_H_
#define ASSETS_ICO_FILE_H_

#include <cstdint>
#include <span>
#include <vector>

namespace assets {

struct PaletteColor {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
};

// One image of an icon, top row first. Invariants (checked by EncodeIco):
// width and height in 1..256, palette of exactly 2^bits_per_pixel colours,
// one index below the palette size and one transparency flag per pixel.
struct IconImage {
  int width = 0;
  int height = 0;
  int bits_per_pixel = 0;  // 1, 4 or 8
  std::vector<PaletteColor> palette;
  std::vector<uint8_t> indices;   // width * height, row by row
  std::vector<bool> transparent;  // width * height, row by row
};

// Throws FormatError when an image breaks the invariants above.
[[nodiscard]] std::vector<uint8_t> EncodeIco(std::span<const IconImage> images);

// One directory entry with the fields of the bitmap header it points to.
struct IcoEntry {
  int width = 0;  // 0 in the file stands for 256
  int height = 0;
  int color_count = 0;  // 0 in the file stands for 256 or more
  int planes = 0;
  int bit_count = 0;
  uint32_t bytes_in_resource = 0;
  uint32_t image_offset = 0;
  // From the BITMAPINFOHEADER at image_offset.
  int32_t header_width = 0;
  int32_t header_height = 0;  // colour and mask together: twice height
  int header_bit_count = 0;
};

// Reads the directory and each image's header. Throws FormatError when the
// file is not an icon, breaks off, or an image lies outside it.
[[nodiscard]] std::vector<IcoEntry> ReadIcoDirectory(std::span<const uint8_t> file);

}  // namespace assets

#endif  // ASSETS_ICO_FILE_H_
