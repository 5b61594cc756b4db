// Tests of the committed sample picture: its JPEG facts marker by marker,
// what Qt decodes from it, and that the drawing program still makes it.
#include "assets/sample_picture.h"

#include <gtest/gtest.h>
#include <link.h>

#include <QImage>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/file_bytes.h"
#include "assets/format_error.h"
#include "assets/jpeg_layout.h"

namespace assets {
namespace {

// Levels may move this far through JPEG coding. The file is coded at the
// highest quality, where the grey ramp decodes exactly and the inner parts
// of the colour patches move by at most 3 levels.
constexpr int kTolerance = 4;

// Read once: every test looks at the same committed bytes.
const std::vector<uint8_t>& File() {
  static const std::vector<uint8_t> file = ReadFileBytes(SAMPLE_PICTURE_PATH);
  return file;
}

QImage Decoded() {
  return QImage::fromData(File().data(), static_cast<int>(File().size()), "JPEG");
}

TEST(SamplePictureTest, HasItsSizeAndStartsAndEndsAsAJpeg) {
  const auto& file = File();
  ASSERT_EQ(file.size(), 58'151u);
  EXPECT_EQ(file[0], 0xFF);
  EXPECT_EQ(file[1], 0xD8);
  EXPECT_EQ(file[file.size() - 2], 0xFF);
  EXPECT_EQ(file[file.size() - 1], 0xD9);
  EXPECT_EQ(ReadJpegLayout(file).trailing_bytes, 0u);
}

TEST(SamplePictureTest, HasAJfif101HeaderAt150DotsPerInchWithoutThumbnail) {
  const JpegLayout layout = ReadJpegLayout(File());
  ASSERT_GE(layout.markers.size(), 2u);
  EXPECT_EQ(layout.markers[1], kApp0) << "JFIF must directly follow SOI";
  ASSERT_TRUE(layout.jfif.has_value());
  EXPECT_EQ(layout.jfif->major_version, 1);
  EXPECT_EQ(layout.jfif->minor_version, 1);
  EXPECT_EQ(layout.jfif->density_units, 1);
  EXPECT_EQ(layout.jfif->x_density, 150);
  EXPECT_EQ(layout.jfif->y_density, 150);
  EXPECT_EQ(layout.jfif->thumbnail_width, 0);
  EXPECT_EQ(layout.jfif->thumbnail_height, 0);
}

TEST(SamplePictureTest, HasTwoQuantisationAndFourHuffmanTablesAndOneScan) {
  const JpegLayout layout = ReadJpegLayout(File());
  EXPECT_EQ(layout.quant_tables, 2);
  EXPECT_EQ(layout.dc_huffman_tables, 2);
  EXPECT_EQ(layout.ac_huffman_tables, 2);
  EXPECT_EQ(layout.scans, 1);
  EXPECT_EQ(std::count(layout.markers.begin(), layout.markers.end(), kSos), 1);
}

TEST(SamplePictureTest, IsOneBaselineFrameOf400By300With420Sampling) {
  const JpegLayout layout = ReadJpegLayout(File());
  // Any SOFn but SOF0 would be another coding process (progressive, ...).
  for (uint8_t marker = 0xC1; marker <= 0xCF; ++marker) {
    if (marker == kDht || marker == 0xC8 || marker == 0xCC) continue;
    EXPECT_EQ(std::count(layout.markers.begin(), layout.markers.end(), marker), 0)
        << "marker 0x" << std::hex << int{marker};
  }
  ASSERT_TRUE(layout.frame.has_value());
  EXPECT_EQ(layout.frame->marker, kSof0);
  EXPECT_EQ(layout.frame->precision, 8);
  EXPECT_EQ(layout.frame->width, 400);
  EXPECT_EQ(layout.frame->height, 300);
  ASSERT_EQ(layout.frame->components.size(), 3u);
  EXPECT_EQ(layout.frame->components[0].sampling, 0x22);
  EXPECT_EQ(layout.frame->components[1].sampling, 0x11);
  EXPECT_EQ(layout.frame->components[2].sampling, 0x11);
}

TEST(SamplePictureTest, PassesItsOwnFactCheckButNotOneByteShort) {
  EXPECT_NO_THROW(CheckSamplePictureFacts(File()));
  EXPECT_THROW(CheckSamplePictureFacts(std::span(File()).first(File().size() - 1)), FormatError);
  std::vector<uint8_t> at_149_dpi = File();
  at_149_dpi[15] = 149;  // the high byte of the horizontal density is at 14
  EXPECT_THROW(CheckSamplePictureFacts(at_149_dpi), FormatError);
}

TEST(SamplePictureTest, DecodesTo400By300) {
  const QImage decoded = Decoded();
  ASSERT_FALSE(decoded.isNull());
  EXPECT_EQ(decoded.width(), 400);
  EXPECT_EQ(decoded.height(), 300);
}

// The drawing itself, before any coding: every grey level in the ramp, in
// order, on every row of the band.
TEST(SamplePictureDrawingTest, RampRunsThroughEveryGreyLevel) {
  const QImage drawn = DrawSamplePicture();
  for (int y = kGreyRamp.top(); y <= kGreyRamp.bottom(); ++y) {
    std::vector<bool> seen(256, false);
    int previous = 0;
    for (int x = kGreyRamp.left(); x <= kGreyRamp.right(); ++x) {
      const QRgb pixel = drawn.pixel(x, y);
      const int level = qRed(pixel);
      ASSERT_EQ(qGreen(pixel), level);
      ASSERT_EQ(qBlue(pixel), level);
      ASSERT_GE(level, previous) << "column " << x;
      seen[static_cast<size_t>(level)] = true;
      previous = level;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 256) << "row " << y;
  }
}

// The decoded ramp stays grey and within the coding tolerance of the
// drawing in every pixel, reaching near 0 and near 255; columns averaged
// over the band never fall back by more than the tolerance.
TEST(SamplePictureTest, DecodedRampKeepsEveryLevelWithinTolerance) {
  const QImage decoded = Decoded();
  const QImage drawn = DrawSamplePicture();
  ASSERT_FALSE(decoded.isNull());
  double previous_mean = 0.0;
  for (int x = kGreyRamp.left(); x <= kGreyRamp.right(); ++x) {
    int sum = 0;
    for (int y = kGreyRamp.top(); y <= kGreyRamp.bottom(); ++y) {
      const QRgb got = decoded.pixel(x, y);
      const int want = qRed(drawn.pixel(x, y));
      ASSERT_LE(std::abs(qRed(got) - want), kTolerance) << x << "," << y;
      ASSERT_LE(std::abs(qGreen(got) - want), kTolerance) << x << "," << y;
      ASSERT_LE(std::abs(qBlue(got) - want), kTolerance) << x << "," << y;
      sum += qGreen(got);
    }
    const double mean = static_cast<double>(sum) / kGreyRamp.height();
    EXPECT_GE(mean, previous_mean - kTolerance) << "column " << x;
    previous_mean = mean;
  }
  EXPECT_LE(qGreen(decoded.pixel(kGreyRamp.left(), kGreyRamp.center().y())), 3);
  EXPECT_GE(qGreen(decoded.pixel(kGreyRamp.right(), kGreyRamp.center().y())), 252);
}

// Colour is subsampled 2 x 2, so only the inner part of each patch, away
// from its edges, keeps the drawn colour closely.
TEST(SamplePictureTest, DecodedColorPatchesKeepTheirColors) {
  const QImage decoded = Decoded();
  ASSERT_FALSE(decoded.isNull());
  for (const ColorPatch& patch : kColorPatches) {
    const QRect inner = patch.area.adjusted(4, 4, -4, -4);
    for (int y = inner.top(); y <= inner.bottom(); ++y) {
      for (int x = inner.left(); x <= inner.right(); ++x) {
        const QRgb got = decoded.pixel(x, y);
        ASSERT_LE(std::abs(qRed(got) - qRed(patch.color)), kTolerance) << x << "," << y;
        ASSERT_LE(std::abs(qGreen(got) - qGreen(patch.color)), kTolerance) << x << "," << y;
        ASSERT_LE(std::abs(qBlue(got) - qBlue(patch.color)), kTolerance) << x << "," << y;
      }
    }
  }
}

// The JPEG library the committed file was written with: Qt's JPEG plugin on
// Debian 12 and 13 uses the system's libjpeg-turbo 2.1, whose library file is
// this one. Another encoder may code the same picture into other bytes.
constexpr std::string_view kCommittedEncoder = "libjpeg.so.62.3.0";

// The file name of the JPEG library loaded into this process, or an empty
// text when none is (Qt then encodes with a copy of its own).
std::string LoadedJpegLibrary() {
  std::string found;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        const std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
        if (name.find("/libjpeg.so") == std::string::npos) return 0;
        std::error_code error;
        const std::filesystem::path real = std::filesystem::canonical(name, error);
        *static_cast<std::string*>(data) = (error ? std::filesystem::path(name) : real).filename();
        return 1;
      },
      &found);
  return found;
}

// The committed file is what the program makes, so it can be regenerated;
// with another JPEG encoder than the one that wrote it, the bytes may differ
// and the test says so instead of failing.
TEST(SamplePictureTest, IsWhatTheDrawingProgramWrites) {
  const std::vector<std::uint8_t> written = EncodeSamplePicture(DrawSamplePicture());
  if (written != File()) {
    const std::string encoder = LoadedJpegLibrary();
    if (encoder != kCommittedEncoder) {
      GTEST_SKIP() << "the committed picture was written with " << kCommittedEncoder
                   << " (libjpeg-turbo 2.1); this system's JPEG encoder is "
                   << (encoder.empty() ? "Qt's own copy" : encoder) << ", whose bytes differ";
    }
  }
  EXPECT_TRUE(written == File());
}

}  // namespace
}  // namespace assets
