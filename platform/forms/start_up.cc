/*
 * Turns Qt's own start-up messages into one plain sentence saying why no window can be shown.
 * While a StartUpMessages is in force, a message handler collects each non-fatal message; a fatal
 * one is passed to the current failure describer, whose answer goes to standard error before the
 * process exits. The first describer sorts the collected warnings into causes and fills in details
 * from the display option and the environment; CreatingWindow swaps in a simpler one. Handler and
 * describers share file-level variables, since Qt takes a plain function pointer that can carry no
 * state. MissingDisplay and UnusableScreen are separate checks that return a message, or nothing
 * when all is well.
 */
#include "platform/forms/start_up.h"

#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string_view>
#include <utility>
#include <vector>

namespace forms {
namespace {

// The text between the first pair of double quotes after `prefix` when
// `text` begins with it.
std::optional<std::string> QuotedAfter(std::string_view text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return std::nullopt;
  text.remove_prefix(prefix.size());
  if (!text.starts_with('"')) return std::nullopt;
  // The search starts at 1 to step over the opening quote: "xcb" in quotes has its closing one at
  // 4, so substr(1, 3) gives xcb. An empty pair of quotes gives an empty string, not nullopt.
  const size_t end = text.find('"', 1);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(text.substr(1, end - 1));
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The platform plugins Qt lists in its fatal message, as it lists them.
std::string AvailablePlugins(std::string_view fatal) {
  constexpr std::string_view kAvailable = "Available platform plugins are: ";
  const size_t at = fatal.find(kAvailable);
  if (at == std::string_view::npos) return {};
  std::string_view list = fatal.substr(at + kAvailable.size());
  // Strips the end of Qt's sentence, so that "offscreen, xcb.\n" becomes "offscreen, xcb" and the
  // caller can add its own full stop.
  while (!list.empty() && (list.back() == '\n' || list.back() == '.' || list.back() == ' ')) {
    list.remove_suffix(1);
  }
  return std::string(list);
}

struct Failures {
  std::vector<std::string> missing_plugins;  // not installed
  std::vector<std::string> failed_plugins;   // found, but could not start
  std::optional<std::string> x_display;      // as Qt's X11 plugin named it
  bool wayland_unreachable = false;
};

// Gathers everything before any cause is worded, because the plugin's name and the reason it
// failed come in separate warnings, in whichever order. Plugins keep the order in which Qt
// reported them; of several X display names the last stays.
Failures ReadWarnings(std::span<const QtMessage> warnings) {
  Failures failures;
  for (const QtMessage& warning : warnings) {
    const std::string_view text = warning.text;
    if (auto missing = QuotedAfter(text, "Could not find the Qt platform plugin ")) {
      failures.missing_plugins.push_back(*missing);
    } else if (auto failed = QuotedAfter(text, "Could not load the Qt platform plugin ")) {
      failures.failed_plugins.push_back(*failed);
    } else if (constexpr std::string_view kX = "could not connect to display ";
               text.starts_with(kX)) {
      // May store an empty string when Qt names no display. That still counts as Qt's answer, so
      // XDisplayFailure then looks no further and says that none is named.
      failures.x_display = std::string(text.substr(kX.size()));
    } else if (text.starts_with("Failed to create wl_display")) {
      failures.wayland_unreachable = true;
    }
  }
  return failures;
}

// Takes the name from the first source that has one: Qt's warning, then the command line, then
// DISPLAY.
std::string XDisplayFailure(const Failures& failures, const EnvironmentLookup& environment,
                            std::optional<std::string_view> display_option) {
  std::string display;
  if (failures.x_display) {
    display = *failures.x_display;
  } else if (display_option) {
    display = std::string(*display_option);
  } else if (const char* set = environment("DISPLAY")) {
    display = set;
  }
  if (display.empty()) return "no X display is named (DISPLAY is not set)";
  return "the X display " + Quoted(display) + " could not be opened";
}

std::string WaylandFailure(const EnvironmentLookup& environment) {
  const char* set = environment("WAYLAND_DISPLAY");
  // An empty variable counts as unset, and the name falls back to wayland-0. With XDG_RUNTIME_DIR
  // at /run/user/1000 the message then names /run/user/1000/wayland-0; a name that starts with a
  // slash is a full path already and is used alone.
  const std::string name = set != nullptr && *set != '\0' ? set : "wayland-0";
  std::string socket;
  if (name.starts_with('/')) {
    socket = "no socket at " + name;
  } else if (const char* runtime = environment("XDG_RUNTIME_DIR");
             runtime != nullptr && *runtime != '\0') {
    socket = "no socket at " + std::string(runtime) + "/" + name;
  } else {
    socket = "XDG_RUNTIME_DIR, the folder of its socket, is not set";
  }
  return "the Wayland display " + Quoted(name) + " could not be reached (" + socket + ")";
}

// Two parts give "a, and b", three give "a, b, and c"; a single part comes back unchanged.
std::string JoinedWithAnd(const std::vector<std::string>& parts) {
  std::string joined;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) joined += i + 1 == parts.size() ? ", and " : ", ";
    joined += parts[i];
  }
  return joined;
}

bool IsSet(const EnvironmentLookup& environment, const char* name) {
  const char* value = environment(name);
  return value != nullptr && *value != '\0';
}

// The program's name for messages while Qt starts up, set before it starts;
// what fails when Qt gives up at the step now being taken, given Qt's fatal
// message; and the warnings Qt logged on its way, which say what it tried.
std::string_view start_up_program;
// Must be set before the handler is installed, as calling an empty std::function throws.
std::function<std::string(std::string_view fatal)> start_up_failure;
std::vector<QtMessage> start_up_warnings;
QtMessageHandler default_message_handler = nullptr;

// Qt ends the process with a fatal message when its platform cannot start,
// such as an X display that cannot be reached, or when it cannot make a
// window; say what failed instead, and end with status 1.
void StartUpMessageHandler(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
  if (type != QtFatalMsg) {
    // Kept as copies, since the context and message belong to Qt and the text is needed later, if
    // a fatal message follows.
    start_up_warnings.push_back(
        {context.category != nullptr ? context.category : "", message.toStdString()});
    if (default_message_handler != nullptr) default_message_handler(type, context, message);
    return;
  }
  std::cerr << start_up_program << ": " << start_up_failure(message.toStdString()) << "\n";
  // Ends at once, without running static destructors or exit handlers while Qt is half started.
  // The line above is out by then, because std::cerr flushes after each output.
  std::_Exit(EXIT_FAILURE);
}

}  // namespace

