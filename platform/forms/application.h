// A forms program's run: chooses a UTF-8 character type where the
// environment gives none (platform/forms/utf8_locale.h), refuses plainly when
// there is no display, the platform cannot start (saying what failed: the
// plugin, the X display, the Wayland socket), it has no screen or too few
// colours, or the window cannot be made (a message and status 1 instead of
// Qt's abort; start_up.h), then creates the application with its icon,
// creates the main form, shows it at its start-up position and runs the event
// loop until the form is closed. On Wayland the process ends once the form
// has gone, before Qt's platform teardown, which can deadlock there, and
// within a bound (TeardownBound).
#ifndef PLATFORM_FORMS_APPLICATION_H_
#define PLATFORM_FORMS_APPLICATION_H_

#include <QIcon>
#include <QString>
#include <functional>
#include <memory>

#include "platform/forms/form.h"

namespace forms {

// The icon made of every image in a folder (a Qt resource folder), one per
// size: a window manager or task switcher then takes the size it shows at
// whatever scale, instead of scaling a small one up.
[[nodiscard]] QIcon IconFromFolder(const QString& folder);

// Runs the program; returns its exit status. `icon_folder` is a Qt resource
// folder holding the program's icon at each of its sizes, which its windows
// show.
int Run(int argc, char** argv, const QString& icon_folder,
        const std::function<std::unique_ptr<Form>()>& create_main_form);

}  // namespace forms

#endif  // PLATFORM_FORMS_APPLICATION_H_
