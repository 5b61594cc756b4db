#include "tests/xvfb/mutter_program.h"

#include <signal.h>

#include <algorithm>
#include <array>
#include <sstream>
#include <string_view>

#include "base/errors.h"

namespace xvfb {
namespace {

constexpr milliseconds kWindowShown(30000);  // the sanitizer build starts slowly
constexpr int kSamePlaceSeen = 10;
// What Qt 6.8's Wayland plugin logs when mutter ends the text input of a
// message box's text field after the box's surface has gone: mutter's
// leave event names no surface then. It is the order of mutter's events,
// not anything the program did.
constexpr std::string_view kTextInputLeaveAfterBox =
    "qt.qpa.wayland.textinput: virtual void QtWaylandClient::QWaylandTextInputv3::"
    "zwp_text_input_v3_leave(wl_surface*) Got leave event for surface 0x0 focused surface ";
constexpr milliseconds kBoxShown(60000);
constexpr milliseconds kBoxGone(30000);
constexpr milliseconds kExit(30000);  // leak checking at exit takes a while
// Qt's own title bar (mutter draws none for a Wayland client): its height
// above the client area and the close button from the client area's
// top-right corner, in logical pixels.
constexpr Point kCloseFromClientTopRight{15, -16};

}  // namespace

std::optional<Point> FindPicture(const XwdImage& screenshot, const XwdImage& picture, int scale) {
  const int width = picture.width * scale;
  const int height = picture.height * scale;
  const std::array<Point, 9> probes = {{{0, 0},
                                        {1, 0},
                                        {2, 0},
                                        {picture.width - 1, 0},
                                        {0, picture.height - 1},
                                        {picture.width - 1, picture.height - 1},
                                        {picture.width / 2, picture.height / 2},
                                        {picture.width / 4, picture.height / 4},
                                        {picture.width * 3 / 4, picture.height * 3 / 4}}};
  for (int top = 0; top + height <= screenshot.height; ++top) {
    for (int left = 0; left + width <= screenshot.width; ++left) {
      const bool seen = std::all_of(probes.begin(), probes.end(), [&](Point probe) {
        return ToRgb888(screenshot.At(left + probe.x * scale, top + probe.y * scale),
                        screenshot.masks) == ToRgb888(picture.At(probe.x, probe.y), picture.masks);
      });
      if (seen) return Point{left, top};
    }
  }
  return std::nullopt;
}

MutterProgram::MutterProgram(const MutterCompositor& compositor, const XwdImage& sample,
                             const EnvironmentOverrides& extra,
                             const std::vector<std::string>& arguments)
    : compositor_(compositor), log_path_((compositor.temp_dir() / "program.log").string()) {
  EnvironmentOverrides environment = compositor.ClientEnvironment();
  for (const auto& [name, value] : extra) environment[name] = value;
  std::vector<std::string> command{BRIGHTNESS_EXAMPLE_PATH};
  command.insert(command.end(), arguments.begin(), arguments.end());
  process_ = std::make_unique<ChildProcess>(command, environment, log_path_);
  // Mutter may show a window where it first maps it and then place it
  // again, and between two frames its window's pixels stay the same: the
  // picture counts as found once it has been seen at one place in
  // kSamePlaceSeen screenshots in a row.
  const int scale = compositor_.scale();
  std::optional<Point> picture;
  int seen = 0;
  const bool shown = WaitFor(
      [&] {
        if (!process_->IsRunning()) return true;
        const std::optional<Point> now = FindPicture(compositor_.Screenshot(), sample, scale);
        seen = now && picture && now->x == picture->x && now->y == picture->y ? seen + 1 : 1;
        picture = now;
        return picture && seen >= kSamePlaceSeen;
      },
      kWindowShown);
  if (!shown || !picture) {
    throw base::Error("the program's window did not appear; output:\n" + Output() +
                      "\nmutter's output:\n" + compositor_.Warnings());
  }
  // Mutter places a window at any device pixel, half a logical pixel too
  // at scale 2: the client area's place is kept in device pixels.
  origin_ = {picture->x - kPictureLeft * scale, picture->y - kPictureTop * scale};
  client_.left = origin_.x / scale;
  client_.top = origin_.y / scale;
  client_.right = client_.left + kClientWidth;
  client_.bottom = client_.top + kClientHeight;
  ParkPointer();
}

XwdImage MutterProgram::CaptureClient() const {
  const int scale = compositor_.scale();
  return compositor_.Screenshot().Crop(origin_.x, origin_.y, client_.width() * scale,
                                       client_.height() * scale);
}

Point MutterProgram::OnXWindow(Point place) const {
  const int scale = compositor_.scale();
  return {origin_.x + place.x * scale, origin_.y + place.y * scale};
}

void MutterProgram::Click(Point place) const {
  ClickIn(compositor_.display(), compositor_.x_window(), OnXWindow(place));
  ParkPointer();
}

void MutterProgram::ParkPointer() const {
  // Beside the window on the wider side, on the desktop's background.
  const int width = compositor_.width();
  const int x =
      client_.left > width - client_.right ? client_.left / 2 : (client_.right + width) / 2;
  MovePointer({x - client_.left, compositor_.height() / 2 - client_.top});
}

void MutterProgram::MovePointer(Point place) const {
  // Two steps of one pixel before the place: a tooltip waits for the
  // pointer to rest after a motion.
  const Point at = OnXWindow(place);
  const std::string window = std::to_string(compositor_.x_window());
  std::vector<std::string> command{"xdotool"};
  for (const int step_back : {2, 1, 0}) {
    command.insert(command.end(), {"mousemove", "--window", window,
                                   std::to_string(at.x - step_back), std::to_string(at.y)});
  }
  const ToolResult result = compositor_.display().Run(command);
  if (!result.Succeeded()) throw base::Error("xdotool mousemove failed: " + result.err);
}

void MutterProgram::PressKeys(const std::vector<std::string>& keys) const {
  PressKeysOn(compositor_.display(), keys);
}

void MutterProgram::TypeText(const std::string& text, int delay_ms) const {
  TypeIn(compositor_.display(), compositor_.x_window(), OnXWindow(kTextBox), text, delay_ms);
  ParkPointer();
}

std::string MutterProgram::DismissMessageBox() const {
  // Mutter gives the box the keyboard focus a moment after the client made
  // it; Return goes to it then.
  if (!WaitFor([&] { return compositor_.ShellSurfaces().focus_on_newest; }, kBoxShown)) {
    return MessageBoxes() > 0 ? "a message box appeared but did not take the keyboard focus"
                              : "no message box appeared";
  }
  PressKeys({"Return"});
  if (!WaitFor([&] { return MessageBoxes() == 0; }, kBoxGone)) {
    return "the message box did not go after Return";
  }
  return "";
}

std::string MutterProgram::CheckEnd(const ExitStatus& expected) {
  const std::optional<ExitStatus> status = process_->WaitForExit(kExit);
  std::string output;
  std::istringstream lines(Output());
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.starts_with(kTextInputLeaveAfterBox)) output += line + "\n";
  }
  std::string problems = DescribeEnd(status, expected, output);
  if (problems.empty() && !output.empty()) problems = "it printed:\n" + output;
  return problems;
}

std::string MutterProgram::CloseByTitleBarAndCheck() {
  ClickIn(compositor_.display(), compositor_.x_window(),
          OnXWindow({kClientWidth - kCloseFromClientTopRight.x, kCloseFromClientTopRight.y}));
  return CheckEnd({.exited = true, .code = 0});
}

std::string MutterProgram::TerminateAndCheck() {
  kill(process_->pid(), SIGTERM);
  return CheckEnd({.exited = false, .code = SIGTERM});
}

std::string MutterProgram::Output() const { return FileText(log_path_); }

}  // namespace xvfb
