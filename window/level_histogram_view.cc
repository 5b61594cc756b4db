/*
 * Paints three stacked plots with a legend above and a level axis below, laid out anew from the
 * widget's size and font at each paint. SetLevels stores the counts and schedules a repaint;
 * paintEvent then gives each channel its rectangle through DrawChannel. There, Scale yields one
 * scale that Outline uses for both pictures, so their heights can be compared within a channel,
 * though not between channels.
 */
#include "window/level_histogram_view.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "window/chart_style.h"

namespace window {
namespace {

constexpr std::array<const char*, 3> kChannelTitles = {"Red", "Green", "Blue"};

// The scale of a channel's plot: the tallest count between 1 and 254 in
// either picture, so that a pile at 0 or 255 does not flatten the rest.
int64_t Scale(const std::array<int64_t, 256>& now, const std::array<int64_t, 256>* before) {
  // Starting at 1 keeps Outline from dividing by zero when every pixel sits at 0 or 255.
  int64_t tallest = 1;
  for (size_t level = 1; level < 255; ++level) {
    tallest = std::max(tallest, now[level]);
    if (before != nullptr) tallest = std::max(tallest, (*before)[level]);
  }
  return tallest;
}

// Heights go by the square root of the count, so that the many levels a
// few pixels hold show beside the few that large flat areas hold.
QPainterPath Outline(const std::array<int64_t, 256>& counts, const QRectF& plot, int64_t scale) {
  QPainterPath path(plot.bottomLeft());
  const double step = plot.width() / 256.0;
  for (size_t level = 0; level < counts.size(); ++level) {
    // With a scale of 400, a count of 100 gives sqrt(0.25), half the plot's height; a count of 900
    // at level 0 would give 1.5 and is cut to 1.
    const double height =
        plot.height() *
        std::min(1.0, std::sqrt(static_cast<double>(counts[level]) / static_cast<double>(scale)));
    const double x = plot.left() + step * static_cast<double>(level);
    // Two points for each level make a flat top one step wide; the line to the next level's first
    // point is the vertical edge between them.
    path.lineTo(x, plot.bottom() - height);
    path.lineTo(x + step, plot.bottom() - height);
  }
  path.lineTo(plot.bottomRight());
  path.closeSubpath();
  return path;
}

}  // namespace

LevelHistogramView::LevelHistogramView(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QStringLiteral("Histogram of the picture's levels"));
  setMinimumSize(300, 220);
}

void LevelHistogramView::SetLevels(LevelCounts now, std::optional<LevelCounts> before) {
  now_ = now;
  before_ = std::move(before);
  // Built from the members, since the argument before has been moved from by now.
  setAccessibleDescription(DescribeLevels(now_, before_));
  update();
}

void LevelHistogramView::DrawChannel(QPainter& painter, int channel, const QRectF& plot) const {
  const auto& now = now_.counts[static_cast<size_t>(channel)];
  const auto* before = before_ ? &before_->counts[static_cast<size_t>(channel)] : nullptr;
  const int64_t scale = Scale(now, before);
  painter.fillRect(plot, Qt::white);
  painter.setPen(Qt::NoPen);
  // The earlier picture goes first, so that the current one, partly transparent, lies over it and
  // lets the grey show through.
  if (before != nullptr) {
    painter.setBrush(kBeforeFill);
    painter.drawPath(Outline(*before, plot, scale));
  }
  QColor fill = ChannelColor(channel);
  fill.setAlpha(150);
  painter.setBrush(fill);
  painter.drawPath(Outline(now, plot, scale));
  // Without clearing the brush, drawRect would fill the plot and cover both outlines.
  painter.setBrush(Qt::NoBrush);
  painter.setPen(kAxisText);
  painter.drawRect(plot);
  const QFontMetrics metrics = painter.fontMetrics();
  painter.drawText(plot.adjusted(4, 2, -4, 0), Qt::AlignLeft | Qt::AlignTop,
                   QStringLiteral("%1, mean %2")
                       .arg(QLatin1String(kChannelTitles[static_cast<size_t>(channel)]))
                       .arg(QString::number(now_.Mean(channel), 'f', 1)));
  // The piles at the ends, written out when past the scale.
  const QLocale english(QLocale::English);
  for (const size_t level : {size_t{0}, size_t{255}}) {
    // A count up to the scale is drawn at its true height and needs no figure; only a taller one
    // was cut.
    if (now[level] <= scale) continue;
    const QString count = english.toString(now[level]);
    const double x =
        level == 0 ? plot.left() + 4 : plot.right() - 4 - metrics.horizontalAdvance(count);
    painter.setPen(kClippedText);
    // The baseline lies two ascents down, which puts the figure under the title line instead of
    // across it.
    painter.drawText(QPointF(x, plot.top() + 2 + 2 * metrics.ascent() + 2), count);
  }
}

void LevelHistogramView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().base());
  const QFontMetrics metrics = fontMetrics();
  const double legend = metrics.height() + 6;
  const double axis = 2.0 * metrics.height() + 8;
  const QRectF area(10, legend, width() - 20, height() - legend - axis);
  const double gap = 6;
  // Three plots have two gaps between them. With a height of 220 and a font height of 16, legend
  // and axis take 22 and 40, leaving 158, so each plot gets (158 - 12) / 3, about 48.7.
  const double each = (area.height() - 2 * gap) / 3;
  for (int channel = 0; channel < 3; ++channel) {
    DrawChannel(painter, channel,
                QRectF(area.left(), area.top() + channel * (each + gap), area.width(), each));
  }
  // The same rectangle the loop gave channel 2; both must change together, or the axis leaves its
  // plot.
  const QRectF bottom(area.left(), area.top() + 2 * (each + gap), area.width(), each);
  DrawLevelAxes(painter, bottom, QStringLiteral("level (bar height: square root of the count)"),
                QString());
  // The legend: what the grey and the colours are.
  painter.setPen(kAxisText);
  double x = area.left();
  // A key of one colour for each channel it stands for, side by side.
  const auto key = [&](std::initializer_list<QColor> colors, const QString& text) {
    const double stripe = 15.0 / static_cast<double>(colors.size());
    for (const QColor& color : colors) {
      painter.fillRect(QRectF(x, 4, stripe, metrics.ascent()), color);
      x += stripe;
    }
    x += 4;
    painter.drawText(QPointF(x, 3 + metrics.ascent()), text);
    x += metrics.horizontalAdvance(text) + 16;
  };
  std::array<QColor, 3> now;
  for (int channel = 0; channel < 3; ++channel) {
    now[static_cast<size_t>(channel)] = ChannelColor(channel);
    // The same alpha as the fill in DrawChannel, so that the key looks like the plots.
    now[static_cast<size_t>(channel)].setAlpha(150);
  }
  key({now[0], now[1], now[2]}, QStringLiteral("now"));
  if (before_) key({kBeforeFill}, QStringLiteral("before the last change"));
  // Drawn last, so that nothing painted above covers it.
  if (hasFocus()) DrawFocus(painter, *this);
}

}  // namespace window
