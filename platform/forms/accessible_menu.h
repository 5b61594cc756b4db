// Assistive tools' view of a picture box's context menu and its items. The
// menu is the box's child while it is open (the box lists it among its
// children), so a screen reader finds it inside the window, under the
// control it belongs to, and speaks it as that control's menu. Each item is
// a menu item named by its text without the access key; it can take the
// focus where the menu's keys can reach it, has the focus while it is the
// menu's active item, and offers Press with its access key and shortcut.
#ifndef PLATFORM_FORMS_ACCESSIBLE_MENU_H_
#define PLATFORM_FORMS_ACCESSIBLE_MENU_H_

#include <QAccessibleInterface>
#include <QObject>
#include <QString>

namespace forms {

// The interface of `object` when it is a picture box's context menu or an
// item of one; nullptr for any other object, which keeps Qt's own.
QAccessibleInterface* CreateMenuInterface(QObject& object);

// A command's text as it reads: the access key's "&" left out, "&&" as "&".
QString WithoutAccessKey(const QString& text);

}  // namespace forms

#endif  // PLATFORM_FORMS_ACCESSIBLE_MENU_H_
