// The teardown bound: armed on Wayland's plugins only, and when a teardown
// hangs (here a destructor that never returns), one line says so and the
// process ends with its own status; a teardown that ends leaves nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "platform/forms/teardown_bound.h"

namespace {

using std::chrono::milliseconds;

TEST(TeardownBoundTest, ArmedOnWaylandOnly) {
  struct Case {
    std::string_view platform;
    bool bounded;
  };
  constexpr Case kCases[] = {
      {"wayland", true},    {"wayland-egl", true}, {"xcb", false},
      {"offscreen", false}, {"minimal", false},    {"", false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(forms::TeardownNeedsBound(c.platform), c.bounded) << c.platform;
  }
}

// An object whose destructor waits for ever, as a teardown stuck on a lock.
class StuckOnDestruction {
 public:
  ~StuckOnDestruction() {
    std::unique_lock lock(mutex_);
    never_.wait(lock, [] { return false; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable never_;
};

TEST(TeardownBoundDeathTest, AHangingTeardownIsEndedAndSaysSo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const forms::TeardownBound bound("program", milliseconds(200));
        const StuckOnDestruction stuck;
      },
      testing::ExitedWithCode(forms::kTeardownTimedOutStatus),
      "^program: the program's teardown took longer than 200 ms after its window closed \\(Qt's "
      "platform plugin may be stuck stopping its threads\\); the process was ended with status "
      "124\\.\n$");
}

// A teardown that ends well within its bound.
void TearDownInTime() { const forms::TeardownBound bound("program", std::chrono::seconds(60)); }

TEST(TeardownBoundDeathTest, ATeardownThatEndsLeavesNoLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TearDownInTime();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "^$");
}

}  // namespace
