// brightness-example driven as a user drives it, on a private X server: the
// window found by its caption, clicks at the controls' places, texts typed
// into the text box, message boxes dismissed with Return, the picture read
// back with xwd, and the program closed as a window manager closes it, with
// its exit status and sanitizer reports checked.
#ifndef TESTS_XVFB_BRIGHTNESS_PROGRAM_H_
#define TESTS_XVFB_BRIGHTNESS_PROGRAM_H_

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "brightness/level_table.h"
#include "tests/xvfb/child_process.h"
#include "tests/xvfb/x_display.h"
#include "tests/xvfb/xwd_image.h"

namespace xvfb {

struct Point {
  int x;
  int y;
};

// Places in the window's client area, in pixels.
inline constexpr int kClientWidth = 419;
inline constexpr int kClientHeight = 433;
inline constexpr Point kDibButton{8 + 96, 328 + 20};
inline constexpr Point kBitsButton{8 + 96, 376 + 24};
inline constexpr Point kAutoRedrawBox{208 + 6, 352 + 7};  // on the box, left of the caption
inline constexpr Point kTextBox{328 + 16, 328 + 9};
inline constexpr Point kPictureBox{8 + 201, 8 + 151};
inline constexpr int kPictureLeft = 9;  // inside the picture box's one-pixel frame
inline constexpr int kPictureTop = 9;
inline constexpr int kPictureWidth = 400;
inline constexpr int kPictureHeight = 300;

inline constexpr std::string_view kCaption = "Zarvok's Brightness Example - DIB sections";
// The title of the message box of a refused change.
inline constexpr std::string_view kRefusalTitle =
    "Zarvok's Brightness Example - DIB sections - change refused";

// The level table the program uses for a text, or nullopt when the text
// makes the program report an overflow instead of changing anything.
[[nodiscard]] std::optional<brightness::BrightnessTable> TableForText(std::string_view text);

// A picture as the program's DIB change leaves it on a display with these
// channel masks: each channel widened to 8 bits by repeating its top bits,
// mapped through the table, and narrowed again by dropping its low bits.
// At 8 bits a channel that is the table applied to every level.
XwdImage ApplyTable(const XwdImage& picture, const brightness::BrightnessTable& table);

// Where a change's sweep has got to in `seen`, a picture on its way from
// `before` to `after`: the number of columns from the left that show
// `after`, when the others still show `before` and it is neither picture;
// else nullopt.
[[nodiscard]] std::optional<int> SweptColumns(const XwdImage& before, const XwdImage& after,
                                              const XwdImage& seen);

// What was seen of a change's sweep on the screen until it showed `after`,
// or went back to `before` after steps of it: each number of swept columns
// seen (SweptColumns), a picture that was neither a step of the sweep nor
// the picture before or after, and whether `after` was reached within the
// time-out, or `before` came back.
struct SweepSeen {
  std::set<int> steps;
  std::optional<std::string> stray;
  bool reached_after = false;
  bool returned_before = false;
};
[[nodiscard]] SweepSeen WatchSweep(const std::function<XwdImage()>& capture_picture,
                                   const XwdImage& before, const XwdImage& after,
                                   milliseconds timeout);

// The number of changes in the program's trace file (--trace); -1 while it
// cannot be read.
[[nodiscard]] int TracedChanges(const std::string& path);

// xdotool actions on `window` of `display`, at places relative to the
// window's top-left corner: a click (the pointer moved without --sync); the
// text box at `text_box` clicked, all its text selected and `text` typed in
// its place (BackSpace for the empty text), with `delay_ms` between keys;
// keys pressed on whatever has the keyboard focus.
void ClickIn(const XvfbDisplay& display, WindowId window, Point place);
void TypeIn(const XvfbDisplay& display, WindowId window, Point text_box, const std::string& text,
            int delay_ms);
void PressKeysOn(const XvfbDisplay& display, const std::vector<std::string>& keys);
// The keys of TypeIn without its click: the text of the control that has
// the keyboard focus selected and `text` typed in its place.
void ReplaceTextOn(const XvfbDisplay& display, const std::string& text, int delay_ms);

// "" when a program that was asked to end did so with `expected` and printed
// no sanitizer report, else what went wrong, with its output.
[[nodiscard]] std::string DescribeEnd(const std::optional<ExitStatus>& status,
                                      const ExitStatus& expected, const std::string& output);

class BrightnessProgram {
 public:
  // Starts the program on the display and waits (within bounds) until its
  // window is shown and its picture has stopped changing. Throws
  // base::Error when it does not come up.
  // `extra` adds to the display's environment; `arguments` go on the
  // program's command line.
  explicit BrightnessProgram(const XvfbDisplay& display, const EnvironmentOverrides& extra = {},
                             const std::vector<std::string>& arguments = {});
  BrightnessProgram(const BrightnessProgram&) = delete;
  BrightnessProgram& operator=(const BrightnessProgram&) = delete;
  ~BrightnessProgram() = default;

  WindowId window() const { return window_; }
  pid_t pid() const { return process_->pid(); }
  XwdImage CaptureWindow() const { return display_.Capture(window_); }
  XwdImage CapturePicture() const;

  // Moves the pointer to a place in the client area (without --sync) and clicks.
  void Click(Point place) const;
  // Presses keys (xdotool key names) on whatever has the keyboard focus.
  void PressKeys(const std::vector<std::string>& keys) const;
  // Clicks into the text box, selects all its text and types `text` in its
  // place (BackSpace for the empty text). `delay_ms` is xdotool's delay
  // between keys; non-ASCII characters need about 12, plain digits
  // come through with 0.
  void TypeText(const std::string& text, int delay_ms = 12) const;

  // The visible windows other than the main window that carry its caption:
  // the message boxes in which the program reports errors.
  std::vector<WindowId> MessageBoxes() const;
  // Waits for a message box, dismisses it with Return and waits until it
  // has gone. Returns a description of what went wrong, or "" when it went.
  std::string DismissMessageBox() const;

  // Waits until the picture equals `expected`; on time-out returns the
  // first difference from the last picture seen, else nullopt.
  std::optional<std::string> WaitForPicture(const XwdImage& expected, milliseconds timeout) const;

  // "" while the program runs and its window answers within a bound, else
  // what is wrong.
  std::string CheckAlive();

  // Asks the window to close, waits for the program to end and returns ""
  // when it ended with status 0 and printed no sanitizer report, else what
  // went wrong, with the program's output.
  std::string CloseAndCheck();

  // What the program printed so far.
  std::string Output() const;

 private:
  const XvfbDisplay& display_;
  std::string log_path_;
  std::unique_ptr<ChildProcess> process_;
  WindowId window_ = 0;
};

}  // namespace xvfb

#endif  // TESTS_XVFB_BRIGHTNESS_PROGRAM_H_
