// What the two changes say they cost: each part holds the time of the calls
// made in it, the drawings are counted and timed apart from the parts, and
// the time a drawing is held on the screen is in no figure. Calls and
// drawings are made to take at least a known time, so each check is a bound
// that holds however loaded the machine is.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bitmap/bitmap_bits.h"
#include "bitmap/change_cost.h"
#include "bitmap/dib_transfer.h"
#include "brightness/pixel_array.h"
#include "platform/surface/picture_box.h"
#include "tests/bitmap/recording_surface.h"

namespace bitmap_test {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

constexpr milliseconds kCallTime{1};

enum class Method { kDib, kBitmapBits };

struct Case {
  Method method;
  bool auto_redraw;
  int64_t drawings;
};
constexpr Case kCases[] = {
    {Method::kDib, true, 17},
    {Method::kDib, false, 1},
    {Method::kBitmapBits, true, 17},
    {Method::kBitmapBits, false, 1},
};

std::string Name(const Case& c) {
  return std::string(c.method == Method::kDib ? "DIB" : "BitmapBits") + ", auto-redraw " +
         (c.auto_redraw ? "on" : "off");
}

bitmap::ChangeCost Change(Method method, bitmap::PictureSurface& surface) {
  brightness::PixelArray pixel_data;
  if (method == Method::kDib) {
    return bitmap::DrawDIBSectionBrightness(surface, surface, 1.5f, pixel_data);
  }
  return bitmap::DrawBitmapBitsBrightness(surface, 1.5f);
}

// A box of the window's picture size at 32 bits in the case's mode.
std::unique_ptr<surface::PictureBox> Box(const Case& c, surface::PictureBox::Repaint repaint = {}) {
  auto box = std::make_unique<surface::PictureBox>(400, 300, 32, std::move(repaint));
  box->SetAutoRedraw(c.auto_redraw ? bitmap::kTrue : bitmap::kFalse);
  return box;
}

TEST(ChangeCostTest, CountsTheDrawingsAndTimesThemApartFromTheParts) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(Name(c));
    const auto box_owner =
        Box(c, [](const surface::Region&) { std::this_thread::sleep_for(kCallTime); });
    surface::PictureBox& box = *box_owner;
    const bitmap::DrawingTally before = box.Drawings();
    const bitmap::ChangeCost cost = Change(c.method, box);

    EXPECT_EQ(cost.drawings, c.drawings);
    EXPECT_EQ(box.Drawings().count - before.count, c.drawings);
    EXPECT_GE(cost.drawing, c.drawings * kCallTime);
    EXPECT_EQ(cost.drawing, box.Drawings().drawing - before.drawing);
    for (const nanoseconds part : {cost.read, cost.sweep, cost.write_back}) {
      EXPECT_GT(part.count(), 0);
    }
    EXPECT_EQ(cost.Own(), cost.read + cost.sweep + cost.write_back);
    // Were a drawing also counted in a part, the two would exceed the whole.
    EXPECT_GE(cost.whole, cost.Own() + cost.drawing);
  }
}

// The sweep calls only ScaleWidth, ScaleHeight and AutoRedraw; reading and
// writing back call Image, which the sweep never does.
TEST(ChangeCostTest, EachPartHoldsTheCallsMadeInIt) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(Name(c));
    const auto box = Box(c);
    RecordingSurface recorder(*box);
    recorder.Delay(Call::kImage, kCallTime);
    recorder.Delay(Call::kScaleWidth, kCallTime);
    recorder.Delay(Call::kScaleHeight, kCallTime);
    const bitmap::ChangeCost cost = Change(c.method, recorder);

    const auto& calls = recorder.calls();
    const auto sweep_start = std::find(calls.begin(), calls.end(), Call::kScaleWidth);
    ASSERT_NE(sweep_start, calls.end());
    const auto read_images = std::count(calls.begin(), sweep_start, Call::kImage);
    const auto written_images = std::count(sweep_start, calls.end(), Call::kImage);
    EXPECT_GE(read_images, 1);
    EXPECT_GE(written_images, c.drawings);
    EXPECT_GE(cost.read, read_images * kCallTime);
    EXPECT_GE(cost.sweep, 2 * kCallTime);
    EXPECT_GE(cost.write_back, written_images * kCallTime);
    EXPECT_GE(cost.whole, cost.Own() + cost.drawing);
  }
}

