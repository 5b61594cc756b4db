/*
 * Draws two changes as rows of bars on a shared time axis and lets the pointer or the keys pick
 * one bar. SetChanges is where data enters: it stores the changes, builds their bars and sets the
 * axis's span. Positions are worked out anew from the widget's size and font at each call, from
 * Lanes through Lane and XOf to BarRect, so a resize needs no bookkeeping. Painting and hit
 * testing both use BarRect and therefore agree. Pointer and keys alike end in PickBar, which
 * stores the pick and asks for a repaint.
 */
#include "window/change_timeline_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "window/chart_style.h"
#include "window/method_costs.h"

namespace window {
namespace {

using Kind = bitmap::ChangeStep::Kind;

// Paired by index with kKindTitles below; the two must keep the same order, or the legend would
// put a title beside another kind's colour and total.
constexpr std::array<Kind, 4> kKinds = {Kind::kReading, Kind::kSweep, Kind::kWriteBack,
                                        Kind::kDrawing};
constexpr std::array<const char*, 4> kKindTitles = {"Reading", "Sweep", "Write-back", "Drawing"};

QString FromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A tick step of 1, 2 or 5 times a power of ten, giving about `ticks` ticks.
double TickStep(double span, int ticks) {
  // The span must be above zero for the logarithm. With a span of 7.3 and 6 ticks, rough is about
  // 1.22 and power is 1; factor 1 is too small, so the step is 2 and the ticks fall at 0, 2, 4 and
  // 6.
  const double rough = span / ticks;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (const double factor : {1.0, 2.0, 5.0}) {
    if (factor * power >= rough) return factor * power;
  }
  // Reached when rough lies above 5 times the power: a span of 40 with 6 ticks has a rough step of
  // 6.67 and gets 10.
  return 10 * power;
}

}  // namespace

ChangeTimelineView::ChangeTimelineView(std::array<std::string_view, 2> methods, QWidget* parent)
    : QWidget(parent), methods_(methods) {
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, Qt sends move events only while a button is held, and hovering would name no
  // bar.
  setMouseTracking(true);
  setAccessibleName(QStringLiteral("Timeline of the last changes"));
  setMinimumSize(480, 200);
  // Passing the view's own, still empty changes gives it an accessible description before the
  // first real call.
  SetChanges(changes_);
}

void ChangeTimelineView::SetChanges(std::span<const std::optional<bitmap::ChangeCost>, 2> changes) {
  // Both rows share one scale, so their lengths can be compared: with wholes of 2 ms and 4 ms, the
  // first row's change ends halfway along the axis.
  span_ = std::chrono::nanoseconds{0};
  for (size_t row = 0; row < changes.size(); ++row) {
    changes_[row] = changes[row];
    bars_[row] = changes[row] ? TimelineBars(*changes[row]) : std::vector<TimelineBar>{};
    if (changes[row]) span_ = std::max(span_, changes[row]->whole);
  }
  // The pick holds indices into bars_, which has just been rebuilt; kept, it could point past the
  // end of a shorter row.
  picked_.reset();
  setAccessibleDescription(DescribeTimeline(methods_[0], changes_[0]) + ' ' +
                           DescribeTimeline(methods_[1], changes_[1]));
  update();
}

QRectF ChangeTimelineView::Lanes() const {
  const QFontMetrics metrics = fontMetrics();
  // Room for the wider of the two method names, so that both rows start at the same x.
  const double left = 12 + std::max(metrics.horizontalAdvance(FromView(methods_[0])),
                                    metrics.horizontalAdvance(FromView(methods_[1])));
  // One text line above for the legend; below, two lines for the tick numbers and the axis's
  // caption. The lower limits in the result keep the area's size positive in a very small widget.
  const double top = metrics.height() + 8;
  const double bottom = 2.0 * metrics.height() + 12;
  return {left, top, std::max(10.0, width() - left - 14), std::max(10.0, height() - top - bottom)};
}

QRectF ChangeTimelineView::Lane(size_t row) const {
  const QRectF lanes = Lanes();
  // With lanes 140 high and text 16 high, each row gets 70: 20 for the totals, 46 for the bars and
  // 4 left free beneath them.
  const double each = lanes.height() / 2;
  // Each row's totals take a line above its bars.
  const double totals = fontMetrics().height() + 4;
  return {lanes.left(), lanes.top() + each * static_cast<double>(row) + totals, lanes.width(),
          std::max(4.0, each - totals - 4)};
}

double ChangeTimelineView::XOf(std::chrono::nanoseconds time) const {
  const QRectF lanes = Lanes();
  // With no change, or only changes of zero length, there is nothing to divide by, and every time
  // falls on the left edge.
  if (span_.count() <= 0) return lanes.left();
  return lanes.left() +
         lanes.width() * static_cast<double>(time.count()) / static_cast<double>(span_.count());
}

QRectF ChangeTimelineView::BarRect(size_t row, size_t bar) const {
  const TimelineBar& b = bars_[row][bar];
  const QRectF lane = Lane(row);
  // A drawing stands out of its lane a little: the screen's share.
  const double inset = b.kind == Kind::kDrawing ? 0 : lane.height() * 0.15;
  const double left = XOf(b.begin);
  // Each bar at least a pixel wide, so that the shortest blocks show.
  const double right = std::max(XOf(b.begin + b.length), left + 1);
  return {left, lane.top() + inset, right - left, lane.height() - 2 * inset};
}

std::optional<ChangeTimelineView::Pick> ChangeTimelineView::BarAt(QPointF point) const {
  for (size_t row = 0; row < bars_.size(); ++row) {
    // The lane reaches 4 pixels further up and down for the pointer. The first row that holds the
    // point decides, even when none of its bars is near enough.
    if (!Lane(row).contains(point) && !Lane(row).adjusted(0, -4, 0, 4).contains(point)) continue;
    // The nearest bar whose span, widened to a few pixels, holds the point.
    std::optional<Pick> best;
    // Only a bar less than 3 pixels away sideways counts, which makes bars one pixel wide easier
    // to hit.
    double best_distance = 3;
    for (size_t bar = 0; bar < bars_[row].size(); ++bar) {
      const QRectF rect = BarRect(row, bar);
      const double distance = point.x() < rect.left()    ? rect.left() - point.x()
                              : point.x() > rect.right() ? point.x() - rect.right()
                                                         : 0;
      // Where the point lies inside several bars the last one wins, as it is painted over the
      // earlier ones. At equal distances above zero the earlier bar stays.
      if (distance < best_distance || (distance == 0 && best_distance == 0)) {
        best = Pick{row, bar};
        best_distance = distance;
      }
    }
    return best;
  }
  return std::nullopt;
}

QString ChangeTimelineView::PickedText() const {
  if (!picked_) return {};
  return FromView(methods_[picked_->row]) + QStringLiteral(", ") +
         DescribeBar(bars_[picked_->row][picked_->bar]);
}

void ChangeTimelineView::PickBar(std::optional<Pick> pick) {
  picked_ = pick;
  update();
}

void ChangeTimelineView::mouseMoveEvent(QMouseEvent* event) {
  const std::optional<Pick> pick = BarAt(event->position());
  // Set even when no bar was hit, so moving the pointer over an empty place also drops a bar
  // picked by the keys.
  PickBar(pick);
  if (pick) {
    QToolTip::showText(event->globalPosition().toPoint(), PickedText(), this);
  } else {
    QToolTip::hideText();
  }
}

void ChangeTimelineView::leaveEvent(QEvent* /*event*/) { PickBar(std::nullopt); }

void ChangeTimelineView::keyPressEvent(QKeyEvent* event) {
  const auto first_row = [this]() -> std::optional<size_t> {
    for (size_t row = 0; row < bars_.size(); ++row) {
      if (!bars_[row].empty()) return row;
    }
    return std::nullopt;
  };
  Pick pick;
  // With nothing picked yet, the first key starts at the first bar of the first row that has any.
  // Right, Up and Down test picked_ so that this key shows that bar instead of stepping past it;
  // End goes straight to the row's last bar.
  if (picked_) {
    pick = *picked_;
  } else if (const auto row = first_row()) {
    pick = {*row, 0};
  } else {
    // No bars at all: the base class ignores the key, which lets it travel on to the parent
    // widget.
    QWidget::keyPressEvent(event);
    return;
  }
  switch (event->key()) {
    case Qt::Key_Right:
      if (picked_ && pick.bar + 1 < bars_[pick.row].size()) ++pick.bar;
      break;
    case Qt::Key_Left:
      if (pick.bar > 0) --pick.bar;
      break;
    case Qt::Key_Home:
      pick.bar = 0;
      break;
    case Qt::Key_End:
      // The row is never empty here: it comes from an earlier pick or from first_row, so the
      // subtraction cannot wrap.
      pick.bar = bars_[pick.row].size() - 1;
      break;
    case Qt::Key_Up:
    case Qt::Key_Down: {
      // There are two rows, so 1 - row is the other one. The bar's index is kept where that row is
      // long enough: from bar 5 to a row of 3 bars it becomes 2. An empty row is not entered.
      const size_t other = 1 - pick.row;
      if (picked_ && !bars_[other].empty()) {
        pick = {other, std::min(pick.bar, bars_[other].size() - 1)};
      }
      break;
    }
    default:
      // Other keys leave the pick alone and go on to the parent, so Escape can still reach the
      // dialog.
      QWidget::keyPressEvent(event);
      return;
  }
  // Must come before the name is set, since PickedText reads picked_.
  PickBar(pick);
  // Said where the screen reader and the eye look: the view's name follows
  // the bar picked.
  setAccessibleName(QStringLiteral("Timeline of the last changes: ") + PickedText());
}

void ChangeTimelineView::DrawAxis(QPainter& painter) const {
  const QRectF lanes = Lanes();
  const QFontMetrics metrics = painter.fontMetrics();
  painter.setPen(kAxisText);
  painter.drawLine(lanes.bottomLeft(), lanes.bottomRight());
  // TickStep and the divisions below need a span above zero; without one, only the base line is
  // drawn.
  if (span_.count() <= 0) return;
  const double span_ms = std::chrono::duration<double, std::milli>(span_).count();
  const double step = TickStep(span_ms, 6);
  // As many decimals as the step needs: 0.05 gives 2, 0.2 gives 1, and 2 gives none.
  const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step))));
  // The small allowance keeps a last tick that falls on the span's end, which the rounding of
  // repeated additions could push just past it.
  for (double ms = 0; ms <= span_ms + step * 1e-9; ms += step) {
    const double x = lanes.left() + lanes.width() * ms / span_ms;
    painter.setPen(kGridLine);
    painter.drawLine(QPointF(x, lanes.top()), QPointF(x, lanes.bottom()));
    painter.setPen(kAxisText);
    painter.drawLine(QPointF(x, lanes.bottom()), QPointF(x, lanes.bottom() + 4));
    const QString number = QString::number(ms, 'f', decimals);
    painter.drawText(
        QPointF(x - metrics.horizontalAdvance(number) / 2.0, lanes.bottom() + 5 + metrics.ascent()),
        number);
  }
  painter.drawText(
      QRectF(lanes.left(), lanes.bottom() + 5 + metrics.height(), lanes.width(), metrics.height()),
      Qt::AlignHCenter, QStringLiteral("ms from the start of the change"));
}

