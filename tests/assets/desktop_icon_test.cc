// Tests of the desktop icons: drawn from the window icon's design (they
// agree with its images at 16 and 32 pixels), whole at every theme size, and
// an SVG that draws what the images show.
#include "assets/desktop_icon.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QXmlStreamReader>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "assets/brightness_icon.h"
#include "assets/ico_file.h"

namespace assets {
namespace {

QRgb Opaque(const PaletteColor& color) { return qRgb(color.red, color.green, color.blue); }

// The design colour nearest to an image pixel, or 0 where it is mostly clear.
QRgb NearestDesignColor(QRgb pixel) {
  if (qAlpha(pixel) < 128) return 0;
  QRgb best = 0;
  int best_distance = 1 << 30;
  for (const PaletteColor& color :
       {SunDesign::kDiscColor, SunDesign::kRimColor, SunDesign::kRayColor}) {
    const int distance = std::abs(qRed(pixel) - color.red) + std::abs(qGreen(pixel) - color.green) +
                         std::abs(qBlue(pixel) - color.blue);
    if (distance < best_distance) {
      best_distance = distance;
      best = Opaque(color);
    }
  }
  return best;
}

TEST(DesktopIconTest, AgreesWithTheWindowIconsSixteenColorImages) {
  const std::vector<IconImage> window_icon = DrawBrightnessIcon();
  for (const IconImage& drawn : {window_icon[1], window_icon[2]}) {
    const QImage image = DrawDesktopIcon(drawn.width);
    ASSERT_EQ(image.size(), QSize(drawn.width, drawn.height));
    int agreeing = 0;
    for (int y = 0; y < drawn.height; ++y) {
      for (int x = 0; x < drawn.width; ++x) {
        const auto at = static_cast<size_t>(y * drawn.width + x);
        const QRgb expected = drawn.transparent[at] ? 0 : Opaque(drawn.palette[drawn.indices[at]]);
        agreeing += NearestDesignColor(image.pixel(x, y)) == expected;
      }
    }
    // Only pixels on an edge, where the smooth image mixes, may differ.
    EXPECT_GE(agreeing, drawn.width * drawn.height * 9 / 10) << drawn.width << " pixels";
  }
}

TEST(DesktopIconTest, EveryThemeSizeHasTheWholeSun) {
  for (const int size : {16, 32, 48, 64, 128, 256}) {
    const QImage image = DrawDesktopIcon(size);
    ASSERT_EQ(image.size(), QSize(size, size));
    const int middle = size / 2;
    for (const QPoint& corner :
         {QPoint(0, 0), QPoint(size - 1, 0), QPoint(0, size - 1), QPoint(size - 1, size - 1)}) {
      EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << size;
    }
    EXPECT_EQ(image.pixel(middle, middle), Opaque(SunDesign::kDiscColor)) << size;
    // Halfway along the ray to the right and the one above.
    const int along = size * 25 / 64;
    for (const QPoint& on_ray : {QPoint(middle + along, middle), QPoint(middle, middle - along)}) {
      EXPECT_EQ(NearestDesignColor(image.pixel(on_ray)), Opaque(SunDesign::kRayColor)) << size;
      // The axis runs along pixel edges; at 16 pixels the 1.5 pixel wide ray
      // covers three quarters of the two rows beside it.
      EXPECT_GE(qAlpha(image.pixel(on_ray)), 192) << size;
    }
  }
}

// The SVG's path data as a QPainterPath: M, L, C and Z with absolute points.
QPainterPath ParsePathData(const std::string& data) {
  std::istringstream in(data);
  QPainterPath path;
  std::string command;
  const auto point = [&in] {
    double x = 0;
    double y = 0;
    in >> x >> y;
    return QPointF(x, y);
  };
  while (in >> command) {
    if (command == "M") {
      path.moveTo(point());
    } else if (command == "L") {
      path.lineTo(point());
    } else if (command == "C") {
      const QPointF first = point();
      const QPointF second = point();
      path.cubicTo(first, second, point());
    } else if (command == "Z") {
      path.closeSubpath();
    } else {
      ADD_FAILURE() << "unexpected path command " << command;
      break;
    }
  }
  return path;
}

TEST(DesktopIconTest, SvgDrawsWhatTheImagesShow) {
  QXmlStreamReader svg(QString::fromStdString(DesktopIconSvg()));
  ASSERT_TRUE(svg.readNextStartElement());
  ASSERT_EQ(svg.name(), QStringLiteral("svg"));
  EXPECT_EQ(svg.namespaceUri(), QStringLiteral("http://www.w3.org/2000/svg"));
  EXPECT_EQ(svg.attributes().value("viewBox"), QStringLiteral("0 0 32 32"));
  constexpr int kPixels = 64;
  QImage drawn(kPixels, kPixels, QImage::Format_ARGB32_Premultiplied);
  drawn.fill(Qt::transparent);
  QPainter painter(&drawn);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(kPixels / 32.0, kPixels / 32.0);
  std::vector<QString> fills;
  while (svg.readNextStartElement()) {
    ASSERT_EQ(svg.name(), QStringLiteral("path"));
    const QString fill = svg.attributes().value("fill").toString();
    fills.push_back(fill);
    painter.fillPath(ParsePathData(svg.attributes().value("d").toString().toStdString()),
                     QColor(fill));
    svg.skipCurrentElement();
  }
  painter.end();
  ASSERT_FALSE(svg.hasError()) << svg.errorString().toStdString();
  const std::vector<QString> expected_fills = {"#ff0000", "#ff0000", "#ff0000", "#ff0000",
                                               "#ff0000", "#ff0000", "#ff0000", "#ff0000",
                                               "#800000", "#ffff00"};
  EXPECT_EQ(fills, expected_fills);

  // Its points are rounded to thousandths of a unit: at most a level apart.
  const QImage image = DrawDesktopIcon(kPixels);
  const QImage from_svg = drawn.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < kPixels; ++y) {
    for (int x = 0; x < kPixels; ++x) {
      const QRgb a = image.pixel(x, y);
      const QRgb b = from_svg.pixel(x, y);
      ASSERT_LE(std::abs(qAlpha(a) - qAlpha(b)) + std::abs(qRed(a) - qRed(b)) +
                    std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)),
                8)
          << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace assets
