// Region: it covers every pixel added to it, keeps no rectangle inside
// another, and past its few rectangles merges them into their bounds.
#include "platform/surface/region.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"

namespace {

bool Holds(const gdi::PixelRect& r, int32_t x, int32_t y) {
  return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
}

bool Holds(const surface::Region& region, int32_t x, int32_t y) {
  for (const gdi::PixelRect& r : region.Rects()) {
    if (Holds(r, x, y)) return true;
  }
  return false;
}

bool Inside(const gdi::PixelRect& inner, const gdi::PixelRect& outer) {
  return outer.left <= inner.left && outer.top <= inner.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

TEST(Region, StartsEmptyAndIgnoresEmptyRectangles) {
  surface::Region region;
  EXPECT_TRUE(region.Empty());
  region.Add(gdi::PixelRect{});
  region.Add(gdi::PixelRect{3, 3, 3, 9});
  region.Add(gdi::PixelRect{5, 2, 4, 6});
  EXPECT_TRUE(region.Empty());
  EXPECT_EQ(region.Bounds(), gdi::PixelRect{});
}

TEST(Region, KeepsApartRectanglesApartAndDropsOnesInsideOthers) {
  surface::Region region;
  region.Add(gdi::PixelRect{0, 0, 2, 2});
  region.Add(gdi::PixelRect{10, 10, 12, 12});
  region.Add(gdi::PixelRect{1, 1, 2, 2});  // inside the first
  ASSERT_EQ(region.Rects().size(), 2u);
  region.Add(gdi::PixelRect{0, 0, 20, 20});  // holds both
  ASSERT_EQ(region.Rects().size(), 1u);
  EXPECT_EQ(region.Rects()[0], (gdi::PixelRect{0, 0, 20, 20}));
  region.Clear();
  EXPECT_TRUE(region.Empty());
}

// Random rectangles, many more than the region keeps: every added pixel
// stays covered, the bounds are exactly those of what was added, and no
// rectangle lies inside another.
TEST(Region, CoversEveryPixelAdded) {
  constexpr int32_t kSize = 24;
  std::mt19937 engine(7);
  std::uniform_int_distribution<int32_t> coordinate(0, kSize);
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    surface::Region region;
    surface::Region other;
    std::vector<gdi::PixelRect> added;
    gdi::PixelRect bounds;
    for (int n = round % 13; n > 0; --n) {
      const int32_t a = coordinate(engine), b = coordinate(engine);
      const int32_t c = coordinate(engine), d = coordinate(engine);
      const gdi::PixelRect r{std::min(a, b), std::min(c, d), std::max(a, b), std::max(c, d)};
      (n % 3 == 0 ? other : region).Add(r);
      added.push_back(r);
      bounds = bounds.Hull(r);
    }
    region.Add(other);
    EXPECT_EQ(region.Bounds(), bounds);
    EXPECT_LE(region.Rects().size(), surface::Region::kMaxRects);
    for (int32_t y = 0; y < kSize; ++y) {
      for (int32_t x = 0; x < kSize; ++x) {
        bool in_added = false;
        for (const gdi::PixelRect& r : added) in_added = in_added || Holds(r, x, y);
        EXPECT_TRUE(!in_added || Holds(region, x, y)) << x << ", " << y;
        EXPECT_TRUE(!Holds(region, x, y) || Holds(bounds, x, y)) << x << ", " << y;
      }
    }
    const auto rects = region.Rects();
    for (size_t i = 0; i < rects.size(); ++i) {
      EXPECT_FALSE(rects[i].Empty());
      for (size_t j = 0; j < rects.size(); ++j) {
        EXPECT_TRUE(i == j || !Inside(rects[i], rects[j])) << i << " in " << j;
      }
    }
  }
}

}  // namespace
