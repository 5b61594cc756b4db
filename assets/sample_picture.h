// The window's sample picture: a 400 x 300 test card on which a brightness
// change is easy to judge (a grey ramp through every level, a stepped grey
// wedge, saturated and half-level primaries and secondaries, skin tones,
// fine detail), drawn by code alone, and its encoding as the JPEG file the
// window embeds. The same build always gives the same bytes.
#ifndef ASSETS_SAMPLE_PICTURE_H_
#define ASSETS_SAMPLE_PICTURE_H_

#include <QImage>
#include <QRect>
#include <QRgb>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace assets {

inline constexpr int kSamplePictureWidth = 400;
inline constexpr int kSamplePictureHeight = 300;
inline constexpr size_t kSamplePictureBytes = 58'151;
inline constexpr int kSamplePictureDpi = 150;

// Full-width band whose columns run through the grey levels 0 (left) to 255
// (right), each level in at least one column, never decreasing.
inline constexpr QRect kGreyRamp(0, 0, 400, 32);

// Sixteen grey steps of 25 columns each, levels 0, 17, ..., 255.
inline constexpr QRect kGreyWedge(0, 32, 400, 24);

struct ColorPatch {
  QRect area;
  QRgb color;
};

// Red, yellow, green, cyan, blue, magenta at full level, with the same six
// at level 128 below them.
extern const std::array<ColorPatch, 12> kColorPatches;

[[nodiscard]] QImage DrawSamplePicture();

// Encodes with Qt's JPEG writer at the best quality that fits, and fills the
// file to exactly kSamplePictureBytes with a comment segment after the JFIF
// header. Throws FormatError when no quality fits or the result does not
// have the facts CheckSamplePictureFacts checks.
[[nodiscard]] std::vector<uint8_t> EncodeSamplePicture(const QImage& picture);

// Throws FormatError naming the first fact the file does not have: its size;
// JFIF 1.01 at 150 x 150 dots per inch with no thumbnail; baseline 8-bit
// frame of 400 x 300 with three components sampled 2x2, 1x1, 1x1; two
// quantisation and four Huffman tables (two DC, two AC); one scan; EOI last.
void CheckSamplePictureFacts(std::span<const uint8_t> file);

}  // namespace assets

#endif  // ASSETS_SAMPLE_PICTURE_H_
