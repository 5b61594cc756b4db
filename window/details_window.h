// DetailsWindow: a window of its own beside the main one, which shows what
// the main window's figures and texts tell, drawn: the level table of the
// text box's percentage, the picture's levels now and before the last
// change, and each method's last change as a timeline. A dialog that is not
// modal (Escape closes it, and screen readers name it a dialog); the main
// window feeds it what it already holds, and it keeps nothing beyond what
// it shows.
#ifndef WINDOW_DETAILS_WINDOW_H_
#define WINDOW_DETAILS_WINDOW_H_

#include <QDialog>
#include <QImage>
#include <QWidget>
#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "bitmap/change_cost.h"
#include "window/change_timeline_view.h"
#include "window/level_curve_view.h"
#include "window/level_histogram_view.h"

namespace window {

class DetailsWindow final : public QDialog {
  Q_OBJECT

 public:
  // `methods` names the timeline's rows; `parent` is the main window, whose
  // font and icon it shares and beside which it opens.
  DetailsWindow(std::array<std::string_view, 2> methods, QWidget* parent);

  // The level table of the percentage as typed.
  void ShowLevelTable(std::string_view text);
  // The picture now and, when there is one, before the last change.
  void ShowPictures(const QImage& now, const std::optional<QImage>& before);
  void ShowChanges(std::span<const std::optional<bitmap::ChangeCost>, 2> changes);

  // Shows the window, at its first showing to the right of the main window
  // where the screen has room, and gives it the focus.
  void Open();

  LevelCurveView& Curve() { return curve_; }
  LevelHistogramView& Histogram() { return histogram_; }
  ChangeTimelineView& Timeline() { return timeline_; }

 private:
  LevelCurveView& curve_;
  LevelHistogramView& histogram_;
  ChangeTimelineView& timeline_;
  bool placed_ = false;
};

}  // namespace window

#endif  // WINDOW_DETAILS_WINDOW_H_
