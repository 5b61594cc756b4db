#include "platform/forms/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QFocusFrame>
#include <QKeySequence>
#include <QMenu>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QTextDocument>
#include <QtGlobal>
#include <algorithm>
#include <vector>

#include "platform/forms/accessible_menu.h"
#include "platform/forms/atspi_images.h"
#include "platform/forms/form.h"
#include "platform/forms/help_popup.h"
#include "platform/forms/picture_box_widget.h"

namespace forms {
namespace {

class AccessiblePictureBox final : public QAccessibleWidget, public QAccessibleImageInterface {
 public:
  explicit AccessiblePictureBox(PictureBoxWidget* box)
      : QAccessibleWidget(box, QAccessible::Graphic) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ImageInterface) return static_cast<QAccessibleImageInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  // After the box's own children come its open context menus: Qt shows
  // each as a window of its own, a child of the box, and leaves popup
  // windows out of every accessible child list, where a screen reader
  // looks for them. (Each menu names the box as its parent in turn.)
  int childCount() const override {
    return QAccessibleWidget::childCount() + static_cast<int>(OpenMenus().size());
  }

  QAccessibleInterface* child(int index) const override {
    const int own = QAccessibleWidget::childCount();
    if (index < own) return QAccessibleWidget::child(index);
    const std::vector<QMenu*> menus = OpenMenus();
    const auto at = static_cast<size_t>(index - own);
    return at < menus.size() ? QAccessible::queryAccessibleInterface(menus[at]) : nullptr;
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    const int own = QAccessibleWidget::indexOfChild(child);
    if (own >= 0 || child == nullptr) return own;
    const std::vector<QMenu*> menus = OpenMenus();
    const auto found = std::find(menus.begin(), menus.end(), child->object());
    if (found == menus.end()) return -1;
    return QAccessibleWidget::childCount() + static_cast<int>(found - menus.begin());
  }

  // Besides Qt's own actions, the commands the box offers in its context
  // menu that can be carried out now, named by their menu text without the
  // access key, with their shortcuts.
  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    for (const QAction* command : Commands()) names << CommandName(*command);
    return names;
  }
  void doAction(const QString& name) override {
    if (QAction* command = Command(name)) {
      command->trigger();
      return;
    }
    QAccessibleWidget::doAction(name);
  }
  QStringList keyBindingsForAction(const QString& name) const override {
    const QAction* command = Command(name);
    if (command == nullptr) return QAccessibleWidget::keyBindingsForAction(name);
    QStringList keys;
    for (const QKeySequence& shortcut : command->shortcuts()) {
      keys << shortcut.toString(QKeySequence::NativeText);
    }
    return keys;
  }

  QString imageDescription() const override {
    const QString& shown = Box().ImageDescription();
    return shown.isEmpty() ? text(QAccessible::Description) : shown;
  }
  QSize imageSize() const override { return Box().ShownImage().size(); }
  // The picture's top-left corner on the screen, inside the frame.
  QPoint imagePosition() const override {
    const int frame = PictureBoxWidget::kFrameWidth;
    return Box().mapToGlobal(QPoint(frame, frame));
  }

 private:
  const PictureBoxWidget& Box() const { return *static_cast<const PictureBoxWidget*>(widget()); }

  std::vector<QMenu*> OpenMenus() const {
    std::vector<QMenu*> menus;
    for (QObject* object : widget()->children()) {
      auto* menu = qobject_cast<QMenu*>(object);
      if (menu != nullptr && menu->isVisible()) menus.push_back(menu);
    }
    return menus;
  }

  std::vector<QAction*> Commands() const {
    std::vector<QAction*> commands;
    for (QAction* action : widget()->actions()) {
      if (!action->isSeparator() && action->isEnabled()) commands.push_back(action);
    }
    return commands;
  }
  QAction* Command(const QString& name) const {
    for (QAction* command : Commands()) {
      if (CommandName(*command) == name) return command;
    }
    return nullptr;
  }
  static QString CommandName(const QAction& command) { return WithoutAccessKey(command.text()); }
};

