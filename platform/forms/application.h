// Start-up of a forms program: refuses plainly when there is no display, or
// the one named cannot be opened (instead of Qt's abort), then creates the
// application with its icon, creates the main form, shows it at its start-up
// position and runs the event loop until the form is closed.
#ifndef PLATFORM_FORMS_APPLICATION_H_
#define PLATFORM_FORMS_APPLICATION_H_

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/forms/form.h"

namespace forms {

// Looks up an environment variable; nullptr when it is unset.
using EnvironmentLookup = std::function<const char*(const char*)>;

// Why Qt would find no display, or nullopt when it can find one: a platform
// chosen with QT_QPA_PLATFORM, or an X11 or Wayland display.
std::optional<std::string> MissingDisplay(const EnvironmentLookup& environment);

// Runs the program; returns its exit status. `icon` is a Qt resource path of
// the program's icon, which its windows show.
int Run(int argc, char** argv, const QString& icon,
        const std::function<std::unique_ptr<Form>()>& create_main_form);

}  // namespace forms

#endif  // PLATFORM_FORMS_APPLICATION_H_
