// A private X server for one test: Xvfb at a chosen depth on a free display
// number, ended by its pid when the object goes. Tools run against it with
// DISPLAY set; a window can be asked to close as a window manager would ask.
#ifndef TESTS_XVFB_X_DISPLAY_H_
#define TESTS_XVFB_X_DISPLAY_H_

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/xvfb/child_process.h"
#include "tests/xvfb/xwd_image.h"

namespace xvfb {

using WindowId = uint32_t;

// Removes a temporary folder and its files when it goes.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The inherited ASan and LSan options with the suppressions of system
// libraries that a program shown on a display needs joined in, and the
// LeakSanitizer suppressions of the files `more_suppressions`; files they
// refer to are written into `dir`.
[[nodiscard]] EnvironmentOverrides SanitizerOptions(
    const std::filesystem::path& dir, const std::vector<std::string>& more_suppressions = {});

class XvfbDisplay {
 public:
  // Starts Xvfb with a screen of `depth` bits, 1280 x 1024 unless told, and
  // waits (within a bound) until it reports its display number. Throws
  // base::Error when it does not come up.
  explicit XvfbDisplay(int depth, int screen_width = 1280, int screen_height = 1024);
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;
  ~XvfbDisplay() = default;

  int number() const { return number_; }
  // ":N", the value of DISPLAY for this server.
  std::string name() const {
    std::string text = ":";  // appended: GCC 12 at -O3 takes ":" + a string for an overlap
    text += std::to_string(number_);
    return text;
  }
  const std::filesystem::path& temp_dir() const { return temp_.path(); }
  // Whether the server still runs, and what it wrote: for a failure's report.
  std::string DescribeServer() const;
  // DISPLAY for this server, plus the Qt platform that uses it.
  EnvironmentOverrides Environment() const;

  // Runs an X tool against this display.
  ToolResult Run(const std::vector<std::string>& argv,
                 milliseconds timeout = milliseconds(10000)) const;

  // The viewable windows whose name matches the regular expression (xdotool
  // search --onlyvisible --name).
  std::vector<WindowId> VisibleWindowsNamed(const std::string& pattern) const;

  // The window's contents as `xwd -id` reads them. Throws base::Error
  // when xwd fails or its output does not parse.
  XwdImage Capture(WindowId window) const;

  // Sends the window a WM_DELETE_WINDOW message, as a window manager does
  // when the user closes a window, and waits until the server has handled it.
  // Speaks the X protocol over the display's socket, since no tool installed
  // here sends that message. Throws base::Error on a protocol failure.
  void RequestClose(WindowId window) const;

 private:
  TempDir temp_;
  int number_ = -1;
  std::unique_ptr<ChildProcess> server_;
  EnvironmentOverrides sanitizer_options_;
};

}  // namespace xvfb

#endif  // TESTS_XVFB_X_DISPLAY_H_
