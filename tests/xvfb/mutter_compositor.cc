/*
 * Runs a private session bus and a nested mutter for one test, and reads back what happened from
 * the log they write. The constructor starts the bus first, then mutter, and returns only once
 * mutter's window on the X server can be captured; the client environment and the screenshots rest
 * on what it set up. Both processes write to the same mutter.log. The two functions that read log
 * text keep no state between calls and go through the whole text each time.
 */
#include "tests/xvfb/mutter_compositor.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "base/errors.h"

namespace xvfb {
namespace {

constexpr milliseconds kServerStart(30000);
constexpr char kSocket[] = "brightness-mutter";
// Keep these in lower case, since Warns lowers the line before it searches. They match inside
// words, so "fail" also finds "Failed".
constexpr std::string_view kWarningWords[] = {"warn",     "error",  "fail",
                                              "critical", "cannot", "could not"};

// What mutter and its private bus print of their own, with why none of it
// is the program's.
struct OwnWarning {
  // Matched with its case as written, against the line as logged rather than the lowered copy in
  // Warns.
  std::string_view text;
  std::string_view why;
};
constexpr OwnWarning kMutterOwnWarnings[] = {
    {"Failed to set fd limit",
     "dbus-daemon, started for the test without the privilege to raise its descriptor limit"},
    {"for gnome-session",
     "mutter hands WAYLAND_DISPLAY to gnome-session, which a test's private bus does not have"},
    {"org.freedesktop.locale1",
     "systemd-localed, the keyboard layout service of a desktop, is not on the private bus"},
    {"colord", "the colour management daemon of a desktop session is not on the private bus"},
    {"Failed to connect to the session manager",
     "gnome-session again: mutter registers with it as a desktop session's window manager"},
};

bool Warns(std::string line) {
  for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return std::any_of(std::begin(kWarningWords), std::end(kWarningWords),
                     [&](std::string_view word) { return line.find(word) != std::string::npos; });
}

// A line of WAYLAND_DEBUG: "[1234.567] " (the time padded with spaces) then a
// request or, after "-> ", an event.
bool IsProtocolLine(std::string_view line) {
  if (!line.starts_with('[')) return false;
  const size_t end = line.find("] ");
  // An end below 2 means empty brackets, which hold no time.
  if (end == std::string_view::npos || end < 2) return false;
  // A bracketed tag with letters, such as "[Warning] ", fails here and stays an ordinary log line.
  return std::all_of(line.begin() + 1, line.begin() + static_cast<std::ptrdiff_t>(end), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == ' ';
  });
}

// The first object named "INTERFACE@N" in `text` after `from`, or "".
std::string ObjectNamed(std::string_view text, std::string_view interface, size_t from = 0) {
  const size_t at = text.find(std::string(interface) + "@", from);
  if (at == std::string_view::npos) return "";
  size_t end = at + interface.size() + 1;
  while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
  return std::string(text.substr(at, end - at));
}

// The object a request makes ("new id xdg_popup@35" gives "xdg_popup@35").
std::string NewObject(std::string_view line, std::string_view interface) {
  // Searching from "new id " passes over objects of the same interface that the line names
  // earlier, such as its subject.
  const size_t at = line.find(std::string("new id ") + std::string(interface) + "@");
  return at == std::string_view::npos ? "" : ObjectNamed(line, interface, at);
}

// The object whose request or event a protocol line is ("xdg_popup@35" of
// "[1.2] xdg_popup@35.destroy()"), if it is of `interface`.
std::string Subject(std::string_view line, std::string_view interface) {
  // Needs a line that IsProtocolLine accepted: without "] " the find gives npos, and adding 2
  // wraps round to 1.
  size_t at = line.find("] ") + 2;
  while (at < line.size() && line[at] == ' ') ++at;
  if (line.substr(at).starts_with("-> ")) at += 3;
  return line.substr(at).starts_with(std::string(interface) + "@")
             ? ObjectNamed(line, interface, at)
             : "";
}

// Mutter's window on the X server, or 0 while there is none. Mutter names it
// in _NET_WM_NAME alone, which xwininfo reads and xdotool's search does not.
WindowId MutterWindow(const XvfbDisplay& display) {
  const ToolResult tree = display.Run({"xwininfo", "-root", "-children"});
  std::istringstream lines(tree.out);
  std::string line;
  while (std::getline(lines, line)) {
    // The quotes and colon match the window's title; the class names xwininfo lists in parentheses
    // have no such colon.
    if (line.find(" \"mutter\": ") == std::string::npos) continue;
    // Base 16 takes the "0x" prefix, and parsing skips the indent and stops at the space after the
    // id.
    return static_cast<WindowId>(std::strtoul(line.c_str(), nullptr, 16));
  }
  return 0;
}

}  // namespace

