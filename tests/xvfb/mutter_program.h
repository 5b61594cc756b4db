// brightness-example as a Wayland client of a private mutter, driven as a
// user drives it: its window found in mutter's window on the Xvfb by the
// sample picture it shows at start, clicks and keys given through xdotool
// to that window (keys reach the client while the pointer is over it), the
// picture read back from it, message boxes and tooltips counted from the
// requests that make and destroy them, and the program ended by its title
// bar's close button or by SIGTERM.
#ifndef TESTS_XVFB_MUTTER_PROGRAM_H_
#define TESTS_XVFB_MUTTER_PROGRAM_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/xvfb/brightness_program.h"
#include "tests/xvfb/child_process.h"
#include "tests/xvfb/mutter_compositor.h"
#include "tests/xvfb/weston_compositor.h"
#include "tests/xvfb/xwd_image.h"

namespace xvfb {

// Where a picture lies in a screenshot, enlarged `scale` times: the first
// place, row by row, at which its corners, its centre and the first pixels
// of its top row are seen, or nullopt.
[[nodiscard]] std::optional<Point> FindPicture(const XwdImage& screenshot, const XwdImage& picture,
                                               int scale);

class MutterProgram {
 public:
  // Starts the program on the compositor and waits (within bounds) until its
  // window shows `sample`, the picture it starts with, and has stopped
  // changing. `extra` adds to the client environment; `arguments` go on the
  // program's command line. Throws base::Error when it does not come up.
  MutterProgram(const MutterCompositor& compositor, const XwdImage& sample,
                const EnvironmentOverrides& extra = {},
                const std::vector<std::string>& arguments = {});
  MutterProgram(const MutterProgram&) = delete;
  MutterProgram& operator=(const MutterProgram&) = delete;
  ~MutterProgram() = default;

  // The window's client area, in the compositor's logical coordinates.
  const Rect& client() const { return client_; }
  // The client area's pixels: its logical size times the output scale.
  XwdImage CaptureClient() const;

  // Input at places in the client area in logical pixels. A click, after
  // which the pointer is parked.
  void Click(Point place) const;
  void MovePointer(Point place) const;
  // The pointer beside the window, on mutter's window, so that keys still
  // reach the client and no tooltip shows.
  void ParkPointer() const;
  void PressKeys(const std::vector<std::string>& keys) const;
  void TypeText(const std::string& text, int delay_ms = 12) const;

  // The program's top-level windows besides its main window (its message
  // boxes), and its pop-ups (tooltips).
  int MessageBoxes() const { return compositor_.ShellSurfaces().toplevels - 1; }
  int Popups() const { return compositor_.ShellSurfaces().popups; }
  // Waits for a message box, dismisses it with Return and waits until it
  // has gone. Returns a description of what went wrong, or "" when it went.
  std::string DismissMessageBox() const;

  template <typename Matches>
  std::optional<std::string> WaitForClient(Matches matches, milliseconds timeout) const;

  // Closes the window by its title bar's close button and returns "" when
  // the program then ended with status 0, printed nothing (but Qt 6.8's note
  // of a text-input leave event that mutter sends after a message box has
  // gone) and no sanitizer report; else what went wrong.
  std::string CloseByTitleBarAndCheck();
  // Sends SIGTERM and returns "" when the program ended by it and printed
  // nothing else; else what went wrong.
  std::string TerminateAndCheck();

  std::string Output() const;

 private:
  // A place in the client area, in logical pixels, on mutter's X window.
  Point OnXWindow(Point place) const;
  std::string CheckEnd(const ExitStatus& expected);

  const MutterCompositor& compositor_;
  std::string log_path_;
  std::unique_ptr<ChildProcess> process_;
  Rect client_;
  Point origin_;  // the client area's top-left corner on mutter's X window
};

template <typename Matches>
std::optional<std::string> MutterProgram::WaitForClient(Matches matches,
                                                        milliseconds timeout) const {
  std::optional<std::string> difference;
  if (WaitFor([&] { return !(difference = matches(CaptureClient())); }, timeout)) {
    return std::nullopt;
  }
  return difference;
}

}  // namespace xvfb

#endif  // TESTS_XVFB_MUTTER_PROGRAM_H_
