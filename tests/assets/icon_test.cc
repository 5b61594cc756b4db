// Tests of the icon file writer and of the committed icon: its directory,
// what Qt's icon reader makes of it pixel by pixel, and its regeneration.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <cstdint>
#include <vector>

#include "assets/brightness_icon.h"
#include "assets/file_bytes.h"
#include "assets/format_error.h"
#include "assets/ico_file.h"

namespace assets {
namespace {

const std::vector<uint8_t>& File() {
  static const std::vector<uint8_t> file = ReadFileBytes(ICON_PATH);
  return file;
}

// Every image Qt's icon reader finds in the bytes, in file order.
std::vector<QImage> ReadWithQt(std::span<const uint8_t> bytes) {
  QByteArray data(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "ico");
  std::vector<QImage> images;
  for (int i = 0; i < reader.imageCount(); ++i) {
    if (!reader.jumpToImage(i)) break;
    images.push_back(reader.read());
  }
  return images;
}

// Expects Qt's image to show every pixel of `image`: transparent where the
// mask says so, else opaque in the palette colour of its index.
void ExpectSamePixels(const IconImage& image, const QImage& read) {
  ASSERT_EQ(read.width(), image.width);
  ASSERT_EQ(read.height(), image.height);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const auto at = static_cast<size_t>(y * image.width + x);
      const QRgb got = read.pixel(x, y);
      if (image.transparent[at]) {
        ASSERT_EQ(qAlpha(got), 0) << x << "," << y;
        continue;
      }
      const PaletteColor& want = image.palette[image.indices[at]];
      ASSERT_EQ(qAlpha(got), 255) << x << "," << y;
      ASSERT_EQ(qRed(got), want.red) << x << "," << y;
      ASSERT_EQ(qGreen(got), want.green) << x << "," << y;
      ASSERT_EQ(qBlue(got), want.blue) << x << "," << y;
    }
  }
}

// An image that uses every palette entry and both mask values, with a
// width whose rows need padding at every depth.
IconImage EveryIndexImage(int bits_per_pixel) {
  IconImage image;
  image.width = 5;
  image.height = 7;
  image.bits_per_pixel = bits_per_pixel;
  const int colors = 1 << bits_per_pixel;
  for (int i = 0; i < colors; ++i) {
    image.palette.push_back({static_cast<uint8_t>(i * 3), static_cast<uint8_t>(255 - i),
                             static_cast<uint8_t>(i * 7 % 256)});
  }
  for (int i = 0; i < image.width * image.height; ++i) {
    image.indices.push_back(static_cast<uint8_t>(i * 5 % colors));
    image.transparent.push_back(i % 3 == 0);
  }
  return image;
}

TEST(IcoFileTest, QtReadsBackEveryPixelAtEachDepth) {
  for (const int bits : {1, 4, 8}) {
    const std::vector<IconImage> images = {EveryIndexImage(bits)};
    const std::vector<QImage> read = ReadWithQt(EncodeIco(images));
    ASSERT_EQ(read.size(), 1u) << bits << " bits";
    ExpectSamePixels(images[0], read[0]);
  }
}

TEST(IcoFileTest, DirectoryDescribesEachImage) {
  const std::vector<IconImage> images = {EveryIndexImage(1), EveryIndexImage(4)};
  const std::vector<uint8_t> file = EncodeIco(images);
  const std::vector<IcoEntry> entries = ReadIcoDirectory(file);
  ASSERT_EQ(entries.size(), 2u);
  // 40-byte header, palette, then colour and mask rows of 4 bytes each.
  EXPECT_EQ(entries[0].bytes_in_resource, 40u + 2 * 4 + 7 * 4 + 7 * 4);
  EXPECT_EQ(entries[1].bytes_in_resource, 40u + 16 * 4 + 7 * 4 + 7 * 4);
  EXPECT_EQ(entries[0].image_offset, 6u + 2 * 16);
  EXPECT_EQ(entries[1].image_offset, entries[0].image_offset + entries[0].bytes_in_resource);
  EXPECT_EQ(file.size(), entries[1].image_offset + entries[1].bytes_in_resource);
  EXPECT_EQ(entries[1].color_count, 16);
  EXPECT_EQ(entries[1].header_height, 14);
}

TEST(IcoFileTest, RefusesImagesThatBreakTheirInvariants) {
  std::vector<IconImage> bad(6, EveryIndexImage(4));
  bad[0].bits_per_pixel = 2;
  bad[1].palette.pop_back();
  bad[2].indices.pop_back();
  bad[3].transparent.pop_back();
  bad[4].indices[3] = 16;
  bad[5].width = 0;
  for (const IconImage& image : bad) {
    EXPECT_THROW(static_cast<void>(EncodeIco(std::span(&image, 1))), FormatError);
  }
}

// Cutting the file anywhere cuts into the directory or an image.
TEST(IcoFileTest, ReaderRejectsEveryPrefixOfTheIcon) {
  const auto& file = File();
  for (size_t size = 0; size < file.size(); ++size) {
    EXPECT_THROW(static_cast<void>(ReadIcoDirectory(std::span(file).first(size))), FormatError)
        << "prefix of " << size << " bytes";
  }
  std::vector<uint8_t> cursor = file;
  cursor[2] = 2;  // type 2 is a cursor file
  EXPECT_THROW(static_cast<void>(ReadIcoDirectory(cursor)), FormatError);
}

TEST(BrightnessIconTest, HasThreeImagesOfTheirSizesAndColors) {
  const std::vector<IcoEntry> entries = ReadIcoDirectory(File());
  const struct {
    int size;
    int colors;
    int bits;
  } kExpected[] = {{32, 2, 1}, {32, 16, 4}, {16, 16, 4}};
  ASSERT_EQ(entries.size(), 3u);
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].width, kExpected[i].size) << "image " << i;
    EXPECT_EQ(entries[i].height, kExpected[i].size) << "image " << i;
    EXPECT_EQ(entries[i].color_count, kExpected[i].colors) << "image " << i;
    EXPECT_EQ(entries[i].bit_count, kExpected[i].bits) << "image " << i;
    EXPECT_EQ(entries[i].header_bit_count, kExpected[i].bits) << "image " << i;
    EXPECT_EQ(entries[i].header_width, kExpected[i].size) << "image " << i;
    EXPECT_EQ(entries[i].header_height, 2 * kExpected[i].size) << "image " << i;
  }
  EXPECT_NO_THROW(CheckBrightnessIconFacts(File()));
}

TEST(BrightnessIconTest, QtReadsAllThreeImagesWithATransparentBackground) {
  const std::vector<QImage> read = ReadWithQt(File());
  const std::vector<IconImage> drawn = DrawBrightnessIcon();
  ASSERT_EQ(read.size(), 3u);
  for (size_t i = 0; i < read.size(); ++i) {
    ExpectSamePixels(drawn[i], read[i]);
    EXPECT_EQ(qAlpha(read[i].pixel(0, 0)), 0) << "corner of image " << i;
    const int middle = read[i].width() / 2;
    EXPECT_EQ(qAlpha(read[i].pixel(middle, middle)), 255) << "centre of image " << i;
  }
}

TEST(BrightnessIconTest, IsWhatTheDrawingProgramWrites) {
  EXPECT_TRUE(EncodeBrightnessIcon() == File());
}

}  // namespace
}  // namespace assets
