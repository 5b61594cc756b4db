// The program's icon for desktops: the window icon's sun (SunDesign) as
// vector shapes, drawn smooth at any size for the icon theme and written as
// a scalable SVG.
#ifndef ASSETS_DESKTOP_ICON_H_
#define ASSETS_DESKTOP_ICON_H_

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <string>
#include <vector>

namespace assets {

struct SunShape {
  QPainterPath path;  // on the 32-unit grid
  QColor color;
};

// The sun's shapes in painting order (the rays, the rim's disc, the disc
// inside it) for an image `pixels` wide.
[[nodiscard]] std::vector<SunShape> SunShapes(double pixels);

// The shapes drawn antialiased on a transparent pixels x pixels image.
[[nodiscard]] QImage DrawDesktopIcon(int pixels);

// The shapes for 32 pixels as an SVG document on a 32 x 32 view box, one
// filled path of moves, lines and cubic curves (M, L, C, Z) per shape.
[[nodiscard]] std::string DesktopIconSvg();

}  // namespace assets

#endif  // ASSETS_DESKTOP_ICON_H_
