// brightness-example as a Wayland client of a private weston, driven as a
// user drives it: its window found by its title in weston's scene graph,
// clicks and keys given through xdotool to weston's own window on the Xvfb
// it runs on (its X11 back end), the picture read back from weston's
// screenshots, message boxes and tooltips seen as the shell surfaces they
// are, and the program ended by its title bar's close button or by SIGTERM.
#ifndef TESTS_XVFB_WESTON_PROGRAM_H_
#define TESTS_XVFB_WESTON_PROGRAM_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/xvfb/brightness_program.h"
#include "tests/xvfb/child_process.h"
#include "tests/xvfb/weston_compositor.h"
#include "tests/xvfb/xwd_image.h"

namespace xvfb {

class WestonProgram {
 public:
  // Starts the program on the compositor and waits (within bounds) until its
  // window is mapped and its picture has stopped changing. `extra` adds to
  // the client environment (QT_SCALE_FACTOR, say). Throws base::Error when
  // it does not come up. `arguments` go on the program's command line.
  explicit WestonProgram(const WestonCompositor& compositor, const EnvironmentOverrides& extra = {},
                         const std::vector<std::string>& arguments = {});
  WestonProgram(const WestonProgram&) = delete;
  WestonProgram& operator=(const WestonProgram&) = delete;
  ~WestonProgram() = default;

  // The window's client area (inside its decorations), in the compositor's
  // logical coordinates.
  const Rect& client() const { return client_; }
  // The client area's pixels: its logical size times the output scale.
  XwdImage CaptureClient() const;

  // Input through weston's X11 back end, at places in the client area in
  // logical pixels. They throw base::Error on a headless compositor.
  // A click, after which the pointer is parked; made again when weston sent
  // its press to no window of the program, and a base::Error when that
  // happens every time.
  void Click(Point place) const;
  void MovePointer(Point place) const;
  // The pointer beside the window, so that screenshots show no cursor over
  // it and no tooltip, yet on weston's window, which then keeps the X focus.
  void ParkPointer() const;
  void PressKeys(const std::vector<std::string>& keys) const;
  void TypeText(const std::string& text, int delay_ms = 12) const;

  // The program's other top-level windows (its message boxes), and its
  // pop-ups (tooltips).
  std::vector<View> MessageBoxes() const;
  std::vector<View> Popups() const;
  // Waits for a message box, dismisses it with Return and waits until it
  // has gone. Returns a description of what went wrong, or "" when it went.
  std::string DismissMessageBox() const;

  // Waits until CaptureClient() satisfies `matches` (which returns nullopt
  // when it does, else a difference); on time-out returns the last difference.
  template <typename Matches>
  std::optional<std::string> WaitForClient(Matches matches, milliseconds timeout) const;

  // Closes the window by its title bar's close button, as a user does, and
  // returns "" when the program then ended with status 0, printed nothing
  // and no sanitizer report; else what went wrong.
  std::string CloseByTitleBarAndCheck();
  // Sends SIGTERM and returns "" when the program ended by it and printed
  // nothing else; else what went wrong.
  std::string TerminateAndCheck();

  std::string Output() const;

 private:
  const XvfbDisplay& Display() const;
  void EnterFromOutside() const;
  // A place in the compositor's logical coordinates on weston's X window.
  Point OnXWindow(int x, int y) const;
  // Where ParkPointer leaves the pointer, in the compositor's logical
  // coordinates.
  Point ParkPlace() const;
  // A click at a place in the compositor's logical coordinates (Click).
  void ClickAt(int x, int y) const;
  // After a click made when weston's log was `log_length` long, and the
  // pointer parked: "" once weston sent the program the press, else, once
  // weston has moved the pointer to the park place without sending it, what
  // it sent instead. Throws base::Error when weston did neither in time.
  std::string AwaitPress(size_t log_length) const;
  std::optional<View> MainView() const;
  std::string CheckEnd(const ExitStatus& expected);

  const WestonCompositor& compositor_;
  std::string log_path_;
  std::unique_ptr<ChildProcess> process_;
  std::string wayland_client_;  // weston's name for the program's connection
  int surface_id_ = 0;
  Rect frame_;  // the whole surface, decorations included
  Rect client_;
};

template <typename Matches>
std::optional<std::string> WestonProgram::WaitForClient(Matches matches,
                                                        milliseconds timeout) const {
  std::optional<std::string> difference;
  if (WaitFor([&] { return !(difference = matches(CaptureClient())); }, timeout)) {
    return std::nullopt;
  }
  return difference;
}

}  // namespace xvfb

#endif  // TESTS_XVFB_WESTON_PROGRAM_H_
