// The records keep the byte layout that callers fill and read field by field.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"

namespace {

// Pins the binary layout of the records: total sizes, field offsets, constant values and the exact
// bytes that Dib24Info produces. The offset test walks a table of these entries so that a failure
// names the field. The last test builds its expected bytes at literal offsets through
// PutLittleEndian, independently of the struct definitions.
struct FieldCase {
  const char* name;
  size_t offset;
  size_t expected;
};

TEST(RecordLayout, SizesAreThoseOfTheDeviceInterface) {
  EXPECT_EQ(sizeof(gdi::BITMAP), 24u);
  EXPECT_EQ(sizeof(gdi::BITMAPINFOHEADER), 40u);
  EXPECT_EQ(sizeof(gdi::RGBQUAD), 4u);
  // A 40-byte header followed by 256 colour entries of 4 bytes: 40 + 1024.
  EXPECT_EQ(sizeof(gdi::BITMAPINFO), 1064u);
  // Four bytes even where pointers take eight; a real pointer here would change the size of the
  // record.
  EXPECT_EQ(sizeof(gdi::BITMAP::bmBits), 4u);
}

TEST(RecordLayout, FieldsLieAtTheirOffsets) {
  // bmPlanes and bmBitsPixel are two bytes each, as are biPlanes and biBitCount, which is why
  // their offsets step by 2 and not 4.
  const FieldCase cases[] = {
      {"bmType", offsetof(gdi::BITMAP, bmType), 0},
      {"bmWidth", offsetof(gdi::BITMAP, bmWidth), 4},
      {"bmHeight", offsetof(gdi::BITMAP, bmHeight), 8},
      {"bmWidthBytes", offsetof(gdi::BITMAP, bmWidthBytes), 12},
      {"bmPlanes", offsetof(gdi::BITMAP, bmPlanes), 16},
      {"bmBitsPixel", offsetof(gdi::BITMAP, bmBitsPixel), 18},
      {"bmBits", offsetof(gdi::BITMAP, bmBits), 20},
      {"biSize", offsetof(gdi::BITMAPINFOHEADER, biSize), 0},
      {"biWidth", offsetof(gdi::BITMAPINFOHEADER, biWidth), 4},
      {"biHeight", offsetof(gdi::BITMAPINFOHEADER, biHeight), 8},
      {"biPlanes", offsetof(gdi::BITMAPINFOHEADER, biPlanes), 12},
      {"biBitCount", offsetof(gdi::BITMAPINFOHEADER, biBitCount), 14},
      {"biCompression", offsetof(gdi::BITMAPINFOHEADER, biCompression), 16},
      {"biSizeImage", offsetof(gdi::BITMAPINFOHEADER, biSizeImage), 20},
      {"biXPelsPerMeter", offsetof(gdi::BITMAPINFOHEADER, biXPelsPerMeter), 24},
      {"biYPelsPerMeter", offsetof(gdi::BITMAPINFOHEADER, biYPelsPerMeter), 28},
      {"biClrUsed", offsetof(gdi::BITMAPINFOHEADER, biClrUsed), 32},
      {"biClrImportant", offsetof(gdi::BITMAPINFOHEADER, biClrImportant), 36},
      {"rgbBlue", offsetof(gdi::RGBQUAD, rgbBlue), 0},
      {"rgbGreen", offsetof(gdi::RGBQUAD, rgbGreen), 1},
      {"rgbRed", offsetof(gdi::RGBQUAD, rgbRed), 2},
      {"rgbReserved", offsetof(gdi::RGBQUAD, rgbReserved), 3},
      {"bmiHeader", offsetof(gdi::BITMAPINFO, bmiHeader), 0},
      {"bmiColors", offsetof(gdi::BITMAPINFO, bmiColors), 40},
  };
  for (const FieldCase& c : cases) EXPECT_EQ(c.offset, c.expected) << c.name;
}

TEST(RecordLayout, ConstantsHaveTheirDeviceValues) {
  EXPECT_EQ(gdi::BI_RGB, 0u);
  EXPECT_EQ(gdi::DIB_RGB_COLORS, 0u);
  EXPECT_EQ(gdi::SRCCOPY, 0x00CC0020u);
}

// Writes the low width bytes of value, lowest first: 300 in four bytes gives 44, 1, 0, 0. width
// must be at most 4, since shifting a uint32_t by 32 is undefined.
void PutLittleEndian(std::array<uint8_t, 1064>& bytes, size_t offset, uint32_t value,
                     size_t width) {
  for (size_t i = 0; i < width; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

TEST(DibHeaderTest, SetsOnlyTheFiveFieldsOfItsThousandAndSixtyFourBytes) {
  struct Case {
    int32_t width;
    int32_t height;
  };
  for (const Case c : {Case{400, 300}, Case{1, 1}, Case{401, 7}, Case{0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    const gdi::BITMAPINFO info = gdi::Dib24Info(c.width, c.height);
    std::array<uint8_t, 1064> bytes{};
    static_assert(sizeof(info) == bytes.size());
    // Comparing the whole record as raw bytes also covers the colour table and the header fields
    // that must stay zero, which a check of the five set fields would miss.
    std::memcpy(bytes.data(), &info, bytes.size());

    std::array<uint8_t, 1064> expected{};
    // The first argument pair is offset 0 and value 40, the size of the header alone and not of
    // the 1064-byte record.
    PutLittleEndian(expected, 0, 40, 4);                               // biSize
    PutLittleEndian(expected, 4, static_cast<uint32_t>(c.width), 4);   // biWidth
    PutLittleEndian(expected, 8, static_cast<uint32_t>(c.height), 4);  // biHeight
    PutLittleEndian(expected, 12, 1, 2);                               // biPlanes
    PutLittleEndian(expected, 14, 24, 2);                              // biBitCount
    EXPECT_EQ(bytes, expected);
  }
}

}  // namespace
