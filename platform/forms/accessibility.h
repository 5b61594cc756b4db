// Accessible interfaces of the forms layer's own widgets, for assistive
// tools: a form reports itself as a window (a frame) whose children come in
// the tab order, a picture box as an image, with its name, description and
// the picture's size and place, the commands of its context menu that can
// be carried out now as its actions, and the menu, while open, as its child.
// The other controls keep Qt's own interfaces. On the AT-SPI accessibility
// bus of Linux desktops the picture boxes offer the Image interface too
// (atspi_images.h).
#ifndef PLATFORM_FORMS_ACCESSIBILITY_H_
#define PLATFORM_FORMS_ACCESSIBILITY_H_

namespace forms {

// Installs the interfaces' factory with Qt, and the Image interface on the
// accessibility bus whenever Qt's bridge becomes active; once, later calls do
// nothing.
void InstallAccessibleInterfaces();

}  // namespace forms

#endif  // PLATFORM_FORMS_ACCESSIBILITY_H_
