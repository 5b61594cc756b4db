// The program's command line, answered before anything else starts, in the
// usual form of a Qt program and with no display needed.
#ifndef PLATFORM_FORMS_COMMAND_LINE_H_
#define PLATFORM_FORMS_COMMAND_LINE_H_

#include <QString>
#include <chrono>
#include <optional>
#include <string_view>

namespace forms {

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

// The program's name as its messages give it: the last part of argv[0].
[[nodiscard]] std::string_view ProgramName(int argc, char** argv);

}  // namespace forms

#endif  // PLATFORM_FORMS_COMMAND_LINE_H_