TEST(ChangeCostTest, TheTimeADrawingIsHeldIsInNoFigure) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(Name(c));
    const auto box_owner = Box(c);
    surface::PictureBox& box = *box_owner;
    int holds = 0;
    box.SetHold([&holds] {
      ++holds;
      std::this_thread::sleep_for(kCallTime);
    });
    const nanoseconds held_before = box.Drawings().held;
    const auto start = std::chrono::steady_clock::now();
    const bitmap::ChangeCost cost = Change(c.method, box);
    const nanoseconds elapsed = std::chrono::steady_clock::now() - start;
    const nanoseconds held = box.Drawings().held - held_before;

    EXPECT_EQ(holds, c.drawings);
    EXPECT_GE(held, c.drawings * kCallTime);
    // Were the holds in the whole, the whole and the holds would exceed the
    // time the call took; were they in a part, the parts the whole.
    EXPECT_LE(cost.whole + held, elapsed);
    EXPECT_GE(cost.whole, cost.Own() + cost.drawing);
  }
}

// The steps are the timeline the figures are sums of: the reading, then
// sweep blocks with a write-back and its drawing after each flush point, one
// after another with no gap, ending where the whole ends; held time is on
// no step's clock either.
TEST(ChangeCostTest, TheStepsTileTheChangeAndAddUpToItsParts) {
  using Kind = bitmap::ChangeStep::Kind;
  for (const Case& c : kCases) {
    SCOPED_TRACE(Name(c));
    const auto box_owner = Box(c);
    surface::PictureBox& box = *box_owner;
    box.SetHold([] { std::this_thread::sleep_for(kCallTime); });
    const bitmap::ChangeCost cost = Change(c.method, box);

    std::vector<Kind> expected = {Kind::kReading, Kind::kSweep};
    for (int64_t i = 0; i < c.drawings; ++i) {
      expected.insert(expected.end(), {Kind::kWriteBack, Kind::kDrawing, Kind::kSweep});
    }
    std::vector<Kind> kinds;
    nanoseconds sums[4] = {};
    int64_t drawings = 0;
    nanoseconds end = cost.steps.empty() ? nanoseconds{0} : cost.steps.front().begin;
    for (const bitmap::ChangeStep& step : cost.steps) {
      kinds.push_back(step.kind);
      EXPECT_EQ(step.begin, end);
      EXPECT_GE(step.length.count(), 0);
      end = step.begin + step.length;
      sums[static_cast<int>(step.kind)] += step.length;
      drawings += step.drawings;
    }
    EXPECT_EQ(kinds, expected);
    EXPECT_GE(cost.steps.front().begin.count(), 0);
    EXPECT_EQ(end, cost.whole);
    EXPECT_EQ(sums[static_cast<int>(Kind::kReading)], cost.read);
    EXPECT_EQ(sums[static_cast<int>(Kind::kSweep)], cost.sweep);
    EXPECT_EQ(sums[static_cast<int>(Kind::kWriteBack)], cost.write_back);
    EXPECT_EQ(sums[static_cast<int>(Kind::kDrawing)], cost.drawing);
    EXPECT_EQ(drawings, cost.drawings);
  }
}

// The sweep stops at the picture's last column however wide the scale is, and
// so does the room kept for its steps: a scale of two billion columns on the
// window's picture keeps no more steps than its 400 columns need.
TEST(ChangeCostTest, TheStepsKeptAreBoundedByThePictureNotTheScale) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(Name(c));
    const auto box = Box(c);
    box->SetScaleSize(2.0e9f, 300.0f);
    const bitmap::ChangeCost cost = Change(c.method, *box);
    EXPECT_EQ(cost.drawings, c.drawings);
    EXPECT_LE(cost.steps.capacity(), size_t{4096});
  }
}

}  // namespace
}  // namespace bitmap_test
