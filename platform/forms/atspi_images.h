// The Image interface of AT-SPI, the accessibility bus of Linux desktops,
// for every accessible object that shows a picture (has a
// QAccessibleImageInterface with a size): its size, place, description and
// locale. Qt's bridge answers for every accessible object under one D-Bus
// path, one sub-path per object, but has no Image interface, so a screen
// reader would see a picture without size or description. The object
// installed here takes that path's place, answers the Image interface and
// the list of interfaces of such objects, and hands every other message to
// Qt's own object, which answers as before.
#ifndef PLATFORM_FORMS_ATSPI_IMAGES_H_
#define PLATFORM_FORMS_ATSPI_IMAGES_H_

namespace forms {

// Serves the Image interface whenever Qt's bridge is active, from now on;
// nothing where there is no accessibility bus (another platform, no
// assistive tool). Later calls do nothing.
void ServeImagesOnAtSpi();

}  // namespace forms

#endif  // PLATFORM_FORMS_ATSPI_IMAGES_H_
