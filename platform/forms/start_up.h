// Start-up of a forms program until its window shows: the refusals when
// there is no display or the screen cannot show the window, and what failed
// when Qt could not start its platform, in words that name it:
// a platform plugin that is not installed (with those that are), an X
// display that could not be opened (the one Qt tried, from -display or
// DISPLAY), a Wayland display whose socket could not be reached. Read from
// the warnings Qt gave on its way and its fatal message.
#ifndef PLATFORM_FORMS_START_UP_H_
#define PLATFORM_FORMS_START_UP_H_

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

// Why Qt would find no display, or nullopt when it can find one: a platform
// chosen with QT_QPA_PLATFORM, or an X11 or Wayland display.
[[nodiscard]] std::optional<std::string> MissingDisplay(const EnvironmentLookup& environment);

// The fewest bits per pixel a screen must show: 15, thousands of colours.
// Below that (256 colours or fewer) Qt cannot paint the window.
inline constexpr int kLeastScreenDepth = 15;

// Why the program cannot show its window on a screen of `depth` bits per
// pixel (nullopt: there is no screen at all), or nullopt when it can.
std::optional<std::string> UnusableScreen(std::optional<int> depth);

// While it lives, and until End, Qt's messages go through it: the warnings
// are kept (and shown as Qt shows them), and a fatal message, with which Qt
// would abort the program, becomes one line saying what failed and status
// 1. Until CreatingWindow, what failed is the platform's start
// (DescribeStartUpFailure); from then on, the window. One at a time.
class StartUpMessages {
 public:
  StartUpMessages(std::string_view program, std::optional<std::string_view> display_option);
  ~StartUpMessages() { End(); }
  StartUpMessages(const StartUpMessages&) = delete;
  StartUpMessages& operator=(const StartUpMessages&) = delete;

  void CreatingWindow();
  void End();

 private:
  bool ended_ = false;
};

}  // namespace forms

#endif  // PLATFORM_FORMS_START_UP_H_
