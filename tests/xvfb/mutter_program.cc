#include "tests/xvfb/mutter_program.h"

#include <signal.h>

#include <algorithm>
#include <array>

#include "base/errors.h"

namespace xvfb {
namespace {

constexpr milliseconds kWindowShown(30000);  // the sanitizer build starts slowly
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
  // Found once mutter's window has stopped changing, as mutter may place
  // the window again after its first frame.
  const int scale = compositor_.scale();
  std::optional<Point> picture;
  std::optional<XwdImage> previous;
  const bool shown = WaitFor(
      [&] {
        if (!process_->IsRunning()) return true;
        XwdImage now = compositor_.Screenshot();
        if (previous && *previous == now) picture = FindPicture(now, sample, scale);
        previous = std::move(now);
        return picture.has_value();
      },
      kWindowShown);
  if (!shown || !picture) {
    throw base::Error("the program's window did not appear; output:\n" + Output() +
                      "\nmutter's output:\n" + compositor_.Warnings());
  }
  client_.left = picture->x / scale - kPictureLeft;
  client_.top = picture->y / scale - kPictureTop;
  client_.right = client_.left + kClientWidth;
  client_.bottom = client_.top + kClientHeight;
  ParkPointer();
}

XwdImage MutterProgram::CaptureClient() const {
  const int scale = compositor_.scale();
  return compositor_.Screenshot().Crop(client_.left * scale, client_.top * scale,
                                       client_.width() * scale, client_.height() * scale);
}

Point MutterProgram::OnXWindow(int x, int y) const {
  return {x * compositor_.scale(), y * compositor_.scale()};
}

void MutterProgram::Click(Point place) const {
  ClickIn(compositor_.display(), compositor_.x_window(),
          OnXWindow(client_.left + place.x, client_.top + place.y));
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
  const Point at = OnXWindow(client_.left + place.x, client_.top + place.y);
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
  TypeIn(compositor_.display(), compositor_.x_window(),
         OnXWindow(client_.left + kTextBox.x, client_.top + kTextBox.y), text, delay_ms);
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
  std::string problems = DescribeEnd(status, expected, Output());
  if (problems.empty() && !Output().empty()) problems = "it printed:\n" + Output();
  return problems;
}

std::string MutterProgram::CloseByTitleBarAndCheck() {
  ClickIn(compositor_.display(), compositor_.x_window(),
          OnXWindow(client_.right - kCloseFromClientTopRight.x,
                    client_.top + kCloseFromClientTopRight.y));
  return CheckEnd({.exited = true, .code = 0});
}

std::string MutterProgram::TerminateAndCheck() {
  kill(process_->pid(), SIGTERM);
  return CheckEnd({.exited = false, .code = SIGTERM});
}

std::string MutterProgram::Output() const { return FileText(log_path_); }

}  // namespace xvfb
