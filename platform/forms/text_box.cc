/*
 * Reports undo and redo to assistive tools by comparing the text before and after. The keys and
 * the context menu's actions both keep a copy of the text, let QLineEdit make the change, then
 * call TellChange, which sends one update event, or none when the text is the same.
 */
#include "platform/forms/text_box.h"

#include <QAccessible>
#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <algorithm>

namespace forms {

TextBox::TextBox(const QString& text, QWidget* parent) : QLineEdit(text, parent) {}

void TextBox::keyPressEvent(QKeyEvent* event) {
  if (!event->matches(QKeySequence::Undo) && !event->matches(QKeySequence::Redo)) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  const QString before = text();
  QLineEdit::keyPressEvent(event);
  TellChange(before);
}

void TextBox::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu();
  // Qt names the menu's own Undo and Redo so.
  for (QAction* action : menu->actions()) {
    const bool undo = action->objectName() == QLatin1String("edit-undo");
    if (!undo && action->objectName() != QLatin1String("edit-redo")) continue;
    // Drops the action's connections to this box; otherwise one click would undo or redo twice,
    // there and in the lambda.
    action->disconnect(this);
    connect(action, &QAction::triggered, this, [this, undo] {
      const QString before = text();
      if (undo) {
        this->undo();
      } else {
        redo();
      }
      TellChange(before);
    });
  }
  // popup returns at once, so the menu has to outlive this call and deletes itself on closing.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void TextBox::TellChange(const QString& before) {
  const QString after = text();
  if (after == before) return;
  const qsizetype shorter = std::min(before.size(), after.size());
  qsizetype head = 0;
  while (head < shorter && before[head] == after[head]) ++head;
  qsizetype tail = 0;
  // The tail may not reach back into the head, or the lengths below would go negative: "aa" to
  // "aaa" gives head 2 and tail 0, an insertion of "a" at 2.
  while (tail < shorter - head &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) {
    ++tail;
  }
  QAccessibleTextUpdateEvent changed(this, static_cast<int>(head),
                                     before.mid(head, before.size() - head - tail),
                                     after.mid(head, after.size() - head - tail));
  changed.setCursorPosition(cursorPosition());
  QAccessible::updateAccessibility(&changed);
}

}  // namespace forms
