// TextBox: the forms' text box, a line edit whose undo and redo (its keys,
// Ctrl+Z and Ctrl+Shift+Z, and its context menu's Undo and Redo) tell
// assistive tools what they changed in the text, as typing does. Qt's line
// edit takes a change back without any text event, so that a screen
// reader's copy of the text would keep what was typed.
#ifndef PLATFORM_FORMS_TEXT_BOX_H_
#define PLATFORM_FORMS_TEXT_BOX_H_

#include <QLineEdit>
#include <QString>

namespace forms {

class TextBox final : public QLineEdit {
  Q_OBJECT

 public:
  TextBox(const QString& text, QWidget* parent);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // Tells assistive tools how the text changed from `before` to what it is
  // now: the part that differs, removed and inserted at its place.
  void TellChange(const QString& before);
};

}  // namespace forms

#endif  // PLATFORM_FORMS_TEXT_BOX_H_
