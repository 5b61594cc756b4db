// LevelCurveView: the level table drawn as a curve of the 256 output levels
// over the input levels, with the identity line for reference and the
// clipped range shaded; a factor of 0 is the flat line at 0, a refused text
// shows the refusal's message instead. Its accessible description says the
// same in words, and it takes the keyboard focus, so that a screen reader
// reaches it.
#ifndef WINDOW_LEVEL_CURVE_VIEW_H_
#define WINDOW_LEVEL_CURVE_VIEW_H_

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QWidget>

#include "window/level_curve.h"

namespace window {

class LevelCurveView final : public QWidget {
  Q_OBJECT

 public:
  explicit LevelCurveView(QWidget* parent = nullptr);

  void SetCurve(LevelCurve curve);
  const LevelCurve& Curve() const { return curve_; }

  // Where the curve's point for input level `level` is drawn, in the
  // widget's coordinates (with a table).
  [[nodiscard]] QPointF PointOf(int level) const;

  QSize sizeHint() const override { return {270, 260}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The plot's square: levels 0..255 on both axes.
  QRectF Plot() const;

  LevelCurve curve_;
};

}  // namespace window

#endif  // WINDOW_LEVEL_CURVE_VIEW_H_
