// CommandButton: a push button whose caption wraps onto as many lines as its
// width needs, centred, as the forms' command buttons show long captions.
// The caption stays the button's text(), so accessibility and tests see it.
// Return and Enter press it, as Space does, as on every desktop.
#ifndef PLATFORM_FORMS_COMMAND_BUTTON_H_
#define PLATFORM_FORMS_COMMAND_BUTTON_H_

#include <QPushButton>
#include <QRect>
#include <QString>

namespace forms {

class CommandButton final : public QPushButton {
  Q_OBJECT

 public:
  CommandButton(const QString& caption, QWidget* parent);

  // The rectangle the caption is wrapped into.
  QRect CaptionRect() const;
  // Flags the caption is drawn with (centred, word wrap).
  static constexpr int kCaptionFlags = Qt::AlignCenter | Qt::TextWordWrap;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace forms

#endif  // PLATFORM_FORMS_COMMAND_BUTTON_H_
