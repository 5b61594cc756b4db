// Accessible interfaces of the forms layer's own widgets, for assistive
// tools: a form reports itself as a window (a frame), a picture box as an
// image, with its name, description and the picture's size. The other
// controls keep Qt's own interfaces.
#ifndef PLATFORM_FORMS_ACCESSIBILITY_H_
#define PLATFORM_FORMS_ACCESSIBILITY_H_

namespace forms {

// Installs the interfaces' factory with Qt, once; later calls do nothing.
void InstallAccessibleInterfaces();

}  // namespace forms

#endif  // PLATFORM_FORMS_ACCESSIBILITY_H_
