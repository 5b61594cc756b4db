#include "platform/forms/focus_ring.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QRegion>
#include <QStyleHintReturnMask>
#include <QStyleOption>
#include <cmath>

namespace forms {
namespace {

// The relative luminance of an sRGB colour, 0 for black to 1 for white, as
// contrast ratios are formed from it.
double RelativeLuminance(const QColor& color) {
  const auto linear = [](double level) {
    return level <= 0.04045 ? level / 12.92 : std::pow((level + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
         0.0722 * linear(color.blueF());
}

// The band of `frame` that the ring covers: its outer kThickness pixels; the
// gap and the control inside are left out.
QRegion RingOf(const QRect& frame) {
  constexpr int t = FocusRing::kThickness;
  return QRegion(frame) - QRegion(frame.adjusted(t, t, -t, -t));
}

// How a focus frame looks: a margin of the ring and the gap around the
// control, above the control's siblings, masked to the ring, which is filled
// in the colour that stands out from the background of the frame's parent.
class FocusRingStyle final : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    if (metric == PM_FocusFrameHMargin || metric == PM_FocusFrameVMargin) {
      return FocusRing::kThickness + FocusRing::kGap;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
  }

  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returned) const override {
    if (hint == SH_FocusFrame_AboveWidget) return 1;
    if (hint == SH_FocusFrame_Mask) {
      auto* mask = qstyleoption_cast<QStyleHintReturnMask*>(returned);
      if (mask == nullptr || option == nullptr) return 0;
      mask->region = RingOf(option->rect);
      return 1;
    }
    return QProxyStyle::styleHint(hint, option, widget, returned);
  }

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    if (element != CE_FocusFrame) {
      QProxyStyle::drawControl(element, option, painter, widget);
      return;
    }
    const QWidget* under = widget != nullptr ? widget->parentWidget() : nullptr;
    const QColor background = under != nullptr ? under->palette().color(under->backgroundRole())
                                               : option->palette.color(QPalette::Window);
    const QColor ring = FocusRing::ColorOn(background);
    // Filled rectangles, so that the ring is whole device pixels at any scale.
    for (const QRect& side : RingOf(option->rect)) painter->fillRect(side, ring);
  }
};

}  // namespace

FocusRing::FocusRing(QWidget& window)
    : QFocusFrame(&window), window_(window), style_(std::make_unique<FocusRingStyle>()) {
  setStyle(style_.get());
  connect(qApp, &QApplication::focusChanged, this,
          [this](QWidget*, QWidget* focus) { Follow(focus); });
}

FocusRing::~FocusRing() {
  // The widget lets go of its style before the style goes.
  setStyle(nullptr);
}

QColor FocusRing::ColorOn(const QColor& background) {
  const double luminance = RelativeLuminance(background);
  const double against_black = (luminance + 0.05) / 0.05;
  const double against_white = 1.05 / (luminance + 0.05);
  return against_black >= against_white ? QColor(Qt::black) : QColor(Qt::white);
}

void FocusRing::Follow(QWidget* focus) {
  // The window's own controls only: the focus in another window, or in none
  // when this one is no longer active, leaves no ring here.
  const bool here = focus != nullptr && focus != &window_ && focus->window() == &window_;
  setWidget(here ? focus : nullptr);
}

}  // namespace forms
