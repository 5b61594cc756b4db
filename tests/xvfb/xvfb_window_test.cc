// brightness-example on a real X server at 24, 16 and 15 bits per pixel, used
// as a user uses it: both buttons with the text "150", then the text "50",
// each result checked pixel by pixel against the level table applied to the
// picture captured at start; the DIB button pressed from the keyboard; and
// undo and revert from the keyboard.
// With BRIGHTNESS_SCREENSHOT=path set, the window after the first change at
// 24 bits is saved there as PNG.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/errors.h"
#include "tests/xvfb/brightness_program.h"
#include "tests/xvfb/x_display.h"
#include "tests/xvfb/xwd_image.h"

namespace xvfb {
namespace {

constexpr milliseconds kChangeShown(60000);

brightness::BrightnessTable Table(const std::string& text) {
  const auto table = TableForText(text);
  if (!table) throw base::Error("no table for " + text);
  return *table;
}

class XvfbWindowTest : public testing::TestWithParam<int> {};

TEST_P(XvfbWindowTest, ButtonsChangeThePictureThroughTheLevelTable) {
  const int depth = GetParam();
  XvfbDisplay display(depth);
  BrightnessProgram program(display);

  const XwdImage window = program.CaptureWindow();
  EXPECT_EQ(window.width, kClientWidth);
  EXPECT_EQ(window.height, kClientHeight);
  EXPECT_EQ(window.depth, depth);
  const XwdImage start = program.CapturePicture();

  // The DIB button with "150" and auto-redraw on.
  program.Click(kDibButton);
  const XwdImage after_dib = ApplyTable(start, Table("150"));
  ASSERT_NE(after_dib, start) << "the start picture is one the change leaves as it is";
  ASSERT_EQ(program.WaitForPicture(after_dib, kChangeShown), std::nullopt)
      << "after the DIB button";
  if (const char* path = std::getenv("BRIGHTNESS_SCREENSHOT"); path != nullptr && depth == 24) {
    ASSERT_TRUE(SavePng(program.CaptureWindow(), path)) << "cannot write " << path;
  }

  // The BitmapBits button: compounds at 24 bits; refused with a message at
  // 16 and 15, whose device bitmaps have 16 bits per pixel.
  program.Click(kBitsButton);
  XwdImage expected = after_dib;
  if (depth == 16 || depth == 15) {
    EXPECT_EQ(program.DismissMessageBox(), "");
  } else {
    expected = ApplyTable(after_dib, Table("150"));
  }
  ASSERT_EQ(program.WaitForPicture(expected, kChangeShown), std::nullopt)
      << "after the BitmapBits button";
  EXPECT_TRUE(program.MessageBoxes().empty());

  // A new text, typed over the old one, used by the DIB button.
  program.TypeText("50");
  program.Click(kDibButton);
  expected = ApplyTable(expected, Table("50"));
  ASSERT_EQ(program.WaitForPicture(expected, kChangeShown), std::nullopt) << "after the text 50";

  EXPECT_EQ(program.CheckAlive(), "");
  EXPECT_EQ(program.CloseAndCheck(), "");
}

// As on every desktop: the picture box has the focus at start, Tab moves it
// to the DIB button, and Return presses that button.
TEST(XvfbKeyboardTest, ReturnPressesTheFocusedDibButton) {
  XvfbDisplay display(24);
  BrightnessProgram program(display);
  const XwdImage start = program.CapturePicture();
  // A click on the picture makes the window active and leaves the focus
  // where it starts, on the picture box; the picture does not take clicks.
  program.Click(kPictureBox);
  program.PressKeys({"Tab", "Return"});
  const XwdImage expected = ApplyTable(start, Table("150"));
  ASSERT_NE(expected, start);
  ASSERT_EQ(program.WaitForPicture(expected, kChangeShown), std::nullopt);
  EXPECT_TRUE(program.MessageBoxes().empty());
  EXPECT_EQ(program.CloseAndCheck(), "");
}

// Undo and revert from the keyboard: Ctrl+Z back to the start, through the
// black picture of a mistyped percentage, Ctrl+Shift+Z forward again, and
// "Revert to the starting picture" chosen by its access key in the
// picture's context menu, opened by the Menu key and by Shift+F10.
TEST(XvfbKeyboardTest, UndoAndRevertBringBackTheStartingPicture) {
  XvfbDisplay display(24);
  BrightnessProgram program(display);
  const XwdImage start = program.CapturePicture();
  program.Click(kDibButton);
  const XwdImage brighter = ApplyTable(start, Table("150"));
  ASSERT_EQ(program.WaitForPicture(brighter, kChangeShown), std::nullopt);
  program.TypeText("abc");
  program.Click(kBitsButton);
  const XwdImage black = ApplyTable(brighter, Table("abc"));
  ASSERT_NE(black, brighter);
  ASSERT_EQ(program.WaitForPicture(black, kChangeShown), std::nullopt);
  program.Click(kPictureBox);  // the focus away from the text box
  struct Step {
    std::vector<std::string> keys;
    const XwdImage& shown;
  };
  const Step steps[] = {
      {{"ctrl+z"}, brighter},      {{"ctrl+z"}, start},    {{"ctrl+shift+z"}, brighter},
      {{"ctrl+shift+z"}, black},   {{"Menu", "v"}, start}, {{"ctrl+z"}, black},
      {{"shift+F10", "v"}, start},
  };
  for (const Step& step : steps) {
    program.PressKeys(step.keys);
    ASSERT_EQ(program.WaitForPicture(step.shown, kChangeShown), std::nullopt) << step.keys[0];
  }
  EXPECT_TRUE(program.MessageBoxes().empty());
  EXPECT_EQ(program.CheckAlive(), "");
  EXPECT_EQ(program.CloseAndCheck(), "");
}

INSTANTIATE_TEST_SUITE_P(Depths, XvfbWindowTest, testing::Values(24, 16, 15),
                         [](const testing::TestParamInfo<int>& depth_info) {
                           return std::to_string(depth_info.param) + "Bits";
                         });

}  // namespace
}  // namespace xvfb
