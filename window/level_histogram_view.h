// LevelHistogramView: the picture's levels drawn as three histograms, red,
// green and blue, each with the picture before the last change in grey
// behind the picture now in the channel's colour, each bar's height the
// square root of its count. The counts at 0 and 255,
// where clipping piles levels up, are drawn to their full height at most and
// written out when taller than the scale. Its accessible description says
// each channel's mean and counts at 0 and 255; it takes the keyboard focus.
#ifndef WINDOW_LEVEL_HISTOGRAM_VIEW_H_
#define WINDOW_LEVEL_HISTOGRAM_VIEW_H_

#include <QRectF>
#include <QSize>
#include <QWidget>
#include <optional>

#include "window/level_histogram.h"

namespace window {

class LevelHistogramView final : public QWidget {
  Q_OBJECT

 public:
  explicit LevelHistogramView(QWidget* parent = nullptr);

  void SetLevels(LevelCounts now, std::optional<LevelCounts> before);
  const LevelCounts& Now() const { return now_; }
  const std::optional<LevelCounts>& Before() const { return before_; }

  QSize sizeHint() const override { return {380, 260}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void DrawChannel(QPainter& painter, int channel, const QRectF& plot) const;

  LevelCounts now_;
  std::optional<LevelCounts> before_;
};

}  // namespace window

#endif  // WINDOW_LEVEL_HISTOGRAM_VIEW_H_
