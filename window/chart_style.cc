/*
 * Holds the chart colours chosen by index and the drawing that charts have in common.
 * DrawLevelAxes places levels 0 to 255 linearly inside the plot's rectangle, while numbers, tick
 * marks and names go outside it, so the caller must leave margins on the left and below. An empty
 * vertical name switches off the grid and the upright axis. DrawFocus restores the painter's
 * state; DrawLevelAxes leaves its last pen set.
 */
#include "window/chart_style.h"

#include <QFontMetrics>
#include <QPen>
#include <array>
#include <cstddef>

namespace window {
namespace {

constexpr std::array kTicks = {0, 64, 128, 192, 255};

}  // namespace

QColor ChannelColor(int channel) {
  static const std::array<QColor, 3> colors = {QColor(0xc0, 0x1c, 0x28), QColor(0x26, 0x8c, 0x3c),
                                               QColor(0x1c, 0x5c, 0xc8)};
  // The channel is not checked: it must be 0, 1 or 2.
  return colors[static_cast<size_t>(channel)];
}

QColor StepColor(bitmap::ChangeStep::Kind kind) {
  // Indexed by the kind's value, so the order must follow the enumerators.
  static const std::array<QColor, 4> colors = {
      QColor(0x2a, 0x9d, 0x8f),  // reading
      QColor(0xe9, 0xa2, 0x3b),  // sweep
      QColor(0x3a, 0x6e, 0xc8),  // write-back
      QColor(0x8e, 0x44, 0xad),  // drawing
  };
  return colors[static_cast<size_t>(kind)];
}

void DrawLevelAxes(QPainter& painter, const QRectF& plot, const QString& horizontal,
                   const QString& vertical) {
  const QFontMetrics metrics = painter.fontMetrics();
  const QColor text = kAxisText;
  for (const int tick : kTicks) {
    // Level 255, not 256, falls on the right edge: in a plot 510 wide, level 64 lies 128 from the
    // left.
    const double x = plot.left() + plot.width() * tick / 255.0;
    if (!vertical.isEmpty()) {
      painter.setPen(kGridLine);
      painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
    painter.setPen(text);
    painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 4));
    const QString number = QString::number(tick);
    painter.drawText(
        QPointF(x - metrics.horizontalAdvance(number) / 2.0, plot.bottom() + 5 + metrics.ascent()),
        number);
    if (vertical.isEmpty()) continue;
    // Widget coordinates grow downwards, so levels are measured up from the bottom.
    const double y = plot.bottom() - plot.height() * tick / 255.0;
    painter.setPen(kGridLine);
    painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    painter.setPen(text);
    painter.drawLine(QPointF(plot.left() - 4, y), QPointF(plot.left(), y));
    painter.drawText(QPointF(plot.left() - 6 - metrics.horizontalAdvance(number),
                             y + metrics.ascent() / 2.0 - 1),
                     number);
  }
  painter.setPen(text);
  // Drawn after the grid, whose lines at 0 and 255 would otherwise cover the frame.
  painter.drawRect(plot);
  painter.drawText(
      QRectF(plot.left(), plot.bottom() + 5 + metrics.height(), plot.width(), metrics.height()),
      Qt::AlignHCenter, horizontal);
  if (!vertical.isEmpty()) {
    painter.save();
    // Moves the origin left of the widest number, at mid-height, so that the rotated name, read
    // from bottom to top, is centred on the plot.
    painter.translate(plot.left() - 10 - metrics.horizontalAdvance(QStringLiteral("255")),
                      plot.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-plot.height() / 2, -metrics.height(), plot.height(), metrics.height()),
                     Qt::AlignHCenter, vertical);
    painter.restore();
  }
}

void DrawFocus(QPainter& painter, const QWidget& widget) {
  painter.save();
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(widget.palette().highlight().color(), 2));
  // A pen 2 wide reaches 1 to each side of its line; drawn 1 inside the edge, the frame is not cut
  // off.
  painter.drawRect(QRectF(widget.rect()).adjusted(1, 1, -1, -1));
  painter.restore();
}

}  // namespace window