// A form as a window whose children come in its tab order, the order in
// which a sighted user reads it, rather than in the order they were made
// (the stored order, which lists the last button first). Child widgets that
// are no stored control (none today) follow in their own order.
class AccessibleForm final : public QAccessibleWidget {
 public:
  explicit AccessibleForm(Form* form) : QAccessibleWidget(form, QAccessible::Window) {}

  int childCount() const override { return static_cast<int>(Children().size()); }

  QAccessibleInterface* child(int index) const override {
    const std::vector<QWidget*> children = Children();
    if (index < 0 || static_cast<size_t>(index) >= children.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(children[static_cast<size_t>(index)]);
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    if (child == nullptr) return -1;
    const std::vector<QWidget*> children = Children();
    const auto found = std::find(children.begin(), children.end(), child->object());
    return found == children.end() ? -1 : static_cast<int>(found - children.begin());
  }

 private:
  std::vector<QWidget*> Children() const {
    std::vector<QWidget*> children = static_cast<const Form*>(widget())->ControlsInTabOrder();
    for (QObject* object : widget()->children()) {
      auto* other = qobject_cast<QWidget*>(object);
      // The focus ring is drawing, no object of its own, as Qt too leaves
      // focus frames out.
      if (other == nullptr || other->isWindow() || qobject_cast<QFocusFrame*>(other)) continue;
      if (std::find(children.begin(), children.end(), other) == children.end()) {
        children.push_back(other);
      }
    }
    return children;
  }
};

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
// The object that carries announcements where Qt has no announcement event.
constexpr char kNotificationName[] = "forms_announcement";

QWidget& NotificationOf(QWidget& window) {
  if (auto* found = window.findChild<QWidget*>(QLatin1String(kNotificationName),
                                               Qt::FindDirectChildrenOnly)) {
    return *found;
  }
  // Named before it joins the window, which may have its accessible
  // interface made, and kept, at once.
  auto* notification = new QWidget();
  notification->setObjectName(QLatin1String(kNotificationName));
  notification->setFocusPolicy(Qt::NoFocus);
  notification->setGeometry(0, 0, 0, 0);
  notification->setParent(&window);
  notification->hide();
  return *notification;
}
#endif

// A control's help, shown as its tooltip: a tooltip named by its text
// without the markup.
class AccessibleHelpPopup final : public QAccessibleWidget {
 public:
  explicit AccessibleHelpPopup(HelpPopup* popup) : QAccessibleWidget(popup, QAccessible::ToolTip) {}

  QString text(QAccessible::Text kind) const override {
    if (kind != QAccessible::Name) return QAccessibleWidget::text(kind);
    QTextDocument document;
    document.setHtml(static_cast<const QLabel*>(widget())->text());
    return document.toPlainText();
  }
};

// Qt asks with each class name of the object's chain, the most derived
// first; the answer does not depend on the name.
QAccessibleInterface* CreateInterface(const QString&, QObject* object) {
  if (auto* box = qobject_cast<PictureBoxWidget*>(object)) return new AccessiblePictureBox(box);
  if (auto* form = qobject_cast<Form*>(object)) return new AccessibleForm(form);
  if (auto* help = qobject_cast<HelpPopup*>(object)) return new AccessibleHelpPopup(help);
  if (QAccessibleInterface* menu = CreateMenuInterface(*object)) return menu;
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
  if (object->objectName() == QLatin1String(kNotificationName) && object->isWidgetType()) {
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Notification);
  }
#endif
  return nullptr;
}

}  // namespace

void InstallAccessibleInterfaces() {
  static const bool installed = [] {
    QAccessible::installFactory(CreateInterface);
    ServeImagesOnAtSpi();
    return true;
  }();
  static_cast<void>(installed);
}

void Announce(QWidget& source, const QString& message) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
  QAccessibleAnnouncementEvent event(&source, message);
  QAccessible::updateAccessibility(&event);
#else
  QWidget& notification = NotificationOf(*source.window());
  notification.setAccessibleName(message);
  // Shown anew for each message, also for the same message twice.
  notification.hide();
  notification.show();
#endif
}

}  // namespace forms
