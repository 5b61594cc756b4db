#include "window/details_window.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "window/level_curve.h"
#include "window/level_histogram.h"

namespace window {
namespace {

// Puts a chart into the grid in a box with its title.
void AddTitled(QGridLayout& grid, const QString& title, QWidget* chart, int row, int column,
               int column_span = 1) {
  auto* box = new QGroupBox(title);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(chart);
  grid.addWidget(box, row, column, 1, column_span);
}

// Where a window of `size` goes beside `main`: to its right where the screen
// has room, else to its left, else on the side with more room, as far from
// it as the screen allows; level with its top where it fits.
QPoint Beside(const QRect& main, const QSize& size, const QRect& room) {
  constexpr int kGap = 12;
  const int right = main.right() + 1 + kGap;
  const int left = main.left() - kGap - size.width();
  int x = right;
  if (right + size.width() > room.right() + 1) {
    x = left >= room.left() ? left
        : room.right() + 1 - main.right() >= main.left() - room.left()
            ? room.right() + 1 - size.width()
            : room.left();
  }
  const int y =
      std::clamp(main.top(), room.top(), std::max(room.top(), room.bottom() + 1 - size.height()));
  return {std::max(x, room.left()), y};
}

}  // namespace

DetailsWindow::DetailsWindow(std::array<std::string_view, 2> methods, QWidget* parent)
    : QDialog(parent),
      curve_(*new LevelCurveView),
      histogram_(*new LevelHistogramView),
      timeline_(*new ChangeTimelineView(methods)) {
  setModal(false);
  setWindowTitle(QStringLiteral("Details"));
  setAccessibleName(QStringLiteral("Details"));
  setFont(QFont());
  auto* grid = new QGridLayout(this);
  AddTitled(*grid, QStringLiteral("Level table"), &curve_, 0, 0);
  AddTitled(*grid, QStringLiteral("Picture's levels"), &histogram_, 0, 1);
  AddTitled(*grid, QStringLiteral("Each method's last change"), &timeline_, 1, 0, 2);
  grid->setColumnStretch(1, 1);
  setTabOrder(&curve_, &histogram_);
  setTabOrder(&histogram_, &timeline_);
}

void DetailsWindow::ShowLevelTable(std::string_view text) {
  curve_.SetCurve(LevelCurveForText(text));
}

void DetailsWindow::ShowPictures(const QImage& now, const std::optional<QImage>& before) {
  histogram_.SetLevels(CountLevels(now),
                       before ? std::optional(CountLevels(*before)) : std::nullopt);
}

void DetailsWindow::ShowChanges(std::span<const std::optional<bitmap::ChangeCost>, 2> changes) {
  timeline_.SetChanges(changes);
}

void DetailsWindow::Open() {
  if (!placed_ && parentWidget() != nullptr) {
    placed_ = true;
    adjustSize();
    move(Beside(parentWidget()->frameGeometry(), frameGeometry().size(),
                parentWidget()->screen()->availableGeometry()));
  }
  show();
  raise();
  activateWindow();
}

}  // namespace window
