// A private Wayland compositor for one test: weston with its own runtime
// folder and socket, either as a window on an Xvfb (its X11 back end, whose
// seat takes the pointer and keys that xdotool gives that window) or headless
// at an output scale (no seat, no input). Started with its debug protocol, so
// that the test reads where each window lies from weston's scene graph and
// the output's pixels from its screenshooter.
#ifndef TESTS_XVFB_WESTON_COMPOSITOR_H_
#define TESTS_XVFB_WESTON_COMPOSITOR_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/xvfb/child_process.h"
#include "tests/xvfb/x_display.h"
#include "tests/xvfb/xwd_image.h"

namespace xvfb {

// A rectangle in the compositor's global (logical) coordinates.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;  // exclusive
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

// One shell surface as the scene graph lists it.
struct View {
  std::string role;  // "xdg_toplevel", "xdg_popup"
  int surface_id = 0;
  std::string label;  // for a top-level window: "top-level window 'TITLE' of APP_ID"
  Rect position;      // the whole surface, client-side decorations included
  std::optional<Rect> opaque;
};

// The shell surfaces (top-level windows and pop-ups) of a scene graph as
// `weston-debug scene-graph` prints it (weston 10), from the top down; the
// cursor, the panel and the background are left out.
[[nodiscard]] std::vector<View> ParseShellViews(const std::string& graph);

// The lines of weston's log that warn or report an error, but for those of
// weston's own that no client makes: the notice that its debug protocol is
// on, and its two-line warning about its repaint delay, which it prints when
// it was itself not scheduled in time (as on a loaded machine). Of the
// protocol it logs, only the errors it sends a client count.
[[nodiscard]] std::string WestonWarnings(const std::string& log);

// An event weston sent a client's pointer, as its protocol log shows it.
struct PointerEvent {
  std::string client;  // weston's name for the client: "0xADDRESS", then "(PID N)" in weston 14
  std::string name;    // "enter", "leave", "motion", "button", ...
  double x = 0;        // enter and motion: the place on the surface
  double y = 0;
  uint32_t button = 0;  // button: the Linux button code and whether it went down
  bool pressed = false;
  bool operator==(const PointerEvent&) const = default;
};

// The pointer events in a part of weston's log, in the order weston sent
// them. Each request and event is a line of the log's "proto" scope:
// "[TIME][proto] client CLIENT ev wl_pointer@N.EVENT(ARGUMENTS)".
[[nodiscard]] std::vector<PointerEvent> ParsePointerEvents(const std::string& log);
// Whether the event is the left button going down.
[[nodiscard]] bool IsLeftPress(const PointerEvent& event);

// The client that gave a top-level window the title `title`, or "".
[[nodiscard]] std::string ClientTitled(const std::string& log, std::string_view title);

class WestonCompositor {
 public:
  // Weston as a window on `display`, leaving the screen's bottom-right
  // corner free: an output of 1024 x 768 at scale 1, or of 600 x 500 at
  // scale 2 (a window of 1200 x 1000).
  explicit WestonCompositor(const XvfbDisplay& display, int scale = 1);
  // Headless, with an output of `width` x `height` pixels at `scale`.
  WestonCompositor(int width, int height, int scale);
  WestonCompositor(const WestonCompositor&) = delete;
  WestonCompositor& operator=(const WestonCompositor&) = delete;
  ~WestonCompositor();

  int scale() const { return scale_; }
  // The output's logical size.
  int width() const { return width_; }
  int height() const { return height_; }
  const std::filesystem::path& temp_dir() const { return temp_.path(); }
  // The X server it runs on, or nullptr when headless.
  const XvfbDisplay* display() const { return display_; }
  // Weston's own window on that X server (0 when headless).
  WindowId x_window() const { return x_window_; }

  // What a Wayland client of this compositor needs in its environment.
  EnvironmentOverrides ClientEnvironment() const;

  // The shell surfaces (top-level windows and pop-ups, such as tooltips)
  // from the top of the stack down. Throws base::Error when weston does not
  // answer.
  std::vector<View> ShellViews() const;

  // The output's pixels (logical size times the scale). Throws base::Error
  // when the screenshot fails.
  XwdImage Screenshot() const;

  // The lines weston and its shell's clients printed that warn or report an
  // error (WestonWarnings).
  std::string Warnings() const;
  // What weston printed, its protocol log included; and how long that is
  // now, and what it printed after it was `length` long.
  std::string Log() const;
  size_t LogLength() const;
  std::string LogAfter(size_t length) const;

 private:
  void Start(std::vector<std::string> argv, const EnvironmentOverrides& environment);

  TempDir temp_;
  const XvfbDisplay* display_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int scale_ = 1;
  std::string socket_;
  std::filesystem::path runtime_dir_;
  EnvironmentOverrides sanitizer_options_;
  std::unique_ptr<ChildProcess> server_;
  WindowId x_window_ = 0;
};

}  // namespace xvfb

#endif  // TESTS_XVFB_WESTON_COMPOSITOR_H_
