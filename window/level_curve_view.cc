/*
 * Draws a level table as a curve, or the refusal's message when there is no table. SetCurve stores
 * the curve, renews the spoken description and asks for a repaint; painting then derives all
 * positions from Plot(), so the axes, the shaded band and PointOf agree at every widget size and
 * font.
 */
#include "window/level_curve_view.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QStyleOptionFocusRect>
#include <algorithm>
#include <cstddef>
#include <utility>

#include "window/chart_style.h"

namespace window {

LevelCurveView::LevelCurveView(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QStringLiteral("Level table curve"));
  setMinimumSize(220, 220);
}

void LevelCurveView::SetCurve(LevelCurve curve) {
  curve_ = std::move(curve);
  setAccessibleDescription(DescribeLevelCurve(curve_));
  update();
}

QRectF LevelCurveView::Plot() const {
  const int label = fontMetrics().height();
  const double left = fontMetrics().horizontalAdvance(QStringLiteral("255")) + label + 8;
  const double bottom = 2.0 * label + 8;
  // The smaller free side keeps the plot square. At 270 by 260 with left 45 and bottom 40, that is
  // min(215, 210) = 210; the floor of 10 keeps a tiny widget from giving a negative side.
  const double side = std::max(10.0, std::min(width() - left - 10, height() - bottom - 10));
  return {left, 10, side, side};
}

QPointF LevelCurveView::PointOf(int level) const {
  const QRectF plot = Plot();
  const double output = curve_.table ? (*curve_.table)[static_cast<size_t>(level)] : 0;
  return {plot.left() + plot.width() * level / 255.0,
          plot.bottom() - plot.height() * output / 255.0};
}

void LevelCurveView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF plot = Plot();
  painter.fillRect(rect(), palette().base());
  DrawLevelAxes(painter, plot, QStringLiteral("input level"), QStringLiteral("output level"));

  if (!curve_.table) {
    painter.setPen(palette().text().color());
    painter.drawText(plot.adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap,
                     curve_.refusal);
  } else {
    if (curve_.clipped_from < 256) {
      // Starts half a level early so the first clipped point lies inside the band: at factor 1.5
      // clipping begins at level 170, the band at 169.5.
      const double x =
          plot.left() + plot.width() * std::max(curve_.clipped_from - 0.5, 0.0) / 255.0;
      const QRectF band(QPointF(x, plot.top()), plot.bottomRight());
      painter.fillRect(band, kClippedFill);
      painter.setPen(kClippedText);
      painter.drawText(band.adjusted(2, 4, -2, 0), Qt::AlignHCenter | Qt::AlignTop,
                       QStringLiteral("clipped"));
    }
    // Drawn after the band and before the curve, so the shading covers neither line and the curve
    // stays on top.
    painter.setPen(QPen(kIdentityLine, 1, Qt::DashLine));
    painter.drawLine(plot.bottomLeft(), plot.topRight());
    QPolygonF points;
    points.reserve(256);
    for (int level = 0; level < 256; ++level) points.append(PointOf(level));
    painter.setPen(QPen(kCurveLine, 2));
    painter.drawPolyline(points);
    painter.setPen(kAxisText);
    painter.drawText(
        plot.adjusted(6, 4, -6, -4), Qt::AlignLeft | Qt::AlignTop,
        QStringLiteral("factor %1").arg(static_cast<double>(curve_.factor), 0, 'g', 9));
  }
  if (hasFocus()) DrawFocus(painter, *this);
}

}  // namespace window
