// GNOME's compositor for one test: mutter as a nested Wayland compositor
// (--nested --wayland --no-x11), a window on an Xvfb, with a private session
// bus of its own and a private runtime folder; at scale 1 or, through its
// dummy monitor, at scale 2. What its clients ask of it is logged
// (WAYLAND_DEBUG=server), so that a test sees the program's top-level
// windows and pop-ups come and go, as weston's scene graph shows them.
#ifndef TESTS_XVFB_MUTTER_COMPOSITOR_H_
#define TESTS_XVFB_MUTTER_COMPOSITOR_H_

#include <filesystem>
#include <memory>
#include <string>

#include "tests/xvfb/child_process.h"
#include "tests/xvfb/x_display.h"
#include "tests/xvfb/xwd_image.h"

namespace xvfb {

// How many xdg top-level windows and pop-ups the clients hold, from the
// requests and events in a log of WAYLAND_DEBUG=server: each one counts from
// the request that makes it until its destroy request; and whether the
// keyboard focus (the last wl_keyboard enter without a leave after it) is on
// the newest of two or more top-level windows, as on a message box.
struct ShellSurfaceCount {
  int toplevels = 0;
  int popups = 0;
  bool focus_on_newest = false;
  bool operator==(const ShellSurfaceCount&) const = default;
};
[[nodiscard]] ShellSurfaceCount CountShellSurfaces(const std::string& log);

// The lines of mutter's log that warn or report an error: of the protocol
// only the errors mutter sends a client, and of the rest all but those of
// mutter's own setting, each named for its reason (kMutterOwnWarnings in
// mutter_compositor.cc): services of a desktop session that the test's
// private bus does not have and the fd limit its private dbus-daemon cannot
// raise.
[[nodiscard]] std::string MutterWarnings(const std::string& log);

class MutterCompositor {
 public:
  // Mutter on `display`, its window 1024 x 768 at scale 1 or 1200 x 1000 at
  // scale 2 (a logical output of 600 x 500). Throws base::Error when it does
  // not come up.
  explicit MutterCompositor(const XvfbDisplay& display, int scale = 1);
  MutterCompositor(const MutterCompositor&) = delete;
  MutterCompositor& operator=(const MutterCompositor&) = delete;
  ~MutterCompositor();

  int scale() const { return scale_; }
  // The output's logical size.
  int width() const { return width_; }
  int height() const { return height_; }
  const std::filesystem::path& temp_dir() const { return temp_.path(); }
  const XvfbDisplay& display() const { return display_; }
  // Mutter's own window on the X server.
  WindowId x_window() const { return x_window_; }

  // What a Wayland client of this compositor needs in its environment.
  EnvironmentOverrides ClientEnvironment() const;
  // The output's pixels, as mutter's window shows them.
  XwdImage Screenshot() const;
  ShellSurfaceCount ShellSurfaces() const { return CountShellSurfaces(Log()); }

  std::string Warnings() const { return MutterWarnings(Log()); }
  std::string Log() const;

 private:
  TempDir temp_;
  const XvfbDisplay& display_;
  int width_;
  int height_;
  int scale_;
  std::filesystem::path runtime_dir_;
  EnvironmentOverrides sanitizer_options_;
  std::unique_ptr<ChildProcess> bus_;
  std::unique_ptr<ChildProcess> server_;
  WindowId x_window_ = 0;
};

}  // namespace xvfb

#endif  // TESTS_XVFB_MUTTER_COMPOSITOR_H_
