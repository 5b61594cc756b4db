// Accessible interfaces of the forms layer's own widgets, for assistive
// tools: a form reports itself as a window (a frame) whose children come in
// the tab order, a picture box as an image, with its name, description and
// the picture's size and place, the commands of its context menu that can
// be carried out now as its actions, and the menu, while open, as its child.
// The other controls keep Qt's own interfaces. On the AT-SPI accessibility
// bus of Linux desktops the picture boxes offer the Image interface too
// (atspi_images.h). Announce tells a screen reader, wherever the focus is,
// what an operation just did.
#ifndef PLATFORM_FORMS_ACCESSIBILITY_H_
#define PLATFORM_FORMS_ACCESSIBILITY_H_

#include <QString>
#include <QWidget>

namespace forms {

// Installs the interfaces' factory with Qt (a picture box's context menu and
// its items among them, accessible_menu.h), and the Image interface on the
// accessibility bus whenever Qt's bridge becomes active; once, later calls
// do nothing.
void InstallAccessibleInterfaces();

// Has assistive tools present `message` once, as news about `source`'s
// window, without moving the focus: through Qt's announcement where the Qt
// release has one (6.8 and later: AT-SPI's object:announcement). Before it,
// through a notification object of the window, a child without size, which
// shows with the message as its name (AT-SPI's object:state-changed:showing
// on a notification, which screen readers speak as they arrive); its name
// stays the last message, for review.
void Announce(QWidget& source, const QString& message);

}  // namespace forms

#endif  // PLATFORM_FORMS_ACCESSIBILITY_H_
