// FocusRing: a ring around whichever control of a window has the keyboard
// focus, drawn outside the control with a gap of the window's background
// between them, so that the focus shows alike on every kind of control and
// stands out from the background, whatever a control shows of it itself.
// It is Qt's focus frame, drawn by a style of its own: above the controls
// but covering only the ring, so that it hides nothing of them and takes no
// clicks, and assistive tools do not list it. It shows while the window is
// active and a control of it has the focus.
#ifndef PLATFORM_FORMS_FOCUS_RING_H_
#define PLATFORM_FORMS_FOCUS_RING_H_

#include <QColor>
#include <QFocusFrame>
#include <QStyle>
#include <QWidget>
#include <memory>

namespace forms {

class FocusRing final : public QFocusFrame {
  Q_OBJECT

 public:
  // The ring's thickness and the gap inside it, in the window's pixels.
  static constexpr int kThickness = 2;
  static constexpr int kGap = 1;

  explicit FocusRing(QWidget& window);
  FocusRing(const FocusRing&) = delete;
  FocusRing& operator=(const FocusRing&) = delete;
  ~FocusRing() override;

  // The ring's colour on `background`: black or white, whichever contrasts
  // more with it, which is at least 4.5 : 1 on any background.
  [[nodiscard]] static QColor ColorOn(const QColor& background);

 private:
  void Follow(QWidget* focus);

  QWidget& window_;
  std::unique_ptr<QStyle> style_;
};

}  // namespace forms

#endif  // PLATFORM_FORMS_FOCUS_RING_H_
