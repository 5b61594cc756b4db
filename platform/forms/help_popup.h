// HelpPopup: a control's help shown from the keyboard (Shift+F1 on the
// focused control, or What's This in its context menu): the control's
// tooltip, in a window laid out as Qt lays out a tooltip (its font, palette,
// margins and panel), below the control. It stays until Escape, another key,
// a click or the focus moving on closes it, where a tooltip would go after
// a few seconds or at the next key release. Assistive tools are told that
// it shows, as a tooltip, and read its text.
#ifndef PLATFORM_FORMS_HELP_POPUP_H_
#define PLATFORM_FORMS_HELP_POPUP_H_

#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace forms {

class HelpPopup final : public QLabel {
  Q_OBJECT

 public:
  explicit HelpPopup(QWidget* parent);

  // Shows `control`'s tooltip; nothing when it has none.
  void ShowFor(QWidget& control);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QPointer<QWidget> control_;
};

}  // namespace forms

#endif  // PLATFORM_FORMS_HELP_POPUP_H_