ShellSurfaceCount CountShellSurfaces(const std::string& log) {
  // Entries stay after a destroy; an id used again simply overwrites its old entry.
  std::map<std::string, std::string> surface_of_xdg;           // xdg_surface -> wl_surface
  // A vector, not a set, because the order of creation tells which window is the newest.
  std::vector<std::pair<std::string, std::string>> toplevels;  // xdg_toplevel, wl_surface
  std::set<std::string> popups;
  std::string focus;  // the wl_surface with the keyboard focus
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    if (!IsProtocolLine(line)) continue;
    // libwayland 1.23 (Debian 13) names objects "xdg_popup#35", 1.21
    // (Debian 12) "xdg_popup@35".
    std::replace(line.begin(), line.end(), '#', '@');
    const bool destroy = line.find(".destroy()") != std::string::npos;
    // The requests that make an object are tested before the subjects, and each line takes at most
    // one branch. For "get_xdg_surface(new id xdg_surface@30, wl_surface@28)" the map gains
    // xdg_surface@30 -> wl_surface@28.
    if (const std::string xdg = NewObject(line, "xdg_surface"); !xdg.empty()) {
      surface_of_xdg[xdg] = ObjectNamed(line, "wl_surface");
    } else if (const std::string toplevel = NewObject(line, "xdg_toplevel"); !toplevel.empty()) {
      // The request is made on the xdg_surface, which leads to the wl_surface that keyboard events
      // name. An unknown xdg_surface gives "", which never equals a focus that is set.
      toplevels.emplace_back(toplevel, surface_of_xdg[Subject(line, "xdg_surface")]);
    } else if (const std::string popup = NewObject(line, "xdg_popup"); !popup.empty()) {
      popups.insert(popup);
    } else if (const std::string gone = Subject(line, "xdg_toplevel"); destroy && !gone.empty()) {
      // Erasing keeps the order of the rest, so back() is still the newest window left.
      std::erase_if(toplevels, [&](const auto& made) { return made.first == gone; });
    } else if (const std::string gone_popup = Subject(line, "xdg_popup");
               destroy && !gone_popup.empty()) {
      popups.erase(gone_popup);
    } else if (!Subject(line, "wl_keyboard").empty()) {
      if (line.find(".enter(") != std::string::npos) focus = ObjectNamed(line, "wl_surface");
      if (line.find(".leave(") != std::string::npos) focus.clear();
    }
  }
  // With a main window on wl_surface@28 and a box on wl_surface@40, an enter for wl_surface@40
  // gives 2 top-levels and focus_on_newest true. Once the box is destroyed one is left, and the
  // flag is false whatever the focus.
  return {.toplevels = static_cast<int>(toplevels.size()),
          .popups = static_cast<int>(popups.size()),
          .focus_on_newest =
              toplevels.size() > 1 && !focus.empty() && focus == toplevels.back().second};
}

std::string MutterWarnings(const std::string& log) {
  std::istringstream lines(log);
  std::string warnings;
  std::string line;
  while (std::getline(lines, line)) {
    // Of the protocol, only an error that mutter sends a client warns.
    if (IsProtocolLine(line)) {
      if (line.find("wl_display@1.error(") != std::string::npos) warnings += line + "\n";
      // Protocol lines skip the word search below, or a window titled "Error" would count as a
      // warning.
      continue;
    }
    if (!Warns(line)) continue;
    const bool own = std::any_of(
        std::begin(kMutterOwnWarnings), std::end(kMutterOwnWarnings),
        [&](const OwnWarning& warning) { return line.find(warning.text) != std::string::npos; });
    if (!own) warnings += line + "\n";
  }
  return warnings;
}

