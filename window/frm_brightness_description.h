// The stored description of the main window frmBrightness: its settings and
// six controls with their stored values, and where its resources live.
#ifndef WINDOW_FRM_BRIGHTNESS_DESCRIPTION_H_
#define WINDOW_FRM_BRIGHTNESS_DESCRIPTION_H_

#include "platform/forms/form_description.h"

namespace window {

const forms::FormDescription& FrmBrightnessDescription();

// Qt resource path of the program's icon.
inline constexpr char kIconResource[] = ":/brightness/brightness.ico";

}  // namespace window

#endif  // WINDOW_FRM_BRIGHTNESS_DESCRIPTION_H_
