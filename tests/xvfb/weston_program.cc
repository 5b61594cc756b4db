#include "tests/xvfb/weston_program.h"

#include <signal.h>

#include <algorithm>
#include <iostream>

#include "base/errors.h"

namespace xvfb {
namespace {

constexpr milliseconds kWindowShown(30000);  // the sanitizer build starts slowly
constexpr milliseconds kSettled(30000);
constexpr milliseconds kBoxShown(60000);
constexpr milliseconds kBoxGone(30000);
constexpr milliseconds kExit(30000);  // leak checking at exit takes a while
// The close button of Qt's title bar, from the surface's top-right corner.
constexpr Point kCloseFromTopRight{18, 14};
constexpr int kClickTries = 3;
// How long weston may take to handle a click and the pointer's move after
// it, when it is not scheduled in time on a loaded machine.
constexpr milliseconds kClickHandled(30000);
constexpr size_t kEventsDescribed = 12;

bool IsMainWindow(const View& view) {
  return view.role == "xdg_toplevel" &&
         view.label.find("'" + std::string(kCaption) + "'") != std::string::npos;
}

// "enter (10, 20) to CLIENT, button 272 up to CLIENT, ...", the first few
// but the frame events that close each group.
std::string Describe(std::vector<PointerEvent> events) {
  std::erase_if(events, [](const PointerEvent& event) { return event.name == "frame"; });
  if (events.empty()) return "no pointer events";
  std::string text;
  for (size_t i = 0; i < events.size() && i < kEventsDescribed; ++i) {
    const PointerEvent& event = events[i];
    if (!text.empty()) text += ", ";
    text += event.name;
    if (event.name == "enter" || event.name == "motion") {
      text += " (" + std::to_string(event.x) + ", " + std::to_string(event.y) + ")";
    } else if (event.name == "button") {
      text += " " + std::to_string(event.button) + (event.pressed ? " down" : " up");
    }
    text += " to client " + event.client;
  }
  if (events.size() > kEventsDescribed) text += ", ...";
  return text;
}

}  // namespace

WestonProgram::WestonProgram(const WestonCompositor& compositor, const EnvironmentOverrides& extra,
                             const std::vector<std::string>& arguments)
    : compositor_(compositor), log_path_((compositor.temp_dir() / "program.log").string()) {
  EnvironmentOverrides environment = compositor.ClientEnvironment();
  for (const auto& [name, value] : extra) environment[name] = value;
  std::vector<std::string> command{BRIGHTNESS_EXAMPLE_PATH};
  command.insert(command.end(), arguments.begin(), arguments.end());
  process_ = std::make_unique<ChildProcess>(command, environment, log_path_);
  const bool shown = WaitFor(
      [&] {
        if (!process_->IsRunning()) return true;
        for (const View& view : compositor_.ShellViews()) {
          if (!IsMainWindow(view) || !view.opaque) continue;
          surface_id_ = view.surface_id;
          frame_ = view.position;
          client_ = *view.opaque;
          return true;
        }
        return false;
      },
      kWindowShown);
  if (!shown || surface_id_ == 0) {
    throw base::Error("the program's window did not appear; output:\n" + Output() +
                      "\nweston's output:\n" + compositor_.Log());
  }
  wayland_client_ = ClientTitled(compositor_.Log(), kCaption);
  if (wayland_client_.empty()) throw base::Error("weston's log names no client of the window");
  if (compositor_.display() != nullptr) ParkPointer();
  std::optional<XwdImage> previous;
  const bool settled = WaitFor(
      [&] {
        XwdImage now = CaptureClient();
        const bool same = previous && *previous == now;
        previous = std::move(now);
        return same;
      },
      kSettled);
  if (!settled) throw base::Error("the program's window did not settle");
}

const XvfbDisplay& WestonProgram::Display() const {
  if (compositor_.display() == nullptr) throw base::Error("a headless weston takes no input");
  return *compositor_.display();
}

XwdImage WestonProgram::CaptureClient() const {
  const int scale = compositor_.scale();
  return compositor_.Screenshot().Crop(client_.left * scale, client_.top * scale,
                                       client_.width() * scale, client_.height() * scale);
}

void WestonProgram::EnterFromOutside() const {
  // weston's X11 back end moves its pointer by the X pointer's motion from
  // one event to the next, and stops it at the output's edges, so the two
  // drift apart; only entering the window places weston's pointer where the
  // X pointer is. The X screen reaches past weston's window at the
  // bottom right.
  const ToolResult result = Display().Run({"xdotool", "mousemove", "1279", "1023"});
  if (!result.Succeeded()) throw base::Error("xdotool mousemove failed: " + result.err);
}

void WestonProgram::Click(Point place) const {
  ClickAt(client_.left + place.x, client_.top + place.y);
}

void WestonProgram::ClickAt(int x, int y) const {
  // Under load weston's X11 back end at times sends a click to no window
  // of the program (seen with weston 14): the press is looked for in the
  // protocol weston logs, and the click made again only when weston has
  // handled the pointer's move after it, so that no click counts twice.
  std::string missed;
  for (int attempt = 1; attempt <= kClickTries; ++attempt) {
    const size_t log_length = compositor_.LogLength();
    EnterFromOutside();
    ClickIn(Display(), compositor_.x_window(), OnXWindow(x, y));
    ParkPointer();
    const std::string instead = AwaitPress(log_length);
    if (instead.empty()) return;
    missed += "\n  click " + std::to_string(attempt) + ": " + instead;
    std::cerr << "weston sent the click at (" << x << ", " << y << ") to no window of the program ("
              << instead << ")\n";
  }
  throw base::Error("weston sent none of " + std::to_string(kClickTries) + " clicks at (" +
                    std::to_string(x) + ", " + std::to_string(y) + ") to the program:" + missed);
}

std::string WestonProgram::AwaitPress(size_t log_length) const {
  const Point park = ParkPlace();
  std::vector<PointerEvent> events;
  bool pressed = false;
  bool parked = false;
  WaitFor(
      [&] {
        events = ParsePointerEvents(compositor_.LogAfter(log_length));
        for (const PointerEvent& event : events) {
          pressed = pressed || (event.client == wayland_client_ && IsLeftPress(event));
          parked = parked || ((event.name == "enter" || event.name == "motion") &&
                              event.x == park.x && event.y == park.y);
        }
        return pressed || parked;
      },
      kClickHandled);
  if (pressed) return "";
  if (!parked) {
    throw base::Error("weston handled neither a click nor the pointer's move after it in time: " +
                      Describe(events));
  }
  return Describe(events);
}

Point WestonProgram::ParkPlace() const {
  // Beside the window on the wider side, on the shell's background.
  const int width = compositor_.width();
  const int x = frame_.left > width - frame_.right ? frame_.left / 2 : (frame_.right + width) / 2;
  return {x, compositor_.height() / 2};
}

void WestonProgram::ParkPointer() const {
  const Point park = ParkPlace();
  MovePointer({park.x - client_.left, park.y - client_.top});
}

Point WestonProgram::OnXWindow(int x, int y) const {
  return {x * compositor_.scale(), y * compositor_.scale()};
}

void WestonProgram::MovePointer(Point place) const {
  EnterFromOutside();
  // Entering places the pointer; then come two steps of one pixel, the
  // motion that widgets follow: after a click Qt takes the first motion
  // after an enter for no rest, and a tooltip waits for the pointer to rest
  // after a motion.
  const Point at = OnXWindow(client_.left + place.x, client_.top + place.y);
  const std::string window = std::to_string(compositor_.x_window());
  std::vector<std::string> command{"xdotool"};
  for (const int step_back : {2, 1, 0}) {
    command.insert(command.end(), {"mousemove", "--window", window,
                                   std::to_string(at.x - step_back), std::to_string(at.y)});
  }
  const ToolResult result = Display().Run(command);
  if (!result.Succeeded()) throw base::Error("xdotool mousemove failed: " + result.err);
}

void WestonProgram::PressKeys(const std::vector<std::string>& keys) const {
  PressKeysOn(Display(), keys);
}

void WestonProgram::TypeText(const std::string& text, int delay_ms) const {
  // The keys go to weston's X window, on which the pointer is parked, and
  // from weston to the window it gave the keyboard with the click.
  Click(kTextBox);
  ReplaceTextOn(Display(), text, delay_ms);
}

std::vector<View> WestonProgram::MessageBoxes() const {
  std::vector<View> boxes = compositor_.ShellViews();
  std::erase_if(boxes, [&](const View& view) {
    return view.role != "xdg_toplevel" ||
           view.label.find("'" + std::string(kRefusalTitle) + "'") == std::string::npos;
  });
  return boxes;
}

std::vector<View> WestonProgram::Popups() const {
  std::vector<View> popups = compositor_.ShellViews();
  std::erase_if(popups, [](const View& view) { return view.role != "xdg_popup"; });
  return popups;
}

std::string WestonProgram::DismissMessageBox() const {
  // weston gives a top-level window the keyboard focus as it maps it, before
  // the scene graph lists it, so Return goes to the box once it is listed.
  if (!WaitFor([&] { return !MessageBoxes().empty(); }, kBoxShown)) {
    return "no message box appeared";
  }
  PressKeys({"Return"});
  if (!WaitFor([&] { return MessageBoxes().empty(); }, kBoxGone)) {
    return "the message box did not go after Return";
  }
  return "";
}

std::string WestonProgram::CheckEnd(const ExitStatus& expected) {
  const std::optional<ExitStatus> status = process_->WaitForExit(kExit);
  std::string problems = DescribeEnd(status, expected, Output());
  if (problems.empty() && !Output().empty()) problems = "it printed:\n" + Output();
  return problems;
}

std::string WestonProgram::CloseByTitleBarAndCheck() {
  ClickAt(frame_.right - kCloseFromTopRight.x, frame_.top + kCloseFromTopRight.y);
  return CheckEnd({.exited = true, .code = 0});
}

std::string WestonProgram::TerminateAndCheck() {
  kill(process_->pid(), SIGTERM);
  return CheckEnd({.exited = false, .code = SIGTERM});
}

std::string WestonProgram::Output() const { return FileText(log_path_); }

}  // namespace xvfb