MutterCompositor::MutterCompositor(const XvfbDisplay& display, int scale)
    : display_(display),
      width_(scale == 1 ? 1024 : 600),
      height_(scale == 1 ? 768 : 500),
      scale_(scale) {
  runtime_dir_ = temp_.path() / "runtime";
  std::filesystem::create_directory(runtime_dir_);
  // Replaces the mode with access for the owner alone, as the XDG specification demands of a
  // runtime folder.
  std::filesystem::permissions(runtime_dir_, std::filesystem::perms::owner_all);
  sanitizer_options_ = SanitizerOptions(temp_.path(), {WAYLAND_LSAN_SUPPRESSIONS});
  // Appended after a colon to keep the options already there. The slow unwinder gets whole stacks
  // through libraries built without frame pointers, and leak suppressions match on those frames.
  sanitizer_options_["LSAN_OPTIONS"] += ":fast_unwind_on_malloc=0";
  // A session bus of the test's own, which mutter needs to start.
  const std::string bus = "unix:path=" + (temp_.path() / "bus").string();
  // With --nofork the daemon stays the very process that ChildProcess started.
  bus_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--address=" + bus},
      EnvironmentOverrides{}, (temp_.path() / "mutter.log").string());
  // Mutter is started only after the bus socket exists, as it connects to the bus while starting.
  if (!WaitFor([&] { return std::filesystem::exists(temp_.path() / "bus"); }, kServerStart)) {
    throw base::Error("the session bus did not come up: " + Log());
  }
  EnvironmentOverrides environment = display.Environment();
  environment["XDG_RUNTIME_DIR"] = runtime_dir_.string();
  environment["DBUS_SESSION_BUS_ADDRESS"] = bus;
  environment["WAYLAND_DEBUG"] = "server";
  // The mode is in device pixels: at scale 2, 600 x 500 becomes "1200x1000".
  environment["MUTTER_DEBUG_DUMMY_MODE_SPECS"] =
      std::to_string(width_ * scale) + "x" + std::to_string(height_ * scale);
  environment["MUTTER_DEBUG_DUMMY_MONITOR_SCALES"] = std::to_string(scale);
  server_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"mutter", "--nested", "--wayland", "--no-x11",
                               std::string("--wayland-display=") + kSocket},
      environment, (temp_.path() / "mutter.log").string());
  const bool ready = WaitFor(
      [&] {
        // Ends the wait at once if mutter has exited; the check after the wait turns that into the
        // error.
        if (!server_->IsRunning()) return true;
        if (!std::filesystem::exists(runtime_dir_ / kSocket)) return false;
        x_window_ = MutterWindow(display);
        if (x_window_ == 0) return false;
        // Listed before it is mapped; ready once it can be read.
        try {
          static_cast<void>(display.Capture(x_window_));
          return true;
        } catch (const base::Error&) {
          return false;
        }
      },
      kServerStart);
  if (!ready || !server_->IsRunning() || x_window_ == 0) {
    // Throwing here still destroys the members already built, both child processes among them.
    throw base::Error("mutter did not come up; its output:\n" + Log());
  }
}

// Members go in reverse order of declaration: server_ before the bus it uses, and temp_ after
// both, as their log and sockets lie in it. Keep that order in the class.
MutterCompositor::~MutterCompositor() = default;

EnvironmentOverrides MutterCompositor::ClientEnvironment() const {
  EnvironmentOverrides environment = display_.Environment();
  environment.insert_or_assign("QT_QPA_PLATFORM", "wayland");
  // A bare socket name, which clients look up in XDG_RUNTIME_DIR, so the two must be set together.
  environment.insert_or_assign("WAYLAND_DISPLAY", kSocket);
  environment.insert_or_assign("XDG_RUNTIME_DIR", runtime_dir_.string());
  for (const auto& [name, value] : sanitizer_options_) environment.insert_or_assign(name, value);
  return environment;
}

// In device pixels, so 1200 x 1000 at scale 2, unlike width() and height().
XwdImage MutterCompositor::Screenshot() const { return display_.Capture(x_window_); }

std::string MutterCompositor::Log() const {
  // Read afresh on each call, so a caller that polls sees the lines added since.
  return FileText((temp_.path() / "mutter.log").string());
}

}  // namespace xvfb
