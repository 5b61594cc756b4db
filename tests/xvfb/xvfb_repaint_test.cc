// The window's repaints on a real X server: the in-process check of every
// drawing of both changes (tests/window/repaint_region_test) run against an
// Xvfb of its own at 24 and 16 bits per pixel and at scales 1, 1.5 and 2,
// where the pixels read back are the X window's and a message box really
// covers it.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "tests/xvfb/child_process.h"
#include "tests/xvfb/x_display.h"

namespace xvfb {
namespace {

// A display depth and a scale factor, as QT_SCALE_FACTOR takes it.
using Setting = std::tuple<int, std::string>;

class XvfbRepaintTest : public testing::TestWithParam<Setting> {};

TEST_P(XvfbRepaintTest, EveryDrawingShowsWhatAWholeRepaintShows) {
  const auto [depth, scale] = GetParam();
  const XvfbDisplay display(depth);
  EnvironmentOverrides environment = display.Environment();
  environment["QT_SCALE_FACTOR"] = scale;
  const ToolResult result = RunTool({REPAINT_REGION_TEST_PATH}, environment, milliseconds(120000));
  EXPECT_TRUE(result.Succeeded()) << (result.timed_out ? "timed out; " : "")
                                  << result.status.Describe() << "\n"
                                  << result.out << result.err << display.DescribeServer();
}

INSTANTIATE_TEST_SUITE_P(Settings, XvfbRepaintTest,
                         testing::Combine(testing::Values(24, 16),
                                          testing::Values<std::string>("1", "1.5", "2")),
                         [](const testing::TestParamInfo<Setting>& param_info) {
                           std::string scale = std::get<1>(param_info.param);
                           for (char& c : scale) c = c == '.' ? '_' : c;
                           return std::to_string(std::get<0>(param_info.param)) + "BitsAtScale" +
                                  scale;
                         });

}  // namespace
}  // namespace xvfb
