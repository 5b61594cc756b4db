/*
 * Paints a test card into an RGB image and turns it into a JPEG of one fixed byte count. The
 * drawing helpers each own a rectangle, and together these tile the card; some fill through a
 * shared QPainter, others set pixels in the image directly. Encoding steps the quality down until
 * the JPEG leaves room for a comment segment, pads the file with that segment, then parses the
 * result and tests it against the required facts. A failure at any of these encoding stages
 * surfaces as a FormatError.
 */
#include "assets/sample_picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <string_view>

#include "assets/format_error.h"
#include "assets/jpeg_layout.h"

namespace assets {
namespace {

// Columns of the six patches, 400 split as evenly as whole pixels allow.
constexpr int PatchLeft(int i) { return i * kSamplePictureWidth / 6; }
// Taking the width from the next patch's left edge leaves no gap or overlap. The edges fall at 0,
// 66, 133, 200, 266, 333 and 400, so the widths are 66, 67, 67, 66, 67 and 67.
constexpr int PatchWidth(int i) { return PatchLeft(i + 1) - PatchLeft(i); }

constexpr ColorPatch Patch(int i, int top, int height, QRgb color) {
  return {QRect(PatchLeft(i), top, PatchWidth(i), height), color};
}

// The lower part of the card: skin tones on the left, a zone plate in the
// middle, fine detail on the right.
constexpr int kLowerTop = 136;
// The three areas must keep tiling the bottom of the card: widths 140 + 164 + 96 make 400, and top
// 136 plus height 164 makes 300.
constexpr QRect kSkinArea(0, kLowerTop, 140, 164);
constexpr QRect kZonePlateArea(140, kLowerTop, 164, 164);
constexpr QRect kDetailArea(304, kLowerTop, 96, 164);

// The clamp matters because qRgb keeps only the low eight bits of a channel. At the brightest spot
// of the ball red reaches about 281, which would wrap round to 25 instead of stopping at 255.
int Clamp8(double level) { return std::clamp(static_cast<int>(std::lround(level)), 0, 255); }

QRgb Grey(int level) { return qRgb(level, level, level); }

// Every column of the ramp gets round(x * 255 / 399): the step is below one
// level, so no level is skipped.
void DrawGreyRamp(QImage& image) {
  const int last = kGreyRamp.width() - 1;
  for (int x = 0; x < kGreyRamp.width(); ++x) {
    // Adding half the divisor rounds to nearest in whole numbers: with last = 399, x = 2 gives 709
    // / 399 = 1 and x = 3 gives 964 / 399 = 2.
    const int level = (x * 255 + last / 2) / last;
    for (int y = kGreyRamp.top(); y <= kGreyRamp.bottom(); ++y) {
      image.setPixel(kGreyRamp.left() + x, y, Grey(level));
    }
  }
}

void DrawGreyWedge(QPainter& painter) {
  constexpr int kSteps = 16;
  // The division has to be exact, as 400 / 16 = 25 is; a remainder would leave columns at the
  // right edge unpainted.
  const int step_width = kGreyWedge.width() / kSteps;
  for (int i = 0; i < kSteps; ++i) {
    painter.fillRect(kGreyWedge.left() + i * step_width, kGreyWedge.top(), step_width,
                     kGreyWedge.height(), QColor(Grey(i * 17)));
  }
}

void DrawColorPatches(QPainter& painter) {
  for (const ColorPatch& patch : kColorPatches) {
    painter.fillRect(patch.area, QColor(patch.color));
  }
}

// A skin-coloured ball lit from the upper left, for the mid tones a face
// would show, over a row of swatches from light to deep skin tones.
void DrawSkinTones(QImage& image, QPainter& painter) {
  // The background goes down first, because the loop below writes only the pixels inside the ball.
  painter.fillRect(kSkinArea, QColor(72, 92, 118));
  constexpr double kCentreX = 70.0;
  constexpr double kCentreY = 200.0;
  constexpr double kRadius = 56.0;
  constexpr double kBase[3] = {224.0, 172.0, 138.0};
  // Unit vector towards the light.
  const double light_norm = std::sqrt(0.45 * 0.45 + 0.55 * 0.55 + 0.70 * 0.70);
  // Image y grows downwards, so negative x and y point to the upper left, and positive z points
  // out of the card to the viewer.
  const double lx = -0.45 / light_norm;
  const double ly = -0.55 / light_norm;
  const double lz = 0.70 / light_norm;
  for (int y = kSkinArea.top(); y <= kSkinArea.bottom(); ++y) {
    for (int x = kSkinArea.left(); x <= kSkinArea.right(); ++x) {
      const double nx = (x + 0.5 - kCentreX) / kRadius;
      const double ny = (y + 0.5 - kCentreY) / kRadius;
      const double r2 = nx * nx + ny * ny;
      // Besides shaping the disc, this keeps the square root below from getting a negative
      // argument.
      if (r2 > 1.0) continue;
      const double nz = std::sqrt(1.0 - r2);
      // Surface turned away from the light gets 0 here, not a negative value, and so keeps the
      // ambient share of 0.28. Near the ball's centre diffuse is about 0.70, shade about 0.79 and
      // red about 176.
      const double diffuse = std::max(0.0, nx * lx + ny * ly + nz * lz);
      // Highlight where the reflected light meets the viewer (0, 0, 1).
      const double reflected_z = 2.0 * diffuse * nz - lz;
      const double highlight = std::pow(std::max(0.0, reflected_z), 24.0);
      const double shade = 0.28 + 0.72 * diffuse;
      image.setPixel(x, y,
                     qRgb(Clamp8(kBase[0] * shade + 70.0 * highlight),
                          Clamp8(kBase[1] * shade + 70.0 * highlight),
                          Clamp8(kBase[2] * shade + 70.0 * highlight)));
    }
  }
  constexpr QRgb kSwatches[4] = {qRgb(241, 194, 167), qRgb(224, 172, 138), qRgb(190, 130, 96),
                                 qRgb(128, 80, 54)};
  for (int i = 0; i < 4; ++i) {
    // Four swatches of 35 pixels fill the 140 columns, and 266 + 34 reaches the card's bottom edge
    // at 300. The ball ends at y = 256, so they don't cover it.
    painter.fillRect(kSkinArea.left() + i * 35, 266, 35, 34, QColor(kSwatches[i]));
  }
}

// Circular zone plate: grey level 128 + 127 cos(pi r^2 / 160), whose ring
// frequency rises with the radius to one cycle per two pixels at the rim.
void DrawZonePlate(QImage& image, QPainter& painter) {
  painter.fillRect(kZonePlateArea, QColor(Grey(128)));
  const double centre_x = kZonePlateArea.left() + kZonePlateArea.width() / 2.0;
  const double centre_y = kZonePlateArea.top() + kZonePlateArea.height() / 2.0;
  constexpr double kRadius = 80.0;
  for (int y = kZonePlateArea.top(); y <= kZonePlateArea.bottom(); ++y) {
    for (int x = kZonePlateArea.left(); x <= kZonePlateArea.right(); ++x) {
      const double dx = x + 0.5 - centre_x;
      const double dy = y + 0.5 - centre_y;
      const double r2 = dx * dx + dy * dy;
      if (r2 > kRadius * kRadius) continue;
      // The phase grows by pi * r / 80 per pixel, which at r = 80 is half a cycle, the finest
      // pattern a pixel grid can hold. A larger disc with the same divisor would alias.
      const double phase = std::numbers::pi * r2 / (2.0 * kRadius);
      image.setPixel(x, y, Grey(Clamp8(128.0 + 127.0 * std::cos(phase))));
    }
  }
}

// Checkers of 1 and 2 pixels, one-pixel vertical and horizontal lines, and
// a star of 24 black spokes on white.
void DrawFineDetail(QImage& image) {
  const int left = kDetailArea.left();
  const int top = kDetailArea.top();
  const int half = kDetailArea.width() / 2;
  for (int y = top; y <= kDetailArea.bottom(); ++y) {
    for (int x = left; x <= kDetailArea.right(); ++x) {
      const int row = y - top;
      const int column = x - left;
      bool white = true;
      if (row < 32) {
        // Both checkers use card coordinates. As left (304) and top (136) are even, each band
        // still starts on a whole white square; an odd origin would cut the 2-pixel squares at the
        // edge.
        white = (x + y) % 2 == 0;
      } else if (row < 64) {
        white = (x / 2 + y / 2) % 2 == 0;
      } else if (row < 96) {
        white = column < half ? column % 2 == 0 : row % 2 == 0;
      } else {
        const double dx = x + 0.5 - (left + half);
        // Row 130 is the middle of the last band, rows 96 to 163, so the radius of 32 fits with
        // two rows to spare at top and bottom.
        const double dy = y + 0.5 - (top + 130);
        if (dx * dx + dy * dy <= 32.0 * 32.0) {
          // The sine runs through 12 periods per turn, giving black and white wedges of 15 degrees
          // each. Pixels outside the disc keep the white set above.
          white = std::sin(12.0 * std::atan2(dy, dx)) < 0.0;
        }
      }
      image.setPixel(x, y, Grey(white ? 255 : 0));
    }
  }
}

std::vector<uint8_t> EncodeWithQt(const QImage& picture, int quality) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(quality);
  if (!writer.write(picture)) {
    throw FormatError("Qt's JPEG writer failed: " + writer.errorString().toStdString());
  }
  const QByteArray& data = buffer.data();
  // The bytes are copied out because data refers to storage owned by the local buffer.
  return {data.begin(), data.end()};
}

constexpr std::string_view kComment =
    "Sample picture of the brightness example, drawn by make-sample-picture";

// Puts a comment segment of exactly `segment_bytes` bytes (marker and
// length included) right after the JFIF header; spaces fill the comment.
std::vector<uint8_t> InsertComment(std::span<const uint8_t> jpeg, size_t segment_bytes) {
  if (jpeg.size() < 6 || jpeg[2] != 0xFF || jpeg[3] != kApp0) {
    throw FormatError("Qt's JPEG does not start with the JFIF header");
  }
  // The length field has 16 bits and counts itself but not the marker, hence the 2 taken off. The
  // lower bound is tested first, so that subtraction cannot wrap.
  if (segment_bytes < 4 + kComment.size() || segment_bytes - 2 > 0xFFFF) {
    throw FormatError("a comment segment cannot be that long");
  }
  // The 4 covers the SOI and APP0 markers, and the stored length includes its own two bytes: a
  // length of 16 puts the end at offset 20.
  const size_t app0_end = 4 + static_cast<size_t>(jpeg[4] << 8 | jpeg[5]);
  std::string text(kComment);
  text.resize(segment_bytes - 4, ' ');
  const size_t length = text.size() + 2;
  std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + static_cast<ptrdiff_t>(app0_end));
  // The length goes high byte first. A segment of 1000 bytes has 996 bytes of text and length 998,
  // stored as 03 E6.
  out.insert(out.end(),
             {0xFF, kCom, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
  out.insert(out.end(), text.begin(), text.end());
  out.insert(out.end(), jpeg.begin() + static_cast<ptrdiff_t>(app0_end), jpeg.end());
  return out;
}

void Require(bool holds, const std::string& fact) {
  if (!holds) throw FormatError("the sample picture must have " + fact);
}

}  // namespace

const std::array<ColorPatch, 12> kColorPatches = {{
    Patch(0, 56, 56, qRgb(255, 0, 0)),
    Patch(1, 56, 56, qRgb(255, 255, 0)),
    Patch(2, 56, 56, qRgb(0, 255, 0)),
    Patch(3, 56, 56, qRgb(0, 255, 255)),
    Patch(4, 56, 56, qRgb(0, 0, 255)),
    Patch(5, 56, 56, qRgb(255, 0, 255)),
    Patch(0, 112, 24, qRgb(128, 0, 0)),
    Patch(1, 112, 24, qRgb(128, 128, 0)),
    Patch(2, 112, 24, qRgb(0, 128, 0)),
    Patch(3, 112, 24, qRgb(0, 128, 128)),
    Patch(4, 112, 24, qRgb(0, 0, 128)),
    Patch(5, 112, 24, qRgb(128, 0, 128)),
}};

QImage DrawSamplePicture() {
  QImage image(kSamplePictureWidth, kSamplePictureHeight, QImage::Format_RGB32);
  image.fill(Qt::black);
  {
    // The inner scope ends the painter before the image is returned.
    QPainter painter(&image);
    DrawGreyWedge(painter);
    DrawColorPatches(painter);
    DrawSkinTones(image, painter);
    DrawZonePlate(image, painter);
  }
  DrawGreyRamp(image);
  DrawFineDetail(image);
  // Qt writes the density to the JFIF header in whole dots per inch.
  const int dots_per_metre = static_cast<int>(std::lround(kSamplePictureDpi / 0.0254));
  // 150 / 0.0254 rounds to 5906 dots per metre, which converts back to 150.01 and so to the 150
  // the check demands.
  image.setDotsPerMeterX(dots_per_metre);
  image.setDotsPerMeterY(dots_per_metre);
  return image;
}

std::vector<uint8_t> EncodeSamplePicture(const QImage& picture) {
  const size_t kSmallestComment = 4 + kComment.size();
  for (int quality = 100; quality >= 1; --quality) {
    const std::vector<uint8_t> jpeg = EncodeWithQt(picture, quality);
    // A JPEG that fits but leaves less than the smallest comment is passed over too, since the gap
    // could not be filled. The comment text has 70 bytes, so the largest JPEG accepted is 58,151 -
    // 74 = 58,077 bytes.
    if (jpeg.size() + kSmallestComment > kSamplePictureBytes) continue;
    std::vector<uint8_t> file = InsertComment(jpeg, kSamplePictureBytes - jpeg.size());
    // A failed check throws out of the loop; lower qualities are not tried.
    CheckSamplePictureFacts(file);
    return file;
  }
  throw FormatError("no JPEG quality makes the sample picture small enough");
}

void CheckSamplePictureFacts(std::span<const uint8_t> file) {
  Require(file.size() == kSamplePictureBytes, "58,151 bytes");
  const JpegLayout layout = ReadJpegLayout(file);
  Require(layout.jfif.has_value(), "a JFIF header");
  const JfifHeader& jfif = *layout.jfif;
  Require(jfif.major_version == 1 && jfif.minor_version == 1, "JFIF 1.01");
  Require(jfif.density_units == 1 && jfif.x_density == kSamplePictureDpi &&
              jfif.y_density == kSamplePictureDpi,
          "a density of 150 x 150 dots per inch");
  Require(jfif.thumbnail_width == 0 && jfif.thumbnail_height == 0, "no thumbnail");
  // The has_value test must stay first: it guards the dereferences after it and the reference
  // taken below.
  Require(layout.frame.has_value() && layout.frame->marker == kSof0 && layout.frame->precision == 8,
          "one baseline frame of 8-bit samples");
  const Frame& frame = *layout.frame;
  Require(frame.width == kSamplePictureWidth && frame.height == kSamplePictureHeight,
          "400 x 300 pixels");
  Require(frame.components.size() == 3 && frame.components[0].sampling == 0x22 &&
              frame.components[1].sampling == 0x11 && frame.components[2].sampling == 0x11,
          "three components sampled 2x2, 1x1, 1x1");
  Require(layout.quant_tables == 2, "two quantisation tables");
  Require(layout.dc_huffman_tables == 2 && layout.ac_huffman_tables == 2,
          "four Huffman tables, two DC and two AC");
  Require(layout.scans == 1, "one scan");
  // The count is needed beside the list of allowed markers, which alone would let a second APP0
  // segment through.
  Require(std::count(layout.markers.begin(), layout.markers.end(), kApp0) == 1 &&
              std::all_of(layout.markers.begin(), layout.markers.end(),
                          [](uint8_t marker) {
                            return marker == kSoi || marker == kApp0 || marker == kCom ||
                                   marker == kDqt || marker == kSof0 || marker == kDht ||
                                   marker == kSos || marker == kEoi;
                          }),
          "no segments beyond JFIF, comment, tables, frame and scan");
  Require(layout.trailing_bytes == 0, "EOI as its last bytes");
}

}  // namespace assets
