// The keyboard focus as a sighted keyboard user sees it, on a real X server
// at the scales 1 and 2: the window read back with the focus on each control
// in turn, moved there by Tab, and compared with the window while the focus
// is on another control. On a line across each side of a control, through
// the side's middle from outside into the control, the pixels that the focus
// changes by at least 3 : 1 (the contrast ratio of the relative luminances
// of the pixel focused and not) are its focus indicator: on every side they
// must form a band at least 2 of the window's pixels thick that stands out
// by at least 3 : 1 from the pixels next to it. Each case's figures are
// printed as a table.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "tests/xvfb/brightness_program.h"
#include "tests/xvfb/child_process.h"
#include "tests/xvfb/x_display.h"
#include "tests/xvfb/xwd_image.h"

namespace xvfb {
namespace {

constexpr milliseconds kFocusShown(30000);
constexpr double kLeastContrast = 3.0;
constexpr int kLeastThickness = 2;  // in the window's pixels
// How far the lines reach outside and inside a control, in window pixels.
constexpr int kOutside = 6;
constexpr int kInside = 2;

struct Rect {
  int left;
  int top;
  int width;
  int height;
};

struct ControlCase {
  const char* name;
  Rect place;  // in the window's pixels
};

// The controls that take the focus, in their tab order.
constexpr std::array<ControlCase, 5> kControls = {{
    {"Picture1", {8, 8, 402, 302}},
    {"CmdBrightness", {8, 328, 193, 41}},
    {"TxtBrightness", {328, 328, 33, 19}},
    {"ChkAutoRedraw", {208, 352, 153, 14}},
    {"CmdBrightnessBB", {8, 376, 193, 49}},
}};

double RelativeLuminance(uint32_t rgb) {
  const auto linear = [](uint32_t level8) {
    const double level = level8 / 255.0;
    return level <= 0.04045 ? level / 12.92 : std::pow((level + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear((rgb >> 16) & 0xFF) + 0.7152 * linear((rgb >> 8) & 0xFF) +
         0.0722 * linear(rgb & 0xFF);
}

double ContrastRatio(uint32_t a, uint32_t b) {
  const double la = RelativeLuminance(a);
  const double lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The four lines across a control's sides in device pixels, each from
// kOutside window pixels outside the control to kInside inside it.
std::array<std::vector<Point>, 4> SideLines(const Rect& place, int scale) {
  const int left = place.left * scale;
  const int top = place.top * scale;
  const int right = (place.left + place.width) * scale - 1;
  const int bottom = (place.top + place.height) * scale - 1;
  const int middle_x = (place.left * 2 + place.width) * scale / 2;
  const int middle_y = (place.top * 2 + place.height) * scale / 2;
  const int length = (kOutside + kInside) * scale;
  const int outside = kOutside * scale;
  std::array<std::vector<Point>, 4> lines;
  for (int i = 0; i < length; ++i) {
    lines[0].push_back({left - outside + i, middle_y});
    lines[1].push_back({middle_x, top - outside + i});
    lines[2].push_back({right + outside - i, middle_y});
    lines[3].push_back({middle_x, bottom + outside - i});
  }
  return lines;
}

// What the focus changed on one line, or on a control's four (the least
// band and contrasts of its sides, the most of the rest).
struct Seen {
  int thickness = 0;             // device pixels of the thickest band
  double against_unfocused = 0;  // the band's least contrast with the same pixels unfocused
  double against_next = 0;       // its least contrast with the pixels on either side of it
  int changed = 0;               // device pixels changed at all
  double strongest = 1;          // the greatest change, as a contrast ratio
};

Seen SeenOn(const std::vector<Point>& line, const XwdImage& focused, const XwdImage& unfocused) {
  std::vector<uint32_t> on;
  std::vector<double> change;
  Seen seen;
  for (const Point& p : line) {
    on.push_back(ToRgb888(focused.At(p.x, p.y), focused.masks));
    const uint32_t off = ToRgb888(unfocused.At(p.x, p.y), unfocused.masks);
    change.push_back(ContrastRatio(on.back(), off));
    if (on.back() != off) ++seen.changed;
    seen.strongest = std::max(seen.strongest, change.back());
  }
  const auto size = static_cast<int>(line.size());
  for (int start = 0; start < size;) {
    if (change[static_cast<size_t>(start)] < kLeastContrast) {
      ++start;
      continue;
    }
    int end = start;
    while (end < size && change[static_cast<size_t>(end)] >= kLeastContrast) ++end;
    if (end - start > seen.thickness) {
      seen.thickness = end - start;
      seen.against_unfocused = *std::min_element(change.begin() + start, change.begin() + end);
      seen.against_next = 21;
      for (const int next : {start - 1, end}) {
        if (next < 0 || next >= size) continue;
        for (int i = start; i < end; ++i) {
          seen.against_next =
              std::min(seen.against_next,
                       ContrastRatio(on[static_cast<size_t>(i)], on[static_cast<size_t>(next)]));
        }
      }
    }
    start = end;
  }
  return seen;
}

Seen SeenAround(const Rect& place, int scale, const XwdImage& focused, const XwdImage& unfocused) {
  const std::array<std::vector<Point>, 4> lines = SideLines(place, scale);
  Seen all = SeenOn(lines[0], focused, unfocused);
  for (const std::vector<Point>& line : lines) {
    const Seen side = SeenOn(line, focused, unfocused);
    all.thickness = std::min(all.thickness, side.thickness);
    all.against_unfocused = std::min(all.against_unfocused, side.against_unfocused);
    all.against_next = std::min(all.against_next, side.against_next);
    all.changed = std::max(all.changed, side.changed);
    all.strongest = std::max(all.strongest, side.strongest);
  }
  return all;
}

// The pixels of every control's lines, which show where the focus is.
std::vector<uint32_t> FocusPixels(const XwdImage& window, int scale) {
  std::vector<uint32_t> pixels;
  for (const ControlCase& control : kControls) {
    for (const std::vector<Point>& line : SideLines(control.place, scale)) {
      for (const Point& p : line) pixels.push_back(window.At(p.x, p.y));
    }
  }
  return pixels;
}

std::string Ratio(double ratio) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f : 1", ratio);
  return text;
}

constexpr char kColumns[] = "%-16s %5s  %7s  %17s  %12s";

std::string Header() {
  char text[200];
  std::snprintf(text, sizeof text, kColumns, "control", "scale", "band", "against unfocused",
                "next to it");
  return text;
}

std::string Row(const ControlCase& control, int scale, const Seen& seen) {
  char text[200];
  if (seen.thickness == 0) {
    std::snprintf(text, sizeof text, "%-16s %5d  no band: %d px changed, by at most %s",
                  control.name, scale, seen.changed, Ratio(seen.strongest).c_str());
  } else {
    std::snprintf(text, sizeof text, kColumns, control.name, std::to_string(scale).c_str(),
                  (std::to_string(seen.thickness) + " px").c_str(),
                  Ratio(seen.against_unfocused).c_str(), Ratio(seen.against_next).c_str());
  }
  return text;
}

class XvfbFocusTest : public testing::TestWithParam<int> {};

TEST_P(XvfbFocusTest, TheFocusShowsAsAThickBandOfContrastAroundEachControl) {
  const int scale = GetParam();
  XvfbDisplay display(24);
  BrightnessProgram program(display, {{"QT_SCALE_FACTOR", std::to_string(scale)}});
  // A click makes the window active, leaving the focus on the picture; Tab
  // then moves it through the controls and back to the picture.
  program.Click({kPictureBox.x * scale, kPictureBox.y * scale});
  std::vector<XwdImage> focused_on(kControls.size());
  std::vector<uint32_t> before = FocusPixels(program.CaptureWindow(), scale);
  for (size_t tab = 1; tab <= kControls.size(); ++tab) {
    program.PressKeys({"Tab"});
    XwdImage now;
    std::vector<uint32_t> last;
    // Moved, and drawn: two reads alike, and not as before the key.
    const bool moved = WaitFor(
        [&] {
          now = program.CaptureWindow();
          std::vector<uint32_t> pixels = FocusPixels(now, scale);
          const bool settled = pixels == last && pixels != before;
          last = std::move(pixels);
          return settled;
        },
        kFocusShown);
    ASSERT_TRUE(moved) << "nothing changed on the screen after Tab number " << tab;
    before = last;
    focused_on[tab % kControls.size()] = std::move(now);
  }
  std::cout << Header() << '\n';
  for (size_t i = 0; i < kControls.size(); ++i) {
    const ControlCase& control = kControls[i];
    // Unfocused: the focus on the picture, or for the picture on the next control.
    const XwdImage& unfocused = focused_on[i == 0 ? 1 : 0];
    const Seen seen = SeenAround(control.place, scale, focused_on[i], unfocused);
    std::cout << Row(control, scale, seen) << '\n';
    EXPECT_GE(seen.thickness, kLeastThickness * scale) << Row(control, scale, seen);
    EXPECT_GE(seen.against_unfocused, kLeastContrast) << Row(control, scale, seen);
    EXPECT_GE(seen.against_next, kLeastContrast) << Row(control, scale, seen);
  }
  EXPECT_EQ(program.CloseAndCheck(), "");
}

INSTANTIATE_TEST_SUITE_P(Scales, XvfbFocusTest, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& scale_info) {
                           return "Scale" + std::to_string(scale_info.param);
                         });

}  // namespace
}  // namespace xvfb
