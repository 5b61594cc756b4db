// What failed when Qt could not start its platform, in words that name it:
// a platform plugin that is not installed (with those that are), an X
// display that could not be opened (the one Qt tried, from -display or
// DISPLAY), a Wayland display whose socket could not be reached. Read from
// the warnings Qt gave on its way and its fatal message.
#ifndef PLATFORM_FORMS_START_UP_FAILURE_H_
#define PLATFORM_FORMS_START_UP_FAILURE_H_

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace forms {

// Looks up an environment variable; nullptr when it is unset.
using EnvironmentLookup = std::function<const char*(const char*)>;

// One message Qt logged: its category ("qt.qpa.plugin", "default", ...) and
// text.
struct QtMessage {
  std::string category;
  std::string text;
};

// The sentence that says why the window cannot be shown, without the
// program's name: from the warnings Qt logged while it started (in order),
// its fatal message, the environment, and the value of -display when the
// command line gave one. Where no cause is recognised, Qt's fatal message is
// quoted whole.
[[nodiscard]] std::string DescribeStartUpFailure(std::span<const QtMessage> warnings,
                                                 std::string_view fatal,
                                                 const EnvironmentLookup& environment,
                                                 std::optional<std::string_view> display_option);

// The value of Qt's -display option on the command line, if given.
[[nodiscard]] std::optional<std::string_view> DisplayOption(int argc, char** argv);

}  // namespace forms

#endif  // PLATFORM_FORMS_START_UP_FAILURE_H_