void ChangeTimelineView::DrawLegend(QPainter& painter) const {
  const QFontMetrics metrics = painter.fontMetrics();
  double x = Lanes().left();
  const double y = 4;
  for (size_t i = 0; i < kKinds.size(); ++i) {
    painter.fillRect(QRectF(x, y, 14, metrics.ascent()), StepColor(kKinds[i]));
    x += 18;
    const QString title = QString::fromLatin1(kKindTitles[i]);
    painter.setPen(kAxisText);
    painter.drawText(QPointF(x, y - 1 + metrics.ascent()), title);
    x += metrics.horizontalAdvance(title) + 18;
  }
  // Each row's totals, as the tooltips give them, at the row's right end.
  for (size_t row = 0; row < changes_.size(); ++row) {
    // A row without a change has no totals; paintEvent writes "no change yet" in its lane.
    if (!changes_[row]) continue;
    const bitmap::ChangeCost& cost = *changes_[row];
    QString totals = QStringLiteral("whole %1: ").arg(Milliseconds(cost.whole));
    for (size_t i = 0; i < kKinds.size(); ++i) {
      if (i > 0) totals += QStringLiteral(", ");
      totals += QString::fromLatin1(kKindTitles[i]).toLower() + ' ' +
                Milliseconds(TotalOf(cost, kKinds[i]));
    }
    // The totals go into the line that Lane leaves free above the bars.
    const QRectF lane = Lane(row);
    painter.setPen(kAxisText);
    painter.drawText(
        QRectF(lane.left(), lane.top() - metrics.height() - 3, lane.width(), metrics.height()),
        Qt::AlignLeft | Qt::AlignBottom, totals);
  }
}

