// The Details window on a real X server, as a user opens it with --details
// and --trace: beside the main window, not over it; after a change of each
// button its timeline shows that change's bars of every kind, the trace
// file holds the change, and a screenshot shows it.
// With BRIGHTNESS_DETAILS_SCREENSHOT=path set, the Details window after both
// changes is saved there as PNG.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/xvfb/brightness_program.h"
#include "tests/xvfb/child_process.h"
#include "tests/xvfb/x_display.h"
#include "tests/xvfb/xwd_image.h"

namespace xvfb {
namespace {

constexpr milliseconds kShown(60000);

// The timeline's colours of the reading, the sweep, the write-backs and the
// drawings, as the window paints its bars.
constexpr std::array<uint32_t, 4> kStepColors = {0x2a9d8f, 0xe9a23b, 0x3a6ec8, 0x8e44ad};

struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool Overlaps(const Rect& o) const {
    return left < o.left + o.width && o.left < left + width && top < o.top + o.height &&
           o.top < top + height;
  }
};

// Where a window lies on the screen, as xwininfo reports it.
Rect Geometry(const XvfbDisplay& display, WindowId window) {
  const ToolResult info = display.Run({"xwininfo", "-id", std::to_string(window)});
  std::map<std::string, int> values;
  std::istringstream lines(info.out);
  for (std::string line; std::getline(lines, line);) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const size_t start = line.find_first_not_of(' ');
    try {
      values[line.substr(start, colon - start)] = std::stoi(line.substr(colon + 1));
    } catch (const std::exception&) {
    }
  }
  return {values["Absolute upper-left X"], values["Absolute upper-left Y"], values["Width"],
          values["Height"]};
}

// How many pixels of each step colour the image holds.
std::array<int64_t, 4> StepPixels(const XwdImage& image) {
  std::array<int64_t, 4> counts{};
  for (const uint32_t pixel : image.pixels) {
    const uint32_t rgb = ToRgb888(pixel, image.masks);
    for (size_t kind = 0; kind < kStepColors.size(); ++kind) {
      if (rgb == kStepColors[kind]) ++counts[kind];
    }
  }
  return counts;
}

// The rows of bars that show write-backs: runs of scan lines each holding
// more pixels of the write-back colour than the legend's key is wide.
int WriteBackRows(const XwdImage& image) {
  constexpr int kKeyWidth = 14;
  int rows = 0;
  bool in_row = false;
  for (int y = 0; y < image.height; ++y) {
    int count = 0;
    for (int x = 0; x < image.width; ++x) {
      if (ToRgb888(image.At(x, y), image.masks) == kStepColors[2]) ++count;
    }
    const bool bars = count > kKeyWidth;
    if (bars && !in_row) ++rows;
    in_row = bars;
  }
  return rows;
}

// Waits until two captures in a row are the same, and returns the last.
XwdImage SettledCapture(const XvfbDisplay& display, WindowId window) {
  std::optional<XwdImage> previous;
  std::optional<XwdImage> settled;
  WaitFor(
      [&] {
        XwdImage now = display.Capture(window);
        if (previous && *previous == now) settled = now;
        previous = std::move(now);
        return settled.has_value();
      },
      kShown);
  return settled ? *settled : *previous;
}

// Waits until the window shows something other than `before`, then until it
// settles, and returns what it shows. The program writes a change to the
// trace as soon as it has asked the Details window to show it, and the
// window paints it on a later pass of the event loop: until then the old
// view is what two captures in a row show, for as long as that pass takes
// (under an emulator, longer than two captures).
XwdImage ChangedCapture(const XvfbDisplay& display, WindowId window, const XwdImage& before) {
  WaitFor([&] { return display.Capture(window) != before; }, kShown);
  return SettledCapture(display, window);
}

TEST(XvfbDetailsTest, OpensBesideTheWindowAndDrawsEachChange) {
  XvfbDisplay display(24, 1920, 1200);
  const std::string trace = (display.temp_dir() / "trace.json").string();
  BrightnessProgram program(display, {}, {"--details", "--trace=" + trace});
  std::vector<WindowId> details;
  ASSERT_TRUE(WaitFor(
      [&] {
        details = display.VisibleWindowsNamed("^Details$");
        return details.size() == 1;
      },
      kShown))
      << program.Output();
  EXPECT_FALSE(Geometry(display, program.window()).Overlaps(Geometry(display, details.front())));

  // Before any change only the legend's keys show the colours.
  XwdImage last = SettledCapture(display, details.front());
  const std::array<int64_t, 4> keys = StepPixels(last);
  int changes = 0;
  for (const Point button : {kDibButton, kBitsButton}) {
    program.Click(button);
    ++changes;
    ASSERT_TRUE(WaitFor([&] { return TracedChanges(trace) == changes; }, kShown))
        << "change " << changes << " not in the trace";
    const XwdImage shown = ChangedCapture(display, details.front(), last);
    last = shown;
    const std::array<int64_t, 4> now = StepPixels(shown);
    // Bars of every kind, each at least a pixel wide and many tall, and
    // one row of them for each method that made a change.
    for (size_t kind = 0; kind < now.size(); ++kind) {
      EXPECT_GT(now[kind], keys[kind] + 20) << "change " << changes << ", step kind " << kind;
    }
    EXPECT_EQ(WriteBackRows(shown), changes);
    if (const char* path = std::getenv("BRIGHTNESS_DETAILS_SCREENSHOT"); path && changes == 2) {
      ASSERT_TRUE(SavePng(shown, path)) << "cannot write " << path;
    }
  }
  EXPECT_EQ(program.CloseAndCheck(), "");
}

}  // namespace
}  // namespace xvfb
