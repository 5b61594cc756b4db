// brightness-example as a Wayland client of weston and of GNOME's mutter:
// on weston's X11 back end and in a nested mutter, each a window on an Xvfb,
// driven through the compositor with xdotool as a user drives it, and on
// weston's headless back end at output scale 2; and at the scales 1, 1.5
// and 2 under X11 and under both compositors. The picture is compared pixel
// by pixel with the sample picture as Qt reads it, through the level table,
// point sampled at the window's scale; the compositor's and the program's
// output must hold no warning but those a compositor prints of its own
// (WestonWarnings, MutterWarnings). With --slow-motion, the sweep is seen on
// its way under X11 and both compositors, and clicks and Ctrl+Z given during
// it wait for it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/errors.h"
#include "tests/xvfb/brightness_program.h"
#include "tests/xvfb/mutter_compositor.h"
#include "tests/xvfb/mutter_program.h"
#include "tests/xvfb/scaled_picture.h"
#include "tests/xvfb/weston_compositor.h"
#include "tests/xvfb/weston_program.h"
#include "tests/xvfb/x_display.h"

namespace xvfb {
namespace {

constexpr milliseconds kChangeShown(30000);
constexpr milliseconds kTooltip(10000);
// A percentage whose level table overflows: the program reports it in a box.
constexpr char kTooLarge[] = "9999999999";

XwdImage Changed(const XwdImage& picture, const std::string& text) {
  const auto table = TableForText(text);
  if (!table) throw base::Error("no table for " + text);
  return ApplyTable(picture, *table);
}

// Compares a client area with `picture` enlarged `ratio` times where the
// picture box shows it.
auto ShowsPicture(const XwdImage& picture, double ratio = 1) {
  return [picture, ratio](const XwdImage& client) {
    return DescribeScaledDifference(picture, client,
                                    {.left = kPictureLeft, .top = kPictureTop, .ratio = ratio});
  };
}

size_t Count(const std::vector<View>& views) { return views.size(); }
size_t Count(int count) { return static_cast<size_t>(count); }

// Both buttons by mouse and by keyboard, with auto-redraw on and off, a
// tooltip, a message box and the close button, as a user meets them.
template <typename Program>
void ButtonsByMouseAndKeyboardMessageBoxTooltipAndClose(Program& program) {
  EXPECT_EQ(program.client().width(), kClientWidth);
  EXPECT_EQ(program.client().height(), kClientHeight);
  const XwdImage sample = ReadPicture(SAMPLE_PICTURE_PATH);
  ASSERT_EQ(ShowsPicture(sample)(program.CaptureClient()), std::nullopt) << "at start";

  // The DIB button by mouse, "150", auto-redraw on.
  program.Click(kDibButton);
  const XwdImage after_dib = Changed(sample, "150");
  ASSERT_EQ(program.WaitForClient(ShowsPicture(after_dib), kChangeShown), std::nullopt)
      << "after the DIB button";

  // Its tooltip shows while the pointer rests on it, and goes with it.
  program.MovePointer(kDibButton);
  EXPECT_TRUE(WaitFor([&] { return Count(program.Popups()) == 1; }, kTooltip)) << "no tooltip";
  program.ParkPointer();
  EXPECT_TRUE(WaitFor([&] { return Count(program.Popups()) == 0; }, kTooltip))
      << "the tooltip stayed";

  // "50" typed, the BitmapBits button by keyboard: Tab from the text box
  // passes the check box, Space presses the button.
  program.TypeText("50");
  program.PressKeys({"Tab", "Tab", "space"});
  const XwdImage after_bits = Changed(after_dib, "50");
  ASSERT_EQ(program.WaitForClient(ShowsPicture(after_bits), kChangeShown), std::nullopt)
      << "after the BitmapBits button";

  // Auto-redraw off by mouse; the DIB button by keyboard (back past the text
  // box) shows its result but keeps the picture the next change starts from.
  program.Click(kAutoRedrawBox);
  program.PressKeys({"shift+Tab", "shift+Tab", "Return"});
  ASSERT_EQ(program.WaitForClient(ShowsPicture(Changed(after_bits, "50")), kChangeShown),
            std::nullopt)
      << "after the DIB button with auto-redraw off";
  program.TypeText("200");
  program.Click(kBitsButton);
  const XwdImage kept = Changed(after_bits, "200");
  ASSERT_EQ(program.WaitForClient(ShowsPicture(kept), kChangeShown), std::nullopt)
      << "after the BitmapBits button with auto-redraw off";

  // A percentage too large: a message box, dismissed with Return; the
  // picture stays.
  program.TypeText(kTooLarge);
  program.Click(kDibButton);
  EXPECT_EQ(program.DismissMessageBox(), "");
  EXPECT_EQ(program.WaitForClient(ShowsPicture(kept), kChangeShown), std::nullopt)
      << "after the message box";

  EXPECT_EQ(program.CloseByTitleBarAndCheck(), "");
}

TEST(WaylandWindowTest, ButtonsByMouseAndKeyboardMessageBoxTooltipAndClose) {
  XvfbDisplay display(24);
  WestonCompositor weston(display);
  WestonProgram program(weston);
  ButtonsByMouseAndKeyboardMessageBoxTooltipAndClose(program);
  EXPECT_EQ(weston.Warnings(), "");
}

TEST(MutterWindowTest, ButtonsByMouseAndKeyboardMessageBoxTooltipAndClose) {
  XvfbDisplay display(24);
  MutterCompositor mutter(display);
  MutterProgram program(mutter, ReadPicture(SAMPLE_PICTURE_PATH));
  ButtonsByMouseAndKeyboardMessageBoxTooltipAndClose(program);
  EXPECT_EQ(mutter.Warnings(), "");
}

TEST(WaylandWindowTest, HeadlessAtScaleTwoShowsEachPixelAsABlockAndEndsOnSigterm) {
  WestonCompositor weston(1600, 1200, 2);
  WestonProgram program(weston);
  EXPECT_EQ(program.client().width(), kClientWidth);
  EXPECT_EQ(program.client().height(), kClientHeight);
  EXPECT_EQ(ShowsPicture(ReadPicture(SAMPLE_PICTURE_PATH), 2)(program.CaptureClient()),
            std::nullopt);
  EXPECT_EQ(program.TerminateAndCheck(), "");
  EXPECT_EQ(weston.Warnings(), "");
}

// Where the program runs: on the X server itself, or as a Wayland client of
// a compositor on it.
enum class Platform { kX11, kWeston, kMutter };

// A scale under one desktop: Qt's own factor (QT_SCALE_FACTOR) and, on
// Wayland, the output's. The window's device pixels per logical pixel are
// their product.
struct ScaleCase {
  const char* name;
  Platform platform;
  double qt_scale;
  int output_scale;
};

void PrintTo(const ScaleCase& scale, std::ostream* out) { *out << scale.name; }

Point Scaled(Point place, double scale) {
  return {static_cast<int>(std::lround(place.x * scale)),
          static_cast<int>(std::lround(place.y * scale))};
}

// Both buttons clicked with "150", the picture compared with the sample
// through the level table before and after each, point sampled.
template <typename Program, typename Capture>
void CheckButtonsAtScale(const Program& program, Capture capture, double qt_scale, double ratio) {
  XwdImage expected = ReadPicture(SAMPLE_PICTURE_PATH);
  EXPECT_EQ(ShowsPicture(expected, ratio)(capture()), std::nullopt) << "at start";
  for (const Point button : {kDibButton, kBitsButton}) {
    program.Click(Scaled(button, qt_scale));
    expected = Changed(expected, "150");
    std::optional<std::string> difference;
    WaitFor([&] { return !(difference = ShowsPicture(expected, ratio)(capture())); }, kChangeShown);
    EXPECT_EQ(difference, std::nullopt)
        << "after the button at (" << button.x << ", " << button.y << ")";
  }
}

class ScaleTest : public testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleTest, ThePictureIsPointSampledBeforeAndAfterBothButtons) {
  const ScaleCase& scale = GetParam();
  const EnvironmentOverrides qt_scale{{"QT_SCALE_FACTOR", std::to_string(scale.qt_scale)}};
  const double ratio = scale.qt_scale * scale.output_scale;
  XvfbDisplay display(24);
  if (scale.platform == Platform::kWeston) {
    WestonCompositor weston(display, scale.output_scale);
    WestonProgram program(weston, qt_scale);
    const auto capture = [&] { return program.CaptureClient(); };
    CheckButtonsAtScale(program, capture, scale.qt_scale, ratio);
    EXPECT_EQ(program.CloseByTitleBarAndCheck(), "");
    EXPECT_EQ(weston.Warnings(), "");
  } else if (scale.platform == Platform::kMutter) {
    MutterCompositor mutter(display, scale.output_scale);
    MutterProgram program(mutter, ReadPicture(SAMPLE_PICTURE_PATH), qt_scale);
    const auto capture = [&] { return program.CaptureClient(); };
    CheckButtonsAtScale(program, capture, scale.qt_scale, ratio);
    EXPECT_EQ(program.CloseByTitleBarAndCheck(), "");
    EXPECT_EQ(mutter.Warnings(), "");
  } else {
    BrightnessProgram program(display, qt_scale);
    const auto capture = [&] { return program.CaptureWindow(); };
    CheckButtonsAtScale(program, capture, scale.qt_scale, ratio);
    EXPECT_EQ(program.CloseAndCheck(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaleTest,
                         testing::Values(ScaleCase{"X11At1", Platform::kX11, 1, 1},
                                         ScaleCase{"X11At1_5", Platform::kX11, 1.5, 1},
                                         ScaleCase{"X11At2", Platform::kX11, 2, 1},
                                         ScaleCase{"WaylandAt1_5", Platform::kWeston, 1.5, 1},
                                         ScaleCase{"WaylandOutputAt2", Platform::kWeston, 1, 2},
                                         ScaleCase{"MutterOutputAt2", Platform::kMutter, 1, 2}),
                         [](const testing::TestParamInfo<ScaleCase>& scale_info) {
                           return std::string(scale_info.param.name);
                         });

// With --slow-motion each drawing of a change stays on the screen long
// enough to be seen: the picture goes from the start to the result through
// steps of the sweep, the changed columns on the left and the others as
// they were, and through nothing else. With auto-redraw on the change draws
// 17 times, 16 steps before the result, each held 400 ms while the screen
// is read every few tens of milliseconds; most steps must be seen, not a
// few at a time as when the drawings reach the display server in bursts.
constexpr char kSlowMotion[] = "--slow-motion=400";
constexpr size_t kStepsToSee = 12;

void CheckSweepIsSeen(const std::function<XwdImage()>& capture_picture,
                      const std::function<void()>& click_dib) {
  const XwdImage start = capture_picture();
  const XwdImage after = Changed(start, "150");
  click_dib();
  const SweepSeen seen = WatchSweep(capture_picture, start, after, kChangeShown);
  EXPECT_TRUE(seen.reached_after) << "the change did not end";
  EXPECT_EQ(seen.stray, std::nullopt) << "a picture that is no step of the sweep";
  EXPECT_GE(seen.steps.size(), kStepsToSee) << "steps seen: " << seen.steps.size();
}

std::string PlatformName(const testing::TestParamInfo<Platform>& platform) {
  switch (platform.param) {
    case Platform::kX11:
      return "X11";
    case Platform::kWeston:
      return "Wayland";
    case Platform::kMutter:
      return "Mutter";
  }
  return "";
}

void PrintTo(Platform platform, std::ostream* out) {
  *out << PlatformName(testing::TestParamInfo<Platform>(platform, 0));
}

class SlowMotionTest : public testing::TestWithParam<Platform> {};

TEST_P(SlowMotionTest, EachDrawingStaysOnTheScreenSoThatTheSweepIsSeen) {
  XvfbDisplay display(24);
  if (GetParam() == Platform::kWeston) {
    WestonCompositor weston(display);
    WestonProgram program(weston, {}, {kSlowMotion});
    const auto capture = [&] {
      return program.CaptureClient().Crop(kPictureLeft, kPictureTop, kPictureWidth, kPictureHeight);
    };
    const auto click = [&] { program.Click(kDibButton); };
    CheckSweepIsSeen(capture, click);
    EXPECT_EQ(program.CloseByTitleBarAndCheck(), "");
    EXPECT_EQ(weston.Warnings(), "");
  } else if (GetParam() == Platform::kMutter) {
    MutterCompositor mutter(display);
    MutterProgram program(mutter, ReadPicture(SAMPLE_PICTURE_PATH), {}, {kSlowMotion});
    const auto capture = [&] {
      return program.CaptureClient().Crop(kPictureLeft, kPictureTop, kPictureWidth, kPictureHeight);
    };
    const auto click = [&] { program.Click(kDibButton); };
    CheckSweepIsSeen(capture, click);
    EXPECT_EQ(program.CloseByTitleBarAndCheck(), "");
    EXPECT_EQ(mutter.Warnings(), "");
  } else {
    BrightnessProgram program(display, {}, {kSlowMotion});
    const auto capture = [&] { return program.CapturePicture(); };
    const auto click = [&] { program.Click(kDibButton); };
    CheckSweepIsSeen(capture, click);
    EXPECT_EQ(program.CloseAndCheck(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Platforms, SlowMotionTest,
                         testing::Values(Platform::kX11, Platform::kWeston, Platform::kMutter),
                         PlatformName);

// One change at a time: after a first change, a second (the DIB button) is
// clicked, and while its held sweep is on its way the BitmapBits button is
// clicked and Ctrl+Z pressed. The second change runs to its end, then the
// BitmapBits change from its result, then the undo takes back that one
// change only; two more Ctrl+Z step back one change each, to the start.
// Every picture seen on the way is the picture at a flush point of one of
// the sweeps, or the one before or after it. The BitmapBits change's result
// shows only for one held drawing before the undo takes it back, which a
// loaded compositor may not put on the screen in time; that it ended is
// then read from the trace the program writes after each change.
struct ProgramUnderTest {
  std::function<XwdImage()> capture_picture;
  std::function<void(Point)> click;
  std::function<void(const std::vector<std::string>&)> press_keys;
  std::string trace;
};

constexpr int kChangesMade = 3;

// The trace file that a program under test writes (--trace).
std::string TracePath(const XvfbDisplay& display) {
  return (display.temp_dir() / "trace.json").string();
}

SweepSeen CheckSweep(const ProgramUnderTest& program, const XwdImage& before, const XwdImage& after,
                     const char* what) {
  SCOPED_TRACE(what);
  const SweepSeen seen = WatchSweep(program.capture_picture, before, after, kChangeShown);
  EXPECT_EQ(seen.stray, std::nullopt) << "a picture that is no step of the sweep";
  EXPECT_GE(seen.steps.size(), kStepsToSee) << "steps seen: " << seen.steps.size();
  return seen;
}

// What was seen after the BitmapBits click and the Ctrl+Z given during the
// second change, until the picture went back to the second change's result
// after the BitmapBits change's sweep (the undo): the steps of each sweep,
// whether the BitmapBits change's result showed, and a picture that is
// neither a step of the two sweeps in that order nor their start or result.
// Each result shows for one held drawing before the next queued action
// goes on, so a loaded compositor may not show it at all; a step of the
// BitmapBits sweep still shows that the second change had ended, since its
// columns not yet swept show that change's whole result.
struct QueuedSeen {
  std::set<int> second_steps;
  std::set<int> bits_steps;
  bool third_seen = false;
  bool undone = false;
  std::optional<std::string> stray;
};

QueuedSeen WatchQueuedChanges(const ProgramUnderTest& program, const XwdImage& first,
                              const XwdImage& second, const XwdImage& third) {
  QueuedSeen seen;
  WaitFor(
      [&] {
        const XwdImage now = program.capture_picture();
        if (const std::optional<int> swept = SweptColumns(first, second, now)) {
          if (!seen.bits_steps.empty() && !seen.stray) {
            seen.stray = "a step of the second change after the BitmapBits change had begun";
          }
          seen.second_steps.insert(*swept);
        } else if (const std::optional<int> bits = SweptColumns(second, third, now)) {
          seen.bits_steps.insert(*bits);
        } else if (now == third) {
          seen.third_seen = true;
        } else if (now == second) {
          if (!seen.bits_steps.empty() || seen.third_seen) return seen.undone = true;
        } else if (now != first && !seen.stray) {
          seen.stray = DescribeDifference(second, now);
        }
        return false;
      },
      2 * kChangeShown);
  return seen;
}

void CheckChangesWaitForTheRunningOne(const ProgramUnderTest& program) {
  const XwdImage start = program.capture_picture();
  const XwdImage first = Changed(start, "150");
  const XwdImage second = Changed(first, "150");
  const XwdImage third = Changed(second, "150");
  program.click(kDibButton);
  EXPECT_TRUE(CheckSweep(program, start, first, "the first change").reached_after)
      << "the first change did not end";
  program.click(kDibButton);
  ASSERT_TRUE(
      WaitFor([&] { return SweptColumns(first, second, program.capture_picture()).has_value(); },
              kChangeShown))
      << "the second change's sweep was not seen";
  program.click(kBitsButton);
  program.press_keys({"ctrl+z"});
  const QueuedSeen seen = WatchQueuedChanges(program, first, second, third);
  EXPECT_EQ(seen.stray, std::nullopt) << "a picture that is no step of either sweep";
  EXPECT_GE(seen.second_steps.size(), kStepsToSee)
      << "steps of the second change seen: " << seen.second_steps.size();
  EXPECT_GE(seen.bits_steps.size(), kStepsToSee)
      << "steps of the BitmapBits change seen: " << seen.bits_steps.size();
  EXPECT_TRUE(seen.undone) << "Ctrl+Z, pressed during the second change, did not take back "
                              "the BitmapBits change alone";
  EXPECT_TRUE(seen.third_seen ||
              WaitFor([&] { return TracedChanges(program.trace) == kChangesMade; }, kChangeShown))
      << "the BitmapBits change, clicked during the second, did not end: its result was "
         "neither seen nor traced";
  const auto shows = [&](const XwdImage& expected) {
    return WaitFor([&] { return program.capture_picture() == expected; }, kChangeShown);
  };
  program.press_keys({"ctrl+z"});
  EXPECT_TRUE(shows(first)) << "the second Ctrl+Z";
  program.press_keys({"ctrl+z"});
  EXPECT_TRUE(shows(start)) << "the third Ctrl+Z";
}

class OneChangeAtATimeTest : public testing::TestWithParam<Platform> {};

TEST_P(OneChangeAtATimeTest, ClicksAndUndoDuringAHeldSweepWaitForIt) {
  XvfbDisplay display(24);
  const std::string trace = TracePath(display);
  const std::vector<std::string> arguments{kSlowMotion, "--trace=" + trace};
  const auto under_test = [&trace](auto& program) {
    return ProgramUnderTest{
        .capture_picture =
            [&] {
              return program.CaptureClient().Crop(kPictureLeft, kPictureTop, kPictureWidth,
                                                  kPictureHeight);
            },
        .click = [&](Point place) { program.Click(place); },
        .press_keys = [&](const std::vector<std::string>& keys) { program.PressKeys(keys); },
        .trace = trace};
  };
  if (GetParam() == Platform::kWeston) {
    WestonCompositor weston(display);
    WestonProgram program(weston, {}, arguments);
    CheckChangesWaitForTheRunningOne(under_test(program));
    EXPECT_EQ(program.CloseByTitleBarAndCheck(), "");
    EXPECT_EQ(weston.Warnings(), "");
  } else if (GetParam() == Platform::kMutter) {
    MutterCompositor mutter(display);
    MutterProgram program(mutter, ReadPicture(SAMPLE_PICTURE_PATH), {}, arguments);
    CheckChangesWaitForTheRunningOne(under_test(program));
    EXPECT_EQ(program.CloseByTitleBarAndCheck(), "");
    EXPECT_EQ(mutter.Warnings(), "");
  } else {
    BrightnessProgram program(display, {}, arguments);
    CheckChangesWaitForTheRunningOne(
        {.capture_picture = [&] { return program.CapturePicture(); },
         .click = [&](Point place) { program.Click(place); },
         .press_keys = [&](const std::vector<std::string>& keys) { program.PressKeys(keys); },
         .trace = trace});
    EXPECT_EQ(program.CloseAndCheck(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Platforms, OneChangeAtATimeTest,
                         testing::Values(Platform::kX11, Platform::kWeston, Platform::kMutter),
                         PlatformName);

}  // namespace
}  // namespace xvfb
