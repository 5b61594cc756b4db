// Start-up failures of a forms program, each a plain message and status 1:
// the screen that cannot be shown on, and a main window that cannot be made
// (its picture unreadable, or no memory), reported by forms::Run itself.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "base/errors.h"
#include "platform/forms/application.h"
#include "platform/forms/form.h"
#include "platform/forms/form_description.h"
#include "tests/window/test_form.h"

namespace {

constexpr std::array<forms::ControlDescription, 1> kControls = {{
    {.name = "Picture1",
     .kind = forms::ControlKind::kPictureBox,
     .caption = "",
     .position = {0, 0, 630, 480},
     .tab_index = 0,
     .auto_redraw = true,
     .auto_size = true,
     .picture = ":/no/such/picture.jpg"},
}};

constexpr forms::FormDescription kFormWithoutItsPicture = forms::TestForm(kControls);

struct Outcome {
  int status;
  std::string error;
};

// forms::Run as a program named "program" runs it on the offscreen platform.
Outcome RunWith(const std::function<std::unique_ptr<forms::Form>()>& create_main_form) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::string name = "program";
  std::array<char*, 2> argv = {name.data(), nullptr};
  testing::internal::CaptureStderr();
  const int status = forms::Run(1, argv.data(), QString(), create_main_form);
  return {status, testing::internal::GetCapturedStderr()};
}

TEST(StartUpTest, AWindowThatCannotBeMadeIsReportedPlainly) {
  struct Case {
    const char* what;
    std::function<std::unique_ptr<forms::Form>()> create;
    std::string said;
  };
  const Case cases[] = {
      {"picture unreadable", [] { return std::make_unique<forms::Form>(kFormWithoutItsPicture); },
       "program: the window could not be created: The picture :/no/such/picture.jpg could not be "
       "read.\n"},
      {"no memory", []() -> std::unique_ptr<forms::Form> { throw std::bad_alloc(); },
       "program: the window could not be created: There was not enough memory to finish the "
       "operation. Nothing more was changed.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome outcome = RunWith(c.create);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.error.find(c.said), std::string::npos) << outcome.error;
  }
}

TEST(StartUpTest, ScreensTooPoorToPaintOnAreRefused) {
  for (const int depth : {1, 4, 8, 12, 14}) {
    const std::optional<std::string> said = forms::UnusableScreen(depth);
    ASSERT_TRUE(said.has_value()) << depth;
    EXPECT_NE(said->find(std::to_string(depth) + " bits per pixel"), std::string::npos) << *said;
  }
  EXPECT_NE(forms::UnusableScreen(std::nullopt).value_or("").find("no screen"), std::string::npos);
  for (const int depth : {15, 16, 24, 30, 32}) EXPECT_FALSE(forms::UnusableScreen(depth)) << depth;
}

}  // namespace
