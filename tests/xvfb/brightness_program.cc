/*
 * Drives the example program with xdotool on a private X server and compares what its window shows
 * with pictures computed here. The constructor starts the process, finds its one window and waits
 * for a still picture, so the other methods can rely on window_ and a painted picture. Clicks and
 * keys return once xdotool is done, not once the program has reacted; WaitForPicture, WatchSweep
 * and DismissMessageBox do that waiting by polling. TableForText and ApplyTable give the pictures
 * to wait for. CloseAndCheck comes last, since it ends the process the other methods need.
 */
#include "tests/xvfb/brightness_program.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <array>
#include <bit>

#include "base/errors.h"

namespace xvfb {
namespace {

constexpr milliseconds kWindowShown(30000);  // the sanitizer build starts slowly
constexpr milliseconds kSettled(30000);
// Generous: after a long text the program may still be working through its
// keystrokes when the click comes, more so in the sanitizer build under load.
constexpr milliseconds kBoxShown(60000);
constexpr milliseconds kBoxGone(30000);
constexpr milliseconds kAnswer(5000);
constexpr milliseconds kExit(30000);  // leak checking at exit takes a while

// Anchored at both ends, because the refusal box's title begins with the same caption and must not
// be taken for the main window.
std::string CaptionPattern() { return "^" + std::string(kCaption) + "$"; }

bool IsUniform(const XwdImage& image) {
  // An empty picture counts as uniform: all_of then never calls the lambda, so front() is not
  // evaluated.
  return std::all_of(image.pixels.begin(), image.pixels.end(),
                     [&](uint32_t p) { return p == image.pixels.front(); });
}

// Widens a channel of `bits` bits to 8 by repeating its top bits.
uint32_t Widen(uint32_t level, int bits) {
  if (bits >= 8) return level;
  // For 5 bits, level 31 gives 248 | 7 = 255 and level 16 gives 128 | 4 = 132, so the full range
  // is reached at both ends. The second shift needs at least 4 bits.
  return (level << (8 - bits)) | (level >> (2 * bits - 8));
}

}  // namespace

std::optional<brightness::BrightnessTable> TableForText(std::string_view text) {
  try {
    // A base::Error from either the parsing or the table building becomes nullopt; other
    // exceptions pass through.
    return brightness::BuildBrightnessTable(brightness::BrightnessFactorFromText(text));
  } catch (const base::Error&) {
    return std::nullopt;
  }
}

XwdImage ApplyTable(const XwdImage& picture, const brightness::BrightnessTable& table) {
  XwdImage result = picture;
  const std::array<uint32_t, 3> masks{picture.masks.red, picture.masks.green, picture.masks.blue};
  for (uint32_t& pixel : result.pixels) {
    // Bits outside the three masks, such as the top byte of a 32-bit pixel, are carried over
    // unchanged, so that the result can equal a capture as a whole.
    uint32_t changed = pixel & ~(masks[0] | masks[1] | masks[2]);
    for (const uint32_t mask : masks) {
      const int bits = ChannelBits(mask);
      const uint32_t level8 = Widen(ChannelOf(pixel, mask), bits);
      const uint32_t mapped = static_cast<uint32_t>(table[level8]) & 0xFF;
      // With 5 bits, level 16 is widened to 132; a table that maps 132 to 198 then gives 198 >> 3
      // = 24, which is shifted back to the place of the mask's lowest bit.
      const uint32_t narrowed = bits >= 8 ? mapped : mapped >> (8 - bits);
      changed |= (narrowed << std::countr_zero(mask)) & mask;
    }
    pixel = changed;
  }
  return result;
}

std::optional<int> SweptColumns(const XwdImage& before, const XwdImage& after,
                                const XwdImage& seen) {
  // Only the size of `seen` is checked; `after` must have the size of `before`, since its columns
  // are read with the same coordinates.
  if (seen.width != before.width || seen.height != before.height || seen == before ||
      seen == after) {
    return std::nullopt;
  }
  const auto column_is = [&seen](const XwdImage& picture, int x) {
    for (int y = 0; y < seen.height; ++y) {
      if (seen.At(x, y) != picture.At(x, y)) return false;
    }
    return true;
  };
  // Takes the longest run of columns from the left that equal `after`. A column the change leaves
  // alone equals both pictures, so it counts as swept as soon as all those to its left are.
  int swept = 0;
  while (swept < seen.width && column_is(after, swept)) ++swept;
  for (int x = swept; x < seen.width; ++x) {
    if (!column_is(before, x)) return std::nullopt;
  }
  return swept;
}

SweepSeen WatchSweep(const std::function<XwdImage()>& capture_picture, const XwdImage& before,
                     const XwdImage& after, milliseconds timeout) {
  SweepSeen seen;
  // Polls until one of the two end states is seen; on time-out both flags stay false. A step seen
  // in several captures is stored once, and steps that fall between two captures are missed.
  WaitFor(
      [&] {
        const XwdImage now = capture_picture();
        if (now == after) return seen.reached_after = true;
        if (const std::optional<int> swept = SweptColumns(before, after, now)) {
          seen.steps.insert(*swept);
        } else if (now == before) {
          // Before any step, this picture only means that the change has not begun, so polling
          // goes on. After a step it means that the sweep was undone, which ends the wait.
          if (!seen.steps.empty()) return seen.returned_before = true;
        } else if (!seen.stray) {
          // Only the first stray picture is described, and it does not end the wait.
          seen.stray = DescribeDifference(after, now);
        }
        return false;
      },
      timeout);
  return seen;
}

int TracedChanges(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return -1;
  const QJsonDocument trace = QJsonDocument::fromJson(file.readAll());
  // A file caught half written does not parse and gives -1, so a caller can poll until the trace
  // is whole. An object without "traceEvents" has an empty array and gives 0.
  if (!trace.isObject()) return -1;
  int changes = 0;
  for (const QJsonValue event : trace.object()["traceEvents"].toArray()) {
    if (event.toObject()["cat"].toString() == "change") ++changes;
  }
  return changes;
}

void ClickIn(const XvfbDisplay& display, WindowId window, Point place) {
  // Move and click go in one xdotool run. The window only sets the origin of the coordinates; the
  // click goes to whatever lies under the pointer there.
  const ToolResult result =
      display.Run({"xdotool", "mousemove", "--window", std::to_string(window),
                   std::to_string(place.x), std::to_string(place.y), "click", "1"});
  if (!result.Succeeded()) throw base::Error("xdotool click failed: " + result.err);
}

namespace {

// xdotool's commands that select all the focused control's text and type
// `text` in its place (BackSpace for the empty text).
std::vector<std::string> ReplaceTextCommands(const std::string& text, int delay_ms) {
  std::vector<std::string> commands{"key", "ctrl+a"};
  if (text.empty()) {
    // Typing nothing would leave the selected text in place, so the empty text needs a key that
    // deletes it.
    commands.insert(commands.end(), {"BackSpace"});
  } else {
    // The "--" ends the options, so that a text such as "-5" is typed and not read as an option.
    commands.insert(commands.end(), {"type", "--delay", std::to_string(delay_ms), "--", text});
  }
  return commands;
}

void RunTyping(const XvfbDisplay& display, const std::vector<std::string>& command) {
  // The bound has to cover the delays between keys: at 12 ms each, 1000 characters already take 12
  // seconds.
  const ToolResult result = display.Run(command, milliseconds(30000));
  if (!result.Succeeded()) throw base::Error("xdotool type failed: " + result.err);
}

}  // namespace

void TypeIn(const XvfbDisplay& display, WindowId window, Point text_box, const std::string& text,
            int delay_ms) {
  std::vector<std::string> command{"xdotool",
                                   "mousemove",
                                   "--window",
                                   std::to_string(window),
                                   std::to_string(text_box.x),
                                   std::to_string(text_box.y),
                                   "click",
                                   "1"};
  const std::vector<std::string> keys = ReplaceTextCommands(text, delay_ms);
  // The keys follow the click in the same command, so the text box has been clicked before ctrl+a
  // is sent.
  command.insert(command.end(), keys.begin(), keys.end());
  RunTyping(display, command);
}

void ReplaceTextOn(const XvfbDisplay& display, const std::string& text, int delay_ms) {
  std::vector<std::string> command{"xdotool"};
  const std::vector<std::string> keys = ReplaceTextCommands(text, delay_ms);
  command.insert(command.end(), keys.begin(), keys.end());
  RunTyping(display, command);
}

void PressKeysOn(const XvfbDisplay& display, const std::vector<std::string>& keys) {
  std::vector<std::string> command{"xdotool", "key"};
  command.insert(command.end(), keys.begin(), keys.end());
  const ToolResult result = display.Run(command);
  if (!result.Succeeded()) throw base::Error("xdotool key failed: " + result.err);
}

std::string DescribeEnd(const std::optional<ExitStatus>& status, const ExitStatus& expected,
                        const std::string& output) {
  if (!status) return "the program did not end; output:\n" + output;
  std::string problems;
  // Both fields are compared, because exit code 9 and signal 9 carry the same number.
  if (status->exited != expected.exited || status->code != expected.code)
    problems += "it ended with " + status->Describe() + "; ";
  // Searched for even when the status is as expected, since a sanitizer can report a runtime error
  // and let the program go on to exit with 0.
  for (const char* report : {"ERROR: AddressSanitizer", "runtime error", "LeakSanitizer"}) {
    if (output.find(report) != std::string::npos)
      problems += std::string("it printed \"") + report + "\"; ";
  }
  return problems.empty() ? "" : problems + "output:\n" + output;
}

BrightnessProgram::BrightnessProgram(const XvfbDisplay& display, const EnvironmentOverrides& extra,
                                     const std::vector<std::string>& arguments)
    : display_(display), log_path_((display.temp_dir() / "program.log").string()) {
  EnvironmentOverrides environment = display.Environment();
  // Applied after the display's own variables, so an entry in `extra` wins over one of the same
  // name.
  for (const auto& [name, value] : extra) environment[name] = value;
  std::vector<std::string> command{BRIGHTNESS_EXAMPLE_PATH};
  command.insert(command.end(), arguments.begin(), arguments.end());
  process_ = std::make_unique<ChildProcess>(command, environment, log_path_);
  const bool shown = WaitFor(
      [&] {
        // A program that ended early stops the wait at once; window_ is then still 0, which the
        // check below turns into an error with the output.
        if (!process_->IsRunning()) return true;
        const std::vector<WindowId> windows = display_.VisibleWindowsNamed(CaptionPattern());
        if (windows.size() != 1) return false;
        window_ = windows.front();
        return true;
      },
      kWindowShown);
  if (!shown || window_ == 0) {
    throw base::Error("the program's window did not appear; output:\n" + Output() +
                      display_.DescribeServer());
  }
  std::optional<XwdImage> previous;
  const bool settled = WaitFor(
      [&] {
        XwdImage now = CapturePicture();
        // Two captures in a row must be equal and show more than one colour; otherwise a window
        // that is mapped but not yet painted would pass as settled.
        const bool same = previous && *previous == now && !IsUniform(now);
        previous = std::move(now);
        return same;
      },
      kSettled);
  // When the constructor throws, process_ is already set and its destruction ends the program.
  if (!settled) throw base::Error("the program's picture did not settle");
}

XwdImage BrightnessProgram::CapturePicture() const {
  return CaptureWindow().Crop(kPictureLeft, kPictureTop, kPictureWidth, kPictureHeight);
}

void BrightnessProgram::Click(Point place) const { ClickIn(display_, window_, place); }

void BrightnessProgram::PressKeys(const std::vector<std::string>& keys) const {
  PressKeysOn(display_, keys);
}

void BrightnessProgram::TypeText(const std::string& text, int delay_ms) const {
  TypeIn(display_, window_, kTextBox, text, delay_ms);
}

std::vector<WindowId> BrightnessProgram::MessageBoxes() const {
  // Matches the refusal title exactly, so the main window, whose caption is shorter, is not among
  // the results.
  return display_.VisibleWindowsNamed("^" + std::string(kRefusalTitle) + "$");
}

std::string BrightnessProgram::DismissMessageBox() const {
  std::vector<WindowId> boxes;
  if (!WaitFor([&] { return !(boxes = MessageBoxes()).empty(); }, kBoxShown)) {
    return "no message box appeared";
  }
  // A box can be mapped before it has the keyboard focus; a Return sent then
  // would go to the main window's focused control, so wait for the focus.
  const std::string box_focused = std::to_string(boxes.front()) + "\n";
  if (!WaitFor(
          [&] {
            const ToolResult focus = display_.Run({"xdotool", "getwindowfocus"}, kAnswer);
            return focus.Succeeded() && focus.out == box_focused;
          },
          kBoxShown)) {
    return "the message box never got the keyboard focus";
  }
  const ToolResult result = display_.Run({"xdotool", "key", "Return"});
  if (!result.Succeeded()) return "xdotool key Return failed: " + result.err;
  // Waits until no box with this title is left, so a second one that stays open also counts as a
  // failure.
  if (!WaitFor([&] { return MessageBoxes().empty(); }, kBoxGone)) {
    return "the message box did not go after Return";
  }
  return "";
}

std::optional<std::string> BrightnessProgram::WaitForPicture(const XwdImage& expected,
                                                             milliseconds timeout) const {
  XwdImage seen;
  // The capture is kept in `seen` on each poll, so the last one can be described after a time-out.
  if (WaitFor([&] { return (seen = CapturePicture()) == expected; }, timeout)) return std::nullopt;
  return DescribeDifference(expected, seen).value_or("the picture came right only after the bound");
}

std::string BrightnessProgram::CheckAlive() {
  if (!process_->IsRunning()) {
    // IsRunning has already reaped the program here, so its status is known and a wait of zero is
    // enough to get it.
    return "the program ended (" + process_->WaitForExit(milliseconds(0))->Describe() +
           "); output:\n" + Output();
  }
  const ToolResult name =
      display_.Run({"xdotool", "getwindowname", std::to_string(window_)}, kAnswer);
  // The name must match exactly, with the newline xdotool adds, so a changed title is reported as
  // well as a vanished window.
  if (!name.Succeeded() || name.out != std::string(kCaption) + "\n") {
    return "the window did not answer: " + name.out + name.err;
  }
  return "";
}

std::string BrightnessProgram::CloseAndCheck() {
  display_.RequestClose(window_);
  const std::optional<ExitStatus> status = process_->WaitForExit(kExit);
  if (!status) return "the program did not end after the window was closed; output:\n" + Output();
  // The log is read only after the program has ended, so that it holds what a sanitizer prints at
  // exit, such as a leak report.
  return DescribeEnd(status, ExitStatus{.exited = true, .code = 0}, Output());
}

std::string BrightnessProgram::Output() const { return FileText(log_path_); }

}  // namespace xvfb
