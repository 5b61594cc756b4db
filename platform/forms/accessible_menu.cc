#include "platform/forms/accessible_menu.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QAction>
#include <QKeySequence>
#include <QList>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QStyle>
#include <QWindow>

#include "platform/forms/picture_box_widget.h"

namespace forms {
namespace {

bool IsContextMenu(const QMenu& menu) {
  return qobject_cast<const PictureBoxWidget*>(menu.parentWidget()) != nullptr;
}

// The context menu that offers `item`; nullptr when none does.
QMenu* ContextMenuOffering(const QAction& item) {
  for (QObject* holder : item.associatedObjects()) {
    auto* menu = qobject_cast<QMenu*>(holder);
    if (menu != nullptr && IsContextMenu(*menu)) return menu;
  }
  return nullptr;
}

// The menu as the child of its control, rather than of the program, as Qt
// has it for a window of its own, though the program does not list it: a
// screen reader that finds no way from the menu into the window takes the
// menu for an object that has gone (Orca 43) or for a window without a
// frame (Orca 48). Qt tells assistive tools that the window is active again
// whenever the menu opens or closes; Orca 43 then left the item that had the
// focus and read the window's title, where now it finds the item inside the
// active window already and stays. Its children are its items, in order.
class AccessibleContextMenu final : public QAccessibleWidget {
 public:
  explicit AccessibleContextMenu(QMenu* menu) : QAccessibleWidget(menu, QAccessible::PopupMenu) {}

  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(widget()->parentWidget());
  }
  int childCount() const override { return static_cast<int>(Items().size()); }
  QAccessibleInterface* child(int index) const override {
    const QList<QAction*> items = Items();
    if (index < 0 || index >= items.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(items[index]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (child == nullptr) return -1;
    return static_cast<int>(Items().indexOf(qobject_cast<QAction*>(child->object())));
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const auto& menu = *static_cast<const QMenu*>(widget());
    QAction* item = menu.actionAt(menu.mapFromGlobal(QPoint(x, y)));
    return item == nullptr ? nullptr : QAccessible::queryAccessibleInterface(item);
  }

 private:
  QList<QAction*> Items() const { return widget()->actions(); }
};

// An item of a context menu.
class AccessibleMenuItem final : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  AccessibleMenuItem(QMenu& menu, QAction& item) : menu_(&menu), item_(&item) {}

  // The menu goes with its control, before the form's commands it offered.
  bool isValid() const override { return !menu_.isNull() && !item_.isNull(); }
  QObject* object() const override { return item_; }
  QWindow* window() const override { return isValid() ? menu_->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(menu_.data());
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }

  QString text(QAccessible::Text kind) const override {
    if (!isValid()) return {};
    if (kind == QAccessible::Name) return WithoutAccessKey(item_->text());
    if (kind == QAccessible::Accelerator) return Shortcut();
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    if (!isValid()) return {};
    return menu_->actionGeometry(item_).translated(menu_->mapToGlobal(QPoint(0, 0)));
  }
  QAccessible::Role role() const override {
    return isValid() && item_->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
  }

  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) {
      state.invalid = true;
      return state;
    }
    const bool command = !item_->isSeparator();
    state.invisible = !menu_->isVisible() || !item_->isVisible();
    state.disabled = !command || !item_->isEnabled();
    // Where the menu's arrow keys stop: at every shown command, and at a
    // disabled one only where the style lets them.
    state.focusable =
        command && item_->isVisible() &&
        (item_->isEnabled() ||
         menu_->style()->styleHint(QStyle::SH_Menu_AllowActiveAndDisabled, nullptr, menu_));
    state.focused = menu_->activeAction() == item_;
    state.checkable = item_->isCheckable();
    state.checked = item_->isChecked();
    return state;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }

  QStringList actionNames() const override {
    if (!isValid() || item_->isSeparator()) return {};
    return {pressAction()};
  }
  void doAction(const QString& name) override {
    if (name == pressAction() && isValid() && item_->isEnabled()) item_->trigger();
  }
  // AT-SPI reads an action's key binding as "access key;path;shortcut",
  // the path being the keys that reach the item from a menu bar (none for a
  // context menu), and Qt's bridge joins this list with ";". Screen readers
  // speak the third part as the item's shortcut.
  QStringList keyBindingsForAction(const QString& name) const override {
    if (!actionNames().contains(name)) return {};
    const QString access_key = AccessKey();
    const QString shortcut = Shortcut();
    if (access_key.isEmpty() && shortcut.isEmpty()) return {};
    return {access_key, QString(), shortcut};
  }

 private:
  // The key that chooses the item in the open menu, without a modifier.
  QString AccessKey() const {
    const QKeySequence mnemonic = QKeySequence::mnemonic(item_->text());
    if (mnemonic.isEmpty()) return {};
    return QKeySequence(mnemonic[0].key()).toString(QKeySequence::NativeText);
  }
  // The first of the command's shortcuts, the one the menu shows.
  QString Shortcut() const { return item_->shortcut().toString(QKeySequence::NativeText); }

  QPointer<QMenu> menu_;
  QPointer<QAction> item_;
};

}  // namespace

QAccessibleInterface* CreateMenuInterface(QObject& object) {
  if (auto* menu = qobject_cast<QMenu*>(&object)) {
    return IsContextMenu(*menu) ? new AccessibleContextMenu(menu) : nullptr;
  }
  if (auto* item = qobject_cast<QAction*>(&object)) {
    QMenu* menu = ContextMenuOffering(*item);
    return menu == nullptr ? nullptr : new AccessibleMenuItem(*menu, *item);
  }
  return nullptr;
}

QString WithoutAccessKey(const QString& text) {
  QString plain;
  plain.reserve(text.size());
  for (qsizetype at = 0; at < text.size(); ++at) {
    // The character after an "&" stands for itself, an "&" among them.
    if (text[at] == QLatin1Char('&') && at + 1 < text.size()) ++at;
    plain += text[at];
  }
  return plain;
}

}  // namespace forms
