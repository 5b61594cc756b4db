// A long run of random user actions on brightness-example at 24 and at 16
// bits per pixel: clicks on both buttons and the check box, and texts typed
// into the text box (numbers, negatives, the empty text, words, non-ASCII
// text, numbers that overflow, a number of 10,000 digits). After every
// action the program must run, its window answer, and any message box go
// with Return; the picture is checked against a model of the changes. The
// run is bounded to about a minute; the seed is printed, and
// BRIGHTNESS_SEED=N repeats a run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/xvfb/brightness_program.h"
#include "tests/xvfb/x_display.h"
#include "tests/xvfb/xwd_image.h"

namespace xvfb {
namespace {

constexpr int kMaxActions = 300;
constexpr auto kActionBudget = std::chrono::seconds(45);
constexpr milliseconds kChangeShown(60000);

// What the program's picture holds: the persistent picture that the next
// change starts from, and what the screen shows. `shown` is unknown after a
// message box covered a picture that differed from the persistent one,
// since the uncovered part may be repainted from the persistent picture.
struct PictureModel {
  XwdImage persistent;
  std::optional<XwdImage> shown;
  bool auto_redraw = true;
  std::string text = "150";
  int depth = 24;

  // Returns whether the program reports an error in a message box.
  bool ClickDib() {
    const auto table = TableForText(text);
    if (!table) return CoveredByBox();
    if (auto_redraw) {
      persistent = ApplyTable(persistent, *table);
      shown = persistent;
    } else {
      shown = ApplyTable(persistent, *table);
    }
    return false;
  }

  bool ClickBits() {
    const auto table = TableForText(text);
    if (!table || depth == 16) return CoveredByBox();
    persistent = ApplyTable(persistent, *table);
    shown = persistent;
    return false;
  }

  bool CoveredByBox() {
    if (shown != persistent) shown.reset();
    return true;
  }
};

std::string RandomText(std::mt19937& random, int& long_texts_left) {
  static const std::vector<std::string> kTexts{"150",
                                               "100",
                                               "50",
                                               "99.5",
                                               "101",
                                               "120",
                                               "80",
                                               "100.5",
                                               "110",
                                               "90",
                                               "150abc",
                                               " 75",
                                               "200",
                                               "-50",
                                               "",
                                               "abc",
                                               "\xc3\xbcn\xc3\xaf"
                                               "c\xc3\xb6"
                                               "d\xc3\xa9",
                                               "150\xc3\xbc",
                                               "0",
                                               "1" + std::string(39, '0'),
                                               "10000000000",
                                               "-10000000000"};
  if (long_texts_left > 0 && std::uniform_int_distribution<int>(0, 99)(random) == 0) {
    --long_texts_left;
    std::string digits = "1";
    std::uniform_int_distribution<int> digit(0, 9);
    while (digits.size() < 10000) digits.push_back(static_cast<char>('0' + digit(random)));
    return digits;
  }
  return kTexts[std::uniform_int_distribution<size_t>(0, kTexts.size() - 1)(random)];
}

std::string Shorten(const std::string& text) {
  return text.size() <= 40 ? text
                           : text.substr(0, 12) + "... (" + std::to_string(text.size()) + " chars)";
}

uint32_t SeedFromEnvironment() {
  if (const char* seed = std::getenv("BRIGHTNESS_SEED"); seed != nullptr) {
    return static_cast<uint32_t>(std::stoul(seed));
  }
  return std::random_device{}();
}

class XvfbLongRunTest : public testing::TestWithParam<int> {};

TEST_P(XvfbLongRunTest, RandomActionsKeepTheProgramAliveAndThePictureRight) {
  const int depth = GetParam();
  const uint32_t seed = SeedFromEnvironment();
  std::cout << "seed " << seed << " (BRIGHTNESS_SEED=" << seed << " repeats this run)\n";
  std::mt19937 random(seed);

  XvfbDisplay display(depth);
  BrightnessProgram program(display);
  PictureModel model{.persistent = program.CapturePicture(), .shown = {}, .depth = depth};
  model.shown = model.persistent;

  std::vector<std::string> done;
  const auto history = [&] {
    std::ostringstream text;
    text << "seed " << seed << "; last actions:";
    for (size_t i = done.size() > 12 ? done.size() - 12 : 0; i < done.size(); ++i) {
      text << "\n  " << i + 1 << ": " << done[i];
    }
    return text.str();
  };

  // Runs one action, then checks the program and the picture.
  const auto act = [&](const std::string& what, const auto& action) -> bool {
    done.push_back(what);
    const bool box = action();
    if (box) {
      const std::string dismissed = program.DismissMessageBox();
      if (!dismissed.empty()) {
        ADD_FAILURE() << dismissed << "\n" << history();
        return false;
      }
    }
    if (model.shown) {
      if (const auto difference = program.WaitForPicture(*model.shown, kChangeShown)) {
        ADD_FAILURE() << "picture: " << *difference << "\n" << history();
        return false;
      }
    }
    if (!box && !program.MessageBoxes().empty()) {
      ADD_FAILURE() << "an unexpected message box\n" << history();
      return false;
    }
    if (const std::string alive = program.CheckAlive(); !alive.empty()) {
      ADD_FAILURE() << alive << "\n" << history();
      return false;
    }
    return true;
  };

  int long_texts_left = 2;
  int counts[4] = {};
  const auto start = Clock::now();
  bool ok = true;
  int actions = 0;
  for (; ok && actions < kMaxActions && Clock::now() - start < kActionBudget; ++actions) {
    const int kind = std::discrete_distribution<int>({3, 3, 2, 2})(random);
    ++counts[kind];
    switch (kind) {
      case 0: {
        const std::string text = RandomText(random, long_texts_left);
        ok = act("type \"" + Shorten(text) + "\"", [&] {
          program.TypeText(text, text.size() > 100 ? 0 : 12);
          model.text = text;
          return false;
        });
        break;
      }
      case 1:
        ok = act("click the DIB button", [&] {
          program.Click(kDibButton);
          return model.ClickDib();
        });
        break;
      case 2:
        ok = act("click the BitmapBits button", [&] {
          program.Click(kBitsButton);
          return model.ClickBits();
        });
        break;
      default:
        ok = act("click the check box", [&] {
          program.Click(kAutoRedrawBox);
          model.auto_redraw = !model.auto_redraw;
          return false;
        });
        break;
    }
  }
  const auto spent = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
  std::cout << actions << " actions in " << spent.count() << " ms: " << counts[0] << " texts, "
            << counts[1] << " DIB clicks, " << counts[2] << " BitmapBits clicks, " << counts[3]
            << " check box clicks; " << 2 - long_texts_left << " texts of 10,000 digits\n";
  ASSERT_TRUE(ok);

  // The identity table shows the persistent picture whatever the mode.
  ASSERT_TRUE(act("type \"100\"", [&] {
    program.TypeText("100");
    model.text = "100";
    return false;
  }));
  ASSERT_TRUE(act("click the DIB button", [&] {
    program.Click(kDibButton);
    return model.ClickDib();
  }));
  ASSERT_EQ(model.shown, model.persistent);
  EXPECT_EQ(program.CloseAndCheck(), "") << history();
}

INSTANTIATE_TEST_SUITE_P(Depths, XvfbLongRunTest, testing::Values(24, 16),
                         [](const testing::TestParamInfo<int>& depth_info) {
                           return std::to_string(depth_info.param) + "Bits";
                         });

}  // namespace
}  // namespace xvfb
