// Start-up of a forms program: chooses a UTF-8 character type where the
// environment gives none (platform/forms/utf8_locale.h), answers --help and
// --version, refuses plainly when there is no display, the platform cannot
// start (saying what failed: the plugin, the X display, the Wayland socket),
// it has no screen or too few colours, or the window cannot be made (a
// message and status 1 instead of Qt's abort), then creates the application
// with its icon, creates the main form, shows it at its start-up position and
// runs the event loop until the form is closed. On Wayland the process ends
// once the form has gone, before Qt's platform teardown, which can deadlock
// there, and within a bound (TeardownBound).
#ifndef PLATFORM_FORMS_APPLICATION_H_
#define PLATFORM_FORMS_APPLICATION_H_

#include <QIcon>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/forms/form.h"
#include "platform/forms/start_up_failure.h"

namespace forms {

// Why Qt would find no display, or nullopt when it can find one: a platform
// chosen with QT_QPA_PLATFORM, or an X11 or Wayland display.
[[nodiscard]] std::optional<std::string> MissingDisplay(const EnvironmentLookup& environment);

// How long --slow-motion alone keeps each drawing on the screen: long enough
// for the eye to follow the sweep; and the longest it may ask.
inline constexpr std::chrono::milliseconds kDefaultSlowMotion{40};
inline constexpr std::chrono::milliseconds kLongestSlowMotion{10000};

// What the command line says.
struct CommandLine {
  // Set when it was answered (help, version, a refusal): the exit status,
  // and the program ends.
  std::optional<int> answered;
  // How long each drawing of a picture box stays on the screen
  // (--slow-motion[=MS]); zero: nothing waits.
  std::chrono::milliseconds slow_motion{0};
  // The Details window opens at start (--details).
  bool details = false;
  // Where the trace of the changes goes (--trace=FILE); empty: nowhere.
  QString trace;
};

// Answers the program's command line before anything else starts, in the
// usual form of a Qt program and with no display needed: --help (-h, -?)
// prints the usage and `description`, --version prints the program's name
// and `version`; both give status 0. --slow-motion[=MS] asks for each
// drawing to be held MS milliseconds (kDefaultSlowMotion without a value,
// a whole number from 0 to kLongestSlowMotion). --details asks for the
// Details window at start, --trace=FILE for a trace file (a name that is not
// empty). Any other option, a value
// that does not fit, or any argument is refused with the usage on standard
// error and status 2. Qt's own options (-platform, -style, -display, ...)
// are left to Qt.
[[nodiscard]] CommandLine AnswerCommandLine(int argc, char** argv, const QString& description,
                                            const QString& version);

// The fewest bits per pixel a screen must show: 15, thousands of colours.
// Below that (256 colours or fewer) Qt cannot paint the window.
inline constexpr int kLeastScreenDepth = 15;

// Why the program cannot show its window on a screen of `depth` bits per
// pixel (nullopt: there is no screen at all), or nullopt when it can.
std::optional<std::string> UnusableScreen(std::optional<int> depth);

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
