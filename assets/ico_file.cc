/*
 * Encodes palette images into an icon file and reads back the directory and bitmap headers,
 * leaving palettes and pixels unread. EncodeIco validates the images before writing, then writes
 * the directory entries and after them the image bodies in the same order. The offsets in the
 * entries are running sums of ResourceBytes, computed before the bodies exist, so that function
 * must agree byte for byte with what WriteImage emits. On the reading side, Bytes checks a range
 * before ReadU16 and ReadU32 index into it, as those two check nothing.
 */
#include "assets/ico_file.h"

#include <cstddef>
#include <string>

#include "assets/format_error.h"

namespace assets {
namespace {

constexpr size_t kDirectoryBytes = 6;
constexpr size_t kEntryBytes = 16;
constexpr size_t kInfoHeaderBytes = 40;
constexpr uint16_t kIconType = 1;

class LittleEndianWriter {
 public:
  void U8(uint8_t value) { bytes_.push_back(value); }
  // Low byte first: 0x0102 is written as 02 01. U32 builds on this, low half first.
  void U16(uint16_t value) {
    U8(static_cast<uint8_t>(value));
    U8(static_cast<uint8_t>(value >> 8));
  }
  void U32(uint32_t value) {
    U16(static_cast<uint16_t>(value));
    U16(static_cast<uint16_t>(value >> 16));
  }
  // Moves the buffer out, so this is the last call on a writer.
  std::vector<uint8_t> Release() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

// Rounds a row up to whole 32-bit words: 16 pixels of 4 bits are 64 bits, so 8 bytes, while 16
// pixels of 1 bit still take 4 bytes.
uint32_t RowBytes(int width, int bits_per_pixel) {
  const auto bits = static_cast<uint32_t>(width * bits_per_pixel);
  return (bits + 31) / 32 * 4;
}

uint32_t ColorBitmapBytes(const IconImage& image) {
  return RowBytes(image.width, image.bits_per_pixel) * static_cast<uint32_t>(image.height);
}

// The mask has 1 bit per pixel whatever the colour depth.
uint32_t MaskBytes(const IconImage& image) {
  return RowBytes(image.width, 1) * static_cast<uint32_t>(image.height);
}

// For 32 x 32 in 16 colours: 40 for the header, 64 for the palette, 512 for the colours and 128
// for the mask, 744 in all.
uint32_t ResourceBytes(const IconImage& image) {
  return static_cast<uint32_t>(kInfoHeaderBytes + 4 * image.palette.size()) +
         ColorBitmapBytes(image) + MaskBytes(image);
}

void CheckImage(const IconImage& image) {
  const bool depth_ok =
      image.bits_per_pixel == 1 || image.bits_per_pixel == 4 || image.bits_per_pixel == 8;
  const bool size_ok =
      image.width >= 1 && image.width <= 256 && image.height >= 1 && image.height <= 256;
  // Must come before the palette check below, which shifts by the depth: a negative or huge shift
  // count would be undefined.
  if (!depth_ok || !size_ok) {
    throw FormatError("an icon image has an unsupported size or depth");
  }
  const size_t pixels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  if (image.palette.size() != size_t{1} << image.bits_per_pixel || image.indices.size() != pixels ||
      image.transparent.size() != pixels) {
    throw FormatError("an icon image's palette or pixels do not fit its size");
  }
  // An index too wide for its depth would spill into the neighbouring pixel when WriteRow packs
  // it. At 8 bits this cannot fail, as the palette has 256 colours.
  for (const uint8_t index : image.indices) {
    if (index >= image.palette.size()) {
      throw FormatError("an icon pixel names a colour beyond the palette");
    }
  }
}

void WriteEntry(const IconImage& image, uint32_t offset, LittleEndianWriter& out) {
  // 256 is stored as 0, as is a colour count of 256.
  out.U8(static_cast<uint8_t>(image.width));
  out.U8(static_cast<uint8_t>(image.height));
  out.U8(static_cast<uint8_t>(image.palette.size()));
  out.U8(0);   // reserved
  out.U16(1);  // planes
  out.U16(static_cast<uint16_t>(image.bits_per_pixel));
  // Counts the header, palette, colour bitmap and mask, whereas the size in the info header covers
  // only the two bitmaps.
  out.U32(ResourceBytes(image));
  out.U32(offset);
}

void WriteInfoHeader(const IconImage& image, LittleEndianWriter& out) {
  out.U32(kInfoHeaderBytes);
  out.U32(static_cast<uint32_t>(image.width));
  out.U32(static_cast<uint32_t>(2 * image.height));  // colour + mask
  out.U16(1);                                        // planes
  out.U16(static_cast<uint16_t>(image.bits_per_pixel));
  out.U32(0);  // BI_RGB
  out.U32(ColorBitmapBytes(image) + MaskBytes(image));
  out.U32(0);  // horizontal resolution, unused in icons
  out.U32(0);  // vertical resolution
  out.U32(0);  // colours used: all 2^bits_per_pixel
  out.U32(0);  // colours important: all
}

// Packs one row of values of `bits` bits each, most significant first, and
// pads it with zero bytes to a multiple of 4.
template <typename ValueOf>
void WriteRow(int width, int bits, ValueOf value_of, LittleEndianWriter& out) {
  const uint32_t row_bytes = RowBytes(width, bits);
  uint32_t written = 0;
  unsigned accumulator = 0;
  int filled = 0;
  for (int x = 0; x < width; ++x) {
    // Values must fit in `bits` bits. Two 4-bit pixels 9 and 11 become the byte 0x9B.
    accumulator = accumulator << bits | value_of(x);
    filled += bits;
    // The depths 1, 4 and 8 divide 8, so `filled` reaches 8 exactly and no value straddles two
    // bytes.
    if (filled == 8) {
      out.U8(static_cast<uint8_t>(accumulator));
      ++written;
      accumulator = 0;
      filled = 0;
    }
  }
  // Moves a partial byte's bits to the top, where the first pixel belongs: five 1-bit pixels, all
  // set, give 0xF8, and three padding bytes follow.
  if (filled > 0) {
    out.U8(static_cast<uint8_t>(accumulator << (8 - filled)));
    ++written;
  }
  for (; written < row_bytes; ++written) out.U8(0);
}

void WriteImage(const IconImage& image, LittleEndianWriter& out) {
  WriteInfoHeader(image, out);
  // A palette entry is stored as blue, green, red and a reserved zero, the reverse of
  // PaletteColor's order.
  for (const PaletteColor& color : image.palette) {
    out.U8(color.blue);
    out.U8(color.green);
    out.U8(color.red);
    out.U8(0);
  }
  const auto pixel = [&image](int x, int y) {
    return static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x);
  };
  // The images hold their top row first but the file wants the bottom row first, so both bitmaps
  // are written from the last row up.
  for (int y = image.height - 1; y >= 0; --y) {
    WriteRow(
        image.width, image.bits_per_pixel,
        [&](int x) -> unsigned { return image.indices[pixel(x, y)]; }, out);
  }
  for (int y = image.height - 1; y >= 0; --y) {
    WriteRow(
        image.width, 1, [&](int x) -> unsigned { return image.transparent[pixel(x, y)] ? 1 : 0; },
        out);
  }
}

// The casts come before the shifts because a byte is promoted to a signed int, where a high byte
// shifted by 24 could run into the sign bit.
uint32_t ReadU32(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
         static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

int ReadU16(std::span<const uint8_t> bytes, size_t at) { return bytes[at] | bytes[at + 1] << 8; }

// The `count` bytes at `at`, or FormatError when they are not all in `file`.
std::span<const uint8_t> Bytes(std::span<const uint8_t> file, size_t at, size_t count) {
  // Subtracting instead of adding `at` and `count` avoids wrap-around with large values from the
  // file; the first test keeps the subtraction from wrapping. With 100 bytes, `at` 90 and `count`
  // 20, 20 exceeds the remaining 10 and it throws.
  if (at > file.size() || count > file.size() - at) {
    throw FormatError("the icon data breaks off at byte " + std::to_string(file.size()));
  }
  return file.subspan(at, count);
}

// Keeps the stored values as they are: a width of 0 is not turned into 256.
IcoEntry ReadEntry(std::span<const uint8_t> file, std::span<const uint8_t> entry_bytes) {
  IcoEntry entry;
  entry.width = entry_bytes[0];
  entry.height = entry_bytes[1];
  entry.color_count = entry_bytes[2];
  entry.planes = ReadU16(entry_bytes, 4);
  entry.bit_count = ReadU16(entry_bytes, 6);
  entry.bytes_in_resource = ReadU32(entry_bytes, 8);
  entry.image_offset = ReadU32(entry_bytes, 12);
  const auto image = Bytes(file, entry.image_offset, entry.bytes_in_resource);
  // Taken from the image's own range, not the file, so a resource shorter than a header is refused
  // even when more file follows.
  const auto header = Bytes(image, 0, kInfoHeaderBytes);
  if (ReadU32(header, 0) != kInfoHeaderBytes) {
    throw FormatError("an icon image does not start with a BITMAPINFOHEADER");
  }
  entry.header_width = static_cast<int32_t>(ReadU32(header, 4));
  entry.header_height = static_cast<int32_t>(ReadU32(header, 8));
  entry.header_bit_count = ReadU16(header, 14);
  return entry;
}

}  // namespace

std::vector<uint8_t> EncodeIco(std::span<const IconImage> images) {
  for (const IconImage& image : images) CheckImage(image);
  LittleEndianWriter out;
  out.U16(0);  // reserved
  out.U16(kIconType);
  out.U16(static_cast<uint16_t>(images.size()));
  // Image data starts right behind the directory. With three images that is 6 + 48 = 54; if the
  // first takes 304 bytes, the second starts at 358.
  auto offset = static_cast<uint32_t>(kDirectoryBytes + kEntryBytes * images.size());
  for (const IconImage& image : images) {
    WriteEntry(image, offset, out);
    offset += ResourceBytes(image);
  }
  for (const IconImage& image : images) WriteImage(image, out);
  return out.Release();
}

std::vector<IcoEntry> ReadIcoDirectory(std::span<const uint8_t> file) {
  const auto directory = Bytes(file, 0, kDirectoryBytes);
  if (ReadU16(directory, 0) != 0 || ReadU16(directory, 2) != kIconType) {
    throw FormatError("the data is not an icon file");
  }
  const auto count = static_cast<size_t>(ReadU16(directory, 4));
  // Fetching the whole table at once checks the count against the file's length, so the subspans
  // below stay in range. A count of zero gives an empty result.
  const auto entry_table = Bytes(file, kDirectoryBytes, kEntryBytes * count);
  std::vector<IcoEntry> entries;
  for (size_t i = 0; i < count; ++i) {
    entries.push_back(ReadEntry(file, entry_table.subspan(i * kEntryBytes, kEntryBytes)));
  }
  return entries;
}

}  // namespace assets
