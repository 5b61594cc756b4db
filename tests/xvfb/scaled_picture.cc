#include "tests/xvfb/scaled_picture.h"

#include <QImage>
#include <cmath>
#include <sstream>

#include "base/errors.h"

namespace xvfb {
namespace {

// The picture columns (or rows) under the centre of device pixel `device`:
// one, or the two on either side where the centre lies on the boundary
// between them (either is a point sample there). Empty when the centre lies
// outside the picture or on its edge.
struct Sources {
  int first = -1;
  int second = -1;
};

Sources SourcesOf(int device, int start, int size, double ratio) {
  const double logical = (device + 0.5) / ratio - start;
  if (logical <= 0 || logical >= size) return {};
  const double nearest = std::round(logical);
  if (std::abs(logical - nearest) < 1e-9) {
    return {static_cast<int>(nearest) - 1, static_cast<int>(nearest)};
  }
  const int index = static_cast<int>(std::floor(logical));
  return {index, index};
}

}  // namespace

XwdImage FromQImage(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  XwdImage result{.width = rgb.width(),
                  .height = rgb.height(),
                  .depth = 24,
                  .bits_per_pixel = 32,
                  .masks = {.red = 0xFF0000, .green = 0xFF00, .blue = 0xFF},
                  .pixels = {}};
  result.pixels.reserve(static_cast<size_t>(rgb.width()) * static_cast<size_t>(rgb.height()));
  for (int y = 0; y < rgb.height(); ++y) {
    for (int x = 0; x < rgb.width(); ++x) result.pixels.push_back(rgb.pixel(x, y) & 0xFFFFFFu);
  }
  return result;
}

XwdImage ReadPicture(const std::string& path) {
  const QImage image(QString::fromStdString(path));
  if (image.isNull()) throw base::Error("cannot read the picture " + path);
  return FromQImage(image);
}

std::optional<std::string> DescribeScaledDifference(const XwdImage& picture, const XwdImage& window,
                                                    const Placement& placement) {
  const int right = static_cast<int>(std::ceil((placement.left + picture.width) * placement.ratio));
  const int bottom =
      static_cast<int>(std::ceil((placement.top + picture.height) * placement.ratio));
  if (right > window.width || bottom > window.height) {
    return "the window of " + std::to_string(window.width) + " x " + std::to_string(window.height) +
           " does not hold the scaled picture";
  }
  std::optional<std::string> first;
  long differing = 0;
  for (int y = 0; y < bottom; ++y) {
    const Sources rows = SourcesOf(y, placement.top, picture.height, placement.ratio);
    if (rows.first < 0) continue;
    for (int x = 0; x < right; ++x) {
      const Sources columns = SourcesOf(x, placement.left, picture.width, placement.ratio);
      if (columns.first < 0) continue;
      const uint32_t seen = ToRgb888(window.At(x, y), window.masks);
      bool sampled = false;
      for (const int row : {rows.first, rows.second}) {
        for (const int column : {columns.first, columns.second}) {
          sampled = sampled || ToRgb888(picture.At(column, row), picture.masks) == seen;
        }
      }
      if (sampled) continue;
      if (++differing == 1) {
        std::ostringstream text;
        text << "(" << x << ", " << y << "), picture (" << columns.first << ", " << rows.first
             << "): expected 0x" << std::hex
             << ToRgb888(picture.At(columns.first, rows.first), picture.masks) << " seen 0x"
             << seen;
        first = text.str();
      }
    }
  }
  if (!first) return std::nullopt;
  return *first + "; " + std::to_string(differing) + " pixels differ";
}

}  // namespace xvfb