void ChangeTimelineView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().base());
  const QFontMetrics metrics = fontMetrics();
  // The axis comes before the bars so that its grid lines lie behind them.
  DrawAxis(painter);
  DrawLegend(painter);
  for (size_t row = 0; row < bars_.size(); ++row) {
    const QRectF lane = Lane(row);
    painter.setPen(kAxisText);
    painter.drawText(QRectF(4, lane.top(), Lanes().left() - 10, lane.height()),
                     Qt::AlignRight | Qt::AlignVCenter, FromView(methods_[row]));
    if (bars_[row].empty()) {
      painter.drawText(lane.adjusted(6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("no change yet"));
      continue;
    }
    for (size_t bar = 0; bar < bars_[row].size(); ++bar) {
      painter.fillRect(BarRect(row, bar), StepColor(bars_[row][bar].kind));
    }
  }
  // Outlined after all bars are filled, so that a neighbour cannot cover the frame.
  if (picked_) {
    const QRectF rect = BarRect(picked_->row, picked_->bar).adjusted(-1.5, -1.5, 1.5, 1.5);
    painter.setPen(QPen(Qt::black, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect);
    // With the keyboard there is no tooltip, so the focused view writes the picked bar's text
    // itself.
    if (hasFocus()) {
      const QString text = PickedText();
      const double width = metrics.horizontalAdvance(text) + 8;
      const double x = std::clamp(rect.center().x() - width / 2, 2.0, this->width() - width - 2);
      const QRectF label(x, rect.bottom() + 3, width, metrics.height() + 2);
      painter.fillRect(label, QColor(0xff, 0xff, 0xe0));
      painter.drawRect(label);
      painter.drawText(label, Qt::AlignCenter, text);
    }
  }
  if (hasFocus()) DrawFocus(painter, *this);
}

}  // namespace window
