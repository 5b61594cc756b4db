// ChangeTimelineView: each method's last change as a row of bars on one time
// axis, the reading, each sweep block, each write-back and each drawing in
// the order they ran, coloured by kind, with a legend of each kind's total
// time. Hovering a bar names it with its time; so do the arrow keys, which
// step through the bars (Left and Right) and between the methods (Up and
// Down). Its accessible description gives both changes' totals and steps.
#ifndef WINDOW_CHANGE_TIMELINE_VIEW_H_
#define WINDOW_CHANGE_TIMELINE_VIEW_H_

#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>
#include <array>
#include <chrono>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "bitmap/change_cost.h"
#include "window/change_timeline.h"

namespace window {

class ChangeTimelineView final : public QWidget {
  Q_OBJECT

 public:
  // `methods` names the rows, as the buttons name the methods.
  ChangeTimelineView(std::array<std::string_view, 2> methods, QWidget* parent = nullptr);

  void SetChanges(std::span<const std::optional<bitmap::ChangeCost>, 2> changes);

  // The bars of each row, in order.
  const std::vector<TimelineBar>& Bars(size_t row) const { return bars_[row]; }
  // Where a bar is drawn, in the widget's coordinates.
  [[nodiscard]] QRectF BarRect(size_t row, size_t bar) const;
  // The bar named by the keyboard or the pointer, and what the view says
  // of it (empty when none is).
  [[nodiscard]] QString PickedText() const;

  QSize sizeHint() const override { return {660, 220}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  struct Pick {
    size_t row = 0;
    size_t bar = 0;
  };
  QRectF Lanes() const;
  QRectF Lane(size_t row) const;
  double XOf(std::chrono::nanoseconds time) const;
  std::optional<Pick> BarAt(QPointF point) const;
  void PickBar(std::optional<Pick> pick);
  void DrawAxis(QPainter& painter) const;
  void DrawLegend(QPainter& painter) const;

  std::array<std::string_view, 2> methods_;
  std::array<std::vector<TimelineBar>, 2> bars_;
  std::array<std::optional<bitmap::ChangeCost>, 2> changes_;
  // The axis's end: the longer change's whole.
  std::chrono::nanoseconds span_{0};
  std::optional<Pick> picked_;
};

}  // namespace window

#endif  // WINDOW_CHANGE_TIMELINE_VIEW_H_
