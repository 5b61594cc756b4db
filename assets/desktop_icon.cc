/*
 * Builds the sun once, as filled paths on the design grid, and feeds the same list to two outputs:
 * a painter scaled to the wanted pixel size, and SVG text. Painting order carries part of the
 * design, since the rim is a full disc and only the smaller disc painted over it leaves a ring.
 * The pixel count passed to SunShapes changes just the rim and ray widths; the scaling itself
 * happens later, in the painter or the SVG viewer.
 */
#include "assets/desktop_icon.h"

#include <QPainter>
#include <QRectF>
#include <QTransform>
#include <cmath>
#include <numbers>

#include "assets/brightness_icon.h"

namespace assets {
namespace {

QColor ColorOf(const PaletteColor& color) { return QColor(color.red, color.green, color.blue); }

QPainterPath Circle(double radius) {
  const double centre = SunDesign::kGrid / 2.0;
  QPainterPath path;
  path.addEllipse(QPointF(centre, centre), radius, radius);
  return path;
}

// The ray along the positive x axis about the origin: a band of the given
// half width between the two circles, its ends arcs of them.
QPainterPath RayAlongX(double half_width) {
  const double inner = SunDesign::kRayInnerRadius;
  const double outer = SunDesign::kRayOuterRadius;
  const auto degrees = [](double radians) { return radians * 180.0 / std::numbers::pi; };
  // A point at height half_width on a circle of radius r lies at the angle asin(half_width / r),
  // so the straight edges meet the arcs. For 1.1 this gives about 4.07 degrees on the outer circle
  // and 6.65 on the inner. half_width must not exceed the inner radius, where asin and the square
  // root stop having real results.
  const double outer_angle = degrees(std::asin(half_width / outer));
  const double inner_angle = degrees(std::asin(half_width / inner));
  QPainterPath path;
  path.moveTo(std::sqrt(inner * inner - half_width * half_width), -half_width);
  path.lineTo(std::sqrt(outer * outer - half_width * half_width), -half_width);
  // Qt's angles turn counter-clockwise on the screen, where y points down.
  path.arcTo(QRectF(-outer, -outer, 2 * outer, 2 * outer), outer_angle, -2 * outer_angle);
  path.lineTo(std::sqrt(inner * inner - half_width * half_width), half_width);
  // Runs from the lower inner corner back to the starting point. arcTo draws a line to the arc's
  // start if the path is elsewhere, so a wrong angle would add a spur.
  path.arcTo(QRectF(-inner, -inner, 2 * inner, 2 * inner), -inner_angle, 2 * inner_angle);
  path.closeSubpath();
  return path;
}

// Fixed notation leaves a point that stops the zero trimming: 20.000 becomes "20." and then "20",
// not "2".
std::string Number(double value) {
  // Three decimals are a thousandth of a pixel at 32 pixels.
  std::string text = QString::number(value, 'f', 3).toStdString();
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  // A tiny negative such as -0.0002 rounds to "-0.000" and is trimmed to "-0".
  return text == "-0" ? "0" : text;
}

std::string PathData(const QPainterPath& path) {
  std::string data;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element element = path.elementAt(i);
    const std::string point = Number(element.x) + " " + Number(element.y);
    switch (element.type) {
      case QPainterPath::MoveToElement:
        // A further move starts a new subpath, so the previous one is closed first; the last is
        // closed on return.
        if (!data.empty()) data += "Z ";
        data += "M " + point + " ";
        break;
      case QPainterPath::LineToElement:
        data += "L " + point + " ";
        break;
      // Qt stores a cubic as three elements: this one holds the first control point, and two
      // CurveToDataElements follow with the second control point and the end point. One "C"
      // therefore takes three points.
      case QPainterPath::CurveToElement:
        data += "C " + point + " ";
        break;
      case QPainterPath::CurveToDataElement:
        data += point + " ";
        break;
    }
  }
  return data + "Z";
}

}  // namespace

std::vector<SunShape> SunShapes(double pixels) {
  const double centre = SunDesign::kGrid / 2.0;
  const QPainterPath ray = RayAlongX(SunDesign::RayHalfWidth(pixels));
  std::vector<SunShape> shapes;
  for (int i = 0; i < SunDesign::kRays; ++i) {
    QTransform turn;
    // QTransform applies the latest call to the points first, so the ray is turned about the
    // origin and then moved to the centre. Swapping the calls would swing the centre around as
    // well.
    turn.translate(centre, centre);
    turn.rotate(360.0 * i / SunDesign::kRays);
    shapes.push_back({turn.map(ray), ColorOf(SunDesign::kRayColor)});
  }
  shapes.push_back({Circle(SunDesign::kDiscRadius), ColorOf(SunDesign::kRimColor)});
  shapes.push_back({Circle(SunDesign::kDiscRadius - SunDesign::RimWidth(pixels)),
                    ColorOf(SunDesign::kDiscColor)});
  return shapes;
}

QImage DrawDesktopIcon(int pixels) {
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined contents, so it must be cleared before shapes are blended onto it.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(pixels / SunDesign::kGrid, pixels / SunDesign::kGrid);
  for (const SunShape& shape : SunShapes(pixels)) painter.fillPath(shape.path, shape.color);
  painter.end();
  return image.convertToFormat(QImage::Format_ARGB32);
}

std::string DesktopIconSvg() {
  const std::string grid = Number(SunDesign::kGrid);
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
      grid + "\" height=\"" + grid + "\" viewBox=\"0 0 " + grid + " " + grid + "\">\n";
  // An SVG is scaled by its viewer, so the widths are fixed at those for 32 pixels: a rim of 1
  // unit and a ray half width of 1.1.
  for (const SunShape& shape : SunShapes(SunDesign::kGrid)) {
    svg += "  <path fill=\"" + shape.color.name().toStdString() + "\" d=\"" + PathData(shape.path) +
           "\"/>\n";
  }
  return svg + "</svg>\n";
}

}  // namespace assets
