#include "platform/forms/help_popup.h"

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStylePainter>
#include <QToolTip>

namespace forms {

HelpPopup::HelpPopup(QWidget* parent)
    : QLabel(parent, Qt::ToolTip | Qt::BypassGraphicsProxyWidget) {
  // As Qt's tooltip label sets itself up.
  setForegroundRole(QPalette::ToolTipText);
  setBackgroundRole(QPalette::ToolTipBase);
  setPalette(QToolTip::palette());
  setFont(QToolTip::font());
  ensurePolished();
  setMargin(1 + style()->pixelMetric(QStyle::PM_ToolTipLabelFrameWidth, nullptr, this));
  setFrameStyle(QFrame::NoFrame);
  setAlignment(Qt::AlignLeft);
  setIndent(1);
  setWindowOpacity(style()->styleHint(QStyle::SH_ToolTipLabel_Opacity, nullptr, this) / 255.0);
  setTextFormat(Qt::AutoText);
  setFocusPolicy(Qt::NoFocus);
}

void HelpPopup::ShowFor(QWidget& control) {
  const QString text = control.toolTip();
  if (text.isEmpty()) return;
  control_ = &control;
  setWordWrap(Qt::mightBeRichText(text));
  setText(text);
  // Qt's tooltip is a pixel wider than its text asks, and a pixel taller
  // with a font of these metrics.
  QSize size = sizeHint() + QSize(1, 0);
  const QFontMetrics metrics(font());
  if (metrics.descent() == 2 && metrics.ascent() >= 11) size.rheight() += 1;
  resize(size);
  QPoint at = control.mapToGlobal(QPoint(0, control.height() + 2));
  if (const QScreen* screen = control.screen()) {
    const QRect room = screen->availableGeometry();
    at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - width())));
    if (at.y() + height() > room.bottom() + 1)
      at.setY(control.mapToGlobal(QPoint(0, 0)).y() - height() - 2);
  }
  move(at);
  qApp->installEventFilter(this);
  show();
  // Qt tells assistive tools of no tooltip that shows; this one is asked
  // for, and is to be read.
  QAccessibleEvent shown(this, QAccessible::ObjectShow);
  QAccessible::updateAccessibility(&shown);
}

void HelpPopup::paintEvent(QPaintEvent* event) {
  QStylePainter painter(this);
  QStyleOptionFrame option;
  option.initFrom(this);
  painter.drawPrimitive(QStyle::PE_PanelTipLabel, option);
  painter.end();
  QLabel::paintEvent(event);
}

bool HelpPopup::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress: {
      const int key = static_cast<const QKeyEvent*>(event)->key();
      if (key >= Qt::Key_Shift && key <= Qt::Key_ScrollLock) return false;  // modifiers
      hide();
      // Escape only closes; any other key goes on to where it was meant.
      return key == Qt::Key_Escape;
    }
    case QEvent::MouseButtonPress:
    case QEvent::FocusOut:
    case QEvent::WindowDeactivate:
      hide();
      return false;
    default:
      return false;
  }
}

void HelpPopup::hideEvent(QHideEvent* event) {
  qApp->removeEventFilter(this);
  QLabel::hideEvent(event);
}

}  // namespace forms
