// Start-up failures of a forms program, each a plain message and status 1:
// the screen that cannot be shown on, and a main window that cannot be made
// (its picture unreadable, or no memory), reported by forms::Run itself.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "platform/forms/application.h"
#include "platform/forms/form.h"
#include "platform/forms/form_description.h"
#include "platform/forms/start_up.h"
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

// What Qt logs when its platform cannot start, read into a sentence that
// names what failed: each case the warnings Qt gave (category, text), the
// environment, the -display value, and what the sentence must be.
TEST(StartUpTest, APlatformThatCannotStartIsNamed) {
  constexpr char kFatal[] =
      "This application failed to start because no Qt platform plugin could be initialized. "
      "Reinstalling the application may fix this problem.\n\nAvailable platform plugins are: "
      "offscreen, xcb, wayland.\n";
  const forms::QtMessage x_failed{"qt.qpa.plugin",
                                  "Could not load the Qt platform plugin \"xcb\" in \"\" even "
                                  "though it was found."};
  const forms::QtMessage wayland_failed{"qt.qpa.plugin",
                                        "Could not load the Qt platform plugin \"wayland\" in "
                                        "\"\" even though it was found."};
  const forms::QtMessage no_wl_display{"default",
                                       "Failed to create wl_display (No such file or directory)"};
  struct Case {
    const char* what;
    std::vector<forms::QtMessage> warnings;
    std::map<std::string, std::string> environment;
    std::optional<std::string_view> display_option;
    std::string said;
  };
  const Case cases[] = {
      {"plugin not installed",
       {{"qt.qpa.plugin", "Could not find the Qt platform plugin \"nosuch\" in \"\""}},
       {},
       std::nullopt,
       "Qt's platform plugin \"nosuch\" is not installed, so there is nowhere to show the window. "
       "The installed ones are: offscreen, xcb, wayland."},
      {"X display named by Qt",
       {{"qt.qpa.xcb", "could not connect to display :97"}, x_failed},
       {{"DISPLAY", ":91"}},
       ":97",
       "the X display \":97\" could not be opened, so there is nowhere to show the window."},
      {"X display from -display, Qt naming none",
       {x_failed},
       {{"DISPLAY", ":91"}},
       ":97",
       "the X display \":97\" could not be opened, so there is nowhere to show the window."},
      {"X display from DISPLAY",
       {x_failed},
       {{"DISPLAY", ":91"}},
       std::nullopt,
       "the X display \":91\" could not be opened, so there is nowhere to show the window."},
      {"no X display",
       {{"qt.qpa.xcb", "could not connect to display "}, x_failed},
       {},
       std::nullopt,
       "no X display is named (DISPLAY is not set), so there is nowhere to show the window."},
      {"Wayland socket",
       {no_wl_display, wayland_failed},
       {{"WAYLAND_DISPLAY", "w-1"}, {"XDG_RUNTIME_DIR", "/run/user/7"}},
       std::nullopt,
       "the Wayland display \"w-1\" could not be reached (no socket at /run/user/7/w-1), so there "
       "is nowhere to show the window."},
      {"Wayland's default socket",
       {no_wl_display, wayland_failed},
       {{"XDG_RUNTIME_DIR", "/run/user/7"}},
       std::nullopt,
       "the Wayland display \"wayland-0\" could not be reached (no socket at "
       "/run/user/7/wayland-0), so there is nowhere to show the window."},
      {"Wayland socket by its path",
       {no_wl_display, wayland_failed},
       {{"WAYLAND_DISPLAY", "/tmp/w"}},
       std::nullopt,
       "the Wayland display \"/tmp/w\" could not be reached (no socket at /tmp/w), so there is "
       "nowhere to show the window."},
      {"Wayland without its runtime folder",
       {no_wl_display, wayland_failed},
       {{"WAYLAND_DISPLAY", "w-1"}},
       std::nullopt,
       "the Wayland display \"w-1\" could not be reached (XDG_RUNTIME_DIR, the folder of its "
       "socket, is not set), so there is nowhere to show the window."},
      {"Wayland, then X11",
       {no_wl_display, wayland_failed, {"qt.qpa.xcb", "could not connect to display "}, x_failed},
       {{"WAYLAND_DISPLAY", "w-1"}, {"XDG_RUNTIME_DIR", "/r"}},
       std::nullopt,
       "the Wayland display \"w-1\" could not be reached (no socket at /r/w-1), and no X display "
       "is named (DISPLAY is not set), so there is nowhere to show the window."},
      {"another plugin that does not start",
       {{"qt.qpa.plugin",
         "Could not load the Qt platform plugin \"eglfs\" in \"\" even though it was found."}},
       {},
       std::nullopt,
       "Qt's platform plugin \"eglfs\" could not be started, so there is nowhere to show the "
       "window."},
      {"nothing recognised: Qt's message whole",
       {},
       {},
       std::nullopt,
       std::string("the window system could not be reached, so there is nowhere to show the "
                   "window (") +
           kFatal + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto environment = [&c](const char* name) -> const char* {
      const auto found = c.environment.find(name);
      return found != c.environment.end() ? found->second.c_str() : nullptr;
    };
    EXPECT_EQ(forms::DescribeStartUpFailure(c.warnings, kFatal, environment, c.display_option),
              c.said);
  }
}

TEST(StartUpTest, DisplayOptionIsTakenFromTheCommandLine) {
  std::string program = "program", option = "-display", value = ":5", other = "-style";
  std::array<char*, 5> with = {program.data(), other.data(), option.data(), value.data(), nullptr};
  EXPECT_EQ(forms::DisplayOption(4, with.data()), ":5");
  std::array<char*, 3> without_value = {program.data(), option.data(), nullptr};
  EXPECT_EQ(forms::DisplayOption(2, without_value.data()), std::nullopt);
}

}  // namespace