// For example, a warning that display :5 could not be connected to and one that "xcb" could not be
// loaded give: the X display ":5" could not be opened, so there is nowhere to show the window.
std::string DescribeStartUpFailure(std::span<const QtMessage> warnings, std::string_view fatal,
                                   const EnvironmentLookup& environment,
                                   std::optional<std::string_view> display_option) {
  const Failures failures = ReadWarnings(warnings);
  std::vector<std::string> causes;
  for (const std::string& plugin : failures.missing_plugins) {
    causes.push_back("Qt's platform plugin " + Quoted(plugin) + " is not installed");
  }
  for (const std::string& plugin : failures.failed_plugins) {
    if (plugin == "xcb") {
      causes.push_back(XDisplayFailure(failures, environment, display_option));
    } else if (plugin.starts_with("wayland") && failures.wayland_unreachable) {
      causes.push_back(WaylandFailure(environment));
    } else {
      causes.push_back("Qt's platform plugin " + Quoted(plugin) + " could not be started");
    }
  }
  // Qt may try a plugin twice under two names (wayland-egl, wayland).
  std::vector<std::string> once;
  for (std::string& cause : causes) {
    // Causes are compared as finished sentences, so two Wayland plugins merge only when both got
    // the unreachable-display wording; the generic wording names the plugin and stays separate.
    // The first occurrence keeps its place.
    if (std::find(once.begin(), once.end(), cause) == once.end()) once.push_back(std::move(cause));
  }
  causes = std::move(once);
  // No warning was recognised, so Qt's fatal text is quoted as the only clue.
  if (causes.empty()) {
    return "the window system could not be reached, so there is nowhere to show the window (" +
           std::string(fatal) + ")";
  }
  std::string said = JoinedWithAnd(causes) + ", so there is nowhere to show the window.";
  if (!failures.missing_plugins.empty()) {
    const std::string available = AvailablePlugins(fatal);
    said += available.empty() ? " No platform plugin is installed."
                              : " The installed ones are: " + available + ".";
  }
  return said;
}

std::optional<std::string_view> DisplayOption(int argc, char** argv) {
  std::optional<std::string_view> display;
  // Stops one short of the end, so an option with no value after it is ignored. When the option is
  // repeated the last one wins. The result points into argv, not to a copy.
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "-display" || argument == "--display") display = argv[i + 1];
  }
  return display;
}

std::optional<std::string> MissingDisplay(const EnvironmentLookup& environment) {
  if (IsSet(environment, "QT_QPA_PLATFORM") || IsSet(environment, "DISPLAY") ||
      IsSet(environment, "WAYLAND_DISPLAY")) {
    return std::nullopt;
  }
  return "there is no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is "
         "set). Run it inside a desktop session, or set QT_QPA_PLATFORM (for example "
         "QT_QPA_PLATFORM=offscreen).";
}

std::optional<std::string> UnusableScreen(std::optional<int> depth) {
  if (!depth) return "there is no screen to show the window on.";
  // A depth equal to the minimum passes.
  if (*depth < kLeastScreenDepth) {
    return "the display shows " + std::to_string(*depth) +
           " bits per pixel, too few for this program's colour pictures; it needs at least " +
           std::to_string(kLeastScreenDepth) + ". Switch the display to thousands of colours " +
           "(15 or 16 bits) or more.";
  }
  return std::nullopt;
}

StartUpMessages::StartUpMessages(std::string_view program,
                                 std::optional<std::string_view> display_option) {
  // Only a view is kept, here and in the captured display option, so the caller's text must
  // outlive the start-up.
  start_up_program = program;
  start_up_failure = [display_option](std::string_view fatal) {
    // The warnings and environment are read when the failure happens, not now, so warnings logged
    // in between are included.
    return DescribeStartUpFailure(start_up_warnings, fatal, std::getenv, display_option);
  };
  default_message_handler = qInstallMessageHandler(StartUpMessageHandler);
}

void StartUpMessages::CreatingWindow() {
  start_up_failure = [](std::string_view fatal) {
    return "the window could not be created (" + std::string(fatal) + ")";
  };
}

void StartUpMessages::End() {
  // A second call does nothing, so it cannot displace a handler installed since the first.
  if (ended_) return;
  qInstallMessageHandler(default_message_handler);
  start_up_warnings.clear();
  ended_ = true;
}

}  // namespace forms
