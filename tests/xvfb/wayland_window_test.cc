// brightness-example as a Wayland client of weston: on weston's X11 back end
// on an Xvfb, driven through the compositor with xdotool as a user drives
// it, and on its headless back end at output scale 2. The picture is
// compared pixel by pixel with the sample picture as Qt reads it, point
// sampled at the window's scale; weston's and the program's output must hold
// no warning.
#include <gtest/gtest.h>

#include "tests/xvfb/brightness_program.h"
#include "tests/xvfb/scaled_picture.h"
#include "tests/xvfb/weston_compositor.h"
#include "tests/xvfb/weston_program.h"
#include "tests/xvfb/x_display.h"

namespace xvfb {
namespace {

constexpr milliseconds kChangeShown(60000);

// The picture region of the client area, compared with `picture` enlarged
// `ratio` times.
auto ShowsPicture(const XwdImage& picture, double ratio) {
  return [&picture, ratio](const XwdImage& client) {
    return DescribeScaledDifference(picture, client,
                                    {.left = kPictureLeft, .top = kPictureTop, .ratio = ratio});
  };
}

TEST(WaylandWindowTest, StartsWithThePictureExact) {
  XvfbDisplay display(24);
  WestonCompositor weston(display);
  WestonProgram program(weston);
  EXPECT_EQ(program.client().width(), kClientWidth);
  EXPECT_EQ(program.client().height(), kClientHeight);
  const XwdImage sample = ReadPicture(SAMPLE_PICTURE_PATH);
  EXPECT_EQ(ShowsPicture(sample, 1)(program.CaptureClient()), std::nullopt);
  EXPECT_EQ(program.CloseByTitleBarAndCheck(), "");
  EXPECT_EQ(weston.Warnings(), "");
}

TEST(WaylandWindowTest, HeadlessAtScaleTwoShowsEachPixelAsABlock) {
  WestonCompositor weston(1600, 1200, 2);
  WestonProgram program(weston);
  EXPECT_EQ(program.client().width(), kClientWidth);
  EXPECT_EQ(program.client().height(), kClientHeight);
  const XwdImage sample = ReadPicture(SAMPLE_PICTURE_PATH);
  EXPECT_EQ(ShowsPicture(sample, 2)(program.CaptureClient()), std::nullopt);
  EXPECT_EQ(program.TerminateAndCheck(), "");
  EXPECT_EQ(weston.Warnings(), "");
}

}  // namespace
}  // namespace xvfb
