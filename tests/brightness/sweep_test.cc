#include "brightness/sweep.h"
#include "base/errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "brightness/errors.h"
#include "brightness/level_table.h"
#include "brightness/pixel_array.h"

namespace brightness {
namespace {

// A table that maps every level to a value no level has before the sweep, so
// a changed byte can be told from an untouched one: levels are kept below 128
// and the table adds 128.
BrightnessTable MarkingTable() {
  BrightnessTable table{};
  for (int32_t i = 0; i < 256; ++i) table[static_cast<size_t>(i)] = (i + 128) & 0xff;
  return table;
}

PixelArray Filled(int32_t c, int32_t w, int32_t h) {
  PixelArray pixels;
  pixels.Allocate(c, w, h);
  uint8_t value = 0;
  for (uint8_t& byte : pixels.Bytes()) byte = value++ & 0x7f;
  return pixels;
}

// Records every query and flush, and at each flush which columns are changed.
struct Recorder {
  bool auto_redraw = true;
  int queries = 0;
  std::vector<int> flush_after_queries;  // queries made before each flush
};

void Sweep(PixelArray& pixels, const BrightnessTable& table, int32_t last_column, int32_t last_row,
           Recorder& recorder, const std::function<void()>& on_flush = {}) {
  SweepChannels(
      pixels, table, last_column, last_row,
      [&recorder] {
        ++recorder.queries;
        return recorder.auto_redraw;
      },
      [&recorder, &on_flush] {
        recorder.flush_after_queries.push_back(recorder.queries);
        if (on_flush) on_flush();
      });
}

TEST(PixelArrayTest, LayoutIsFirstIndexFastestWithNoGaps) {
  PixelArray pixels;
  pixels.Allocate(3, 5, 4);
  EXPECT_EQ(pixels.BytesPerPixel(), 3);
  EXPECT_EQ(pixels.Width(), 5);
  EXPECT_EQ(pixels.Height(), 4);
  ASSERT_EQ(pixels.Bytes().size(), 60u);
  EXPECT_EQ(pixels.Data(), pixels.Bytes().data());
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 5; ++x)
      for (int32_t k = 0; k < 3; ++k)
        EXPECT_EQ(&pixels.At(k, x, y), pixels.Data() + ((y * 5) + x) * 3 + k);
}

TEST(PixelArrayTest, AllocationReplacesContentsByZeros) {
  PixelArray pixels = Filled(4, 3, 3);
  pixels.Allocate(3, 2, 2);
  EXPECT_EQ(pixels.Bytes().size(), 12u);
  for (const uint8_t byte : pixels.Bytes()) EXPECT_EQ(byte, 0);
  pixels.Allocate(3, 0, 300);
  EXPECT_TRUE(pixels.Empty());
  // Large enough for its storage to be offered for huge pages, which leaves
  // every byte zero too, also over a filled array of the same size.
  for (int round = 0; round < 2; ++round) {
    pixels.Allocate(4, 1500, 1000);
    ASSERT_EQ(pixels.Bytes().size(), 6'000'000u);
    EXPECT_EQ(std::count(pixels.Bytes().begin(), pixels.Bytes().end(), 0), 6'000'000);
    std::fill(pixels.Bytes().begin(), pixels.Bytes().end(), uint8_t{0x5a});
  }
}

TEST(PixelArrayTest, RefusesNegativeAndUnaddressableSizes) {
  PixelArray pixels = Filled(3, 2, 2);
  EXPECT_THROW(pixels.Allocate(3, -1, 2), base::Error);
  EXPECT_THROW(pixels.Allocate(4, 65536, 65536), OverflowError);
  // Unchanged after a refusal.
  EXPECT_EQ(pixels.Width(), 2);
  EXPECT_EQ(pixels.Bytes().size(), 12u);
}

TEST(SweepChannelsTest, QueriesAndFlushCounts) {
  struct Case {
    int32_t last_column;
    int32_t last_row;
    bool auto_redraw;
    int queries;
    std::vector<int> flush_after_queries;
  };
  std::vector<int> on_400;
  for (int x = 0; x <= 375; x += 25) on_400.push_back(x + 1);
  on_400.push_back(400);
  const Case cases[] = {
      {399, 299, true, 400, on_400},
      {399, 299, false, 400, {400}},
      {399, -1, true, 400, on_400},  // no row: queries and flushes as usual
      {-1, 299, true, 0, {0}},       // no column: one flush, no query
      {-1, 299, false, 0, {0}},
      {25, 299, true, 26, {1, 26, 26}},  // last periodic and final back to back
      {0, 0, true, 1, {1, 1}},
  };
  for (const Case& c : cases) {
    PixelArray pixels = Filled(3, 400, 300);
    Recorder recorder;
    recorder.auto_redraw = c.auto_redraw;
    Sweep(pixels, MarkingTable(), c.last_column, c.last_row, recorder);
    EXPECT_EQ(recorder.queries, c.queries) << c.last_column << "," << c.last_row;
    EXPECT_EQ(recorder.flush_after_queries, c.flush_after_queries)
        << c.last_column << "," << c.last_row;
  }
}

TEST(SweepChannelsTest, QueryAnsweredPerColumnDecidesEachFlush) {
  // Auto-redraw switched off after column 30: flushes after 0 and 25 only.
  PixelArray pixels = Filled(3, 100, 2);
  int queries = 0;
  std::vector<int> flushes;
  SweepChannels(
      pixels, MarkingTable(), 99, 1, [&] { return ++queries <= 31; },
      [&] { flushes.push_back(queries); });
  EXPECT_EQ(queries, 100);
  EXPECT_EQ(flushes, (std::vector<int>{1, 26, 100}));
}

TEST(SweepChannelsTest, AtEachFlushExactlyTheColumnsSoFarAreChanged) {
  for (const int32_t c : {3, 4}) {
    PixelArray pixels = Filled(c, 60, 7);
    const PixelArray before = pixels;
    const BrightnessTable table = MarkingTable();
    Recorder recorder;
    int columns_done = 0;
    Sweep(pixels, table, 59, 6, recorder, [&] {
      columns_done = recorder.queries;
      for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 60; ++x)
          for (int32_t k = 0; k < c; ++k) {
            const uint8_t old = before.At(k, x, y);
            const bool changed = k < 3 && x < columns_done;
            ASSERT_EQ(pixels.At(k, x, y), changed ? table[old] : old)
                << "flush after " << columns_done << " k=" << k << " x=" << x << " y=" << y;
          }
    });
    EXPECT_EQ(recorder.flush_after_queries.size(), 4u);  // 0, 25, 50, end
  }
}

TEST(SweepChannelsTest, EveryLevelThroughTheTableAndTheFourthByteKept) {
  for (const int32_t c : {3, 4}) {
    // 256 pixels in one row hold each level once in every byte.
    PixelArray pixels;
    pixels.Allocate(c, 256, 1);
    for (int32_t x = 0; x < 256; ++x)
      for (int32_t k = 0; k < c; ++k) pixels.At(k, x, 0) = static_cast<uint8_t>(x);
    const BrightnessTable table = BuildBrightnessTable(1.5f);
    Recorder recorder;
    Sweep(pixels, table, 255, 0, recorder);
    for (int32_t x = 0; x < 256; ++x) {
      for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(pixels.At(k, x, 0), table[static_cast<size_t>(x)]);
      if (c == 4) {
        EXPECT_EQ(pixels.At(3, x, 0), x);
      }
    }
  }
}

TEST(SweepChannelsTest, FactorOneAndAHalfOnOnePixel) {
  PixelArray pixels;
  pixels.Allocate(4, 1, 1);
  pixels.At(0, 0, 0) = 10;
  pixels.At(1, 0, 0) = 20;
  pixels.At(2, 0, 0) = 30;
  pixels.At(3, 0, 0) = 77;
  Recorder recorder;
  Sweep(pixels, BuildBrightnessTable(1.5f), 0, 0, recorder);
  EXPECT_EQ(pixels.At(0, 0, 0), 15);
  EXPECT_EQ(pixels.At(1, 0, 0), 30);
  EXPECT_EQ(pixels.At(2, 0, 0), 45);
  EXPECT_EQ(pixels.At(3, 0, 0), 77);
}

TEST(SweepChannelsTest, OnlyTheLowEightBitsOfAnEntryAreWritten) {
  BrightnessTable table{};
  table.fill(0x1234);
  PixelArray pixels = Filled(3, 2, 2);
  Recorder recorder;
  Sweep(pixels, table, 1, 1, recorder);
  for (const uint8_t byte : pixels.Bytes()) EXPECT_EQ(byte, 0x34);
}

TEST(SweepChannelsTest, PixelsOutsideTheBoundsKeepTheirValues) {
  PixelArray pixels = Filled(3, 10, 8);
  const PixelArray before = pixels;
  Recorder recorder;
  Sweep(pixels, MarkingTable(), 4, 2, recorder);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 10; ++x)
      for (int32_t k = 0; k < 3; ++k) {
        const bool inside = x <= 4 && y <= 2;
        EXPECT_EQ(pixels.At(k, x, y) != before.At(k, x, y), inside) << x << "," << y;
      }
}

TEST(SweepChannelsTest, BoundsBeyondTheArrayAreClipped) {
  PixelArray pixels = Filled(3, 30, 4);
  Recorder recorder;
  Sweep(pixels, MarkingTable(), 399, 299, recorder);
  EXPECT_EQ(recorder.queries, 30);
  EXPECT_EQ(recorder.flush_after_queries, (std::vector<int>{1, 26, 30}));
  for (const uint8_t byte : pixels.Bytes()) EXPECT_GE(byte, 128);

  PixelArray empty;
  Recorder empty_recorder;
  Sweep(empty, MarkingTable(), 399, 299, empty_recorder);
  EXPECT_EQ(empty_recorder.queries, 0);
  EXPECT_EQ(empty_recorder.flush_after_queries, (std::vector<int>{0}));
}

TEST(SweepChannelsTest, FewerThanThreeBytesPerPixelRefusedBeforeAnyByte) {
  for (const int32_t c : {0, 1, 2}) {
    PixelArray pixels = Filled(c, 8, 8);
    const PixelArray before = pixels;
    Recorder recorder;
    EXPECT_THROW(Sweep(pixels, MarkingTable(), 7, 7, recorder), UnsupportedPixelsError);
    EXPECT_EQ(recorder.queries, 0);
    EXPECT_TRUE(recorder.flush_after_queries.empty());
    EXPECT_TRUE(std::equal(pixels.Bytes().begin(), pixels.Bytes().end(), before.Bytes().begin()));
  }
}

TEST(SweepChannelsTest, AFailingFlushEndsTheSweepLeavingColumnsDone) {
  PixelArray pixels = Filled(3, 60, 3);
  const PixelArray before = pixels;
  int flushes = 0;
  EXPECT_THROW(SweepChannels(
                   pixels, MarkingTable(), 59, 2, [] { return true; },
                   [&] {
                     if (++flushes == 2) throw std::runtime_error("flush failed");
                   }),
               std::runtime_error);
  EXPECT_EQ(flushes, 2);  // after columns 0 and 25; no final flush
  for (int32_t x = 0; x < 60; ++x)
    EXPECT_EQ(pixels.At(0, x, 0) != before.At(0, x, 0), x <= 25) << x;
}

TEST(SweepChannelsTest, AFailingQueryEndsTheSweepRightAfterItsColumn) {
  // Whichever column's query fails, columns up to it are changed and every
  // later one is as it was, whatever columns are swept together.
  for (const int32_t c : {3, 4})
    for (const int32_t failing : {0, 1, 2, 13, 24, 25, 26, 49, 50, 51, 58, 59}) {
      PixelArray pixels = Filled(c, 60, 5);
      const PixelArray before = pixels;
      const BrightnessTable table = MarkingTable();
      int queries = 0;
      std::vector<int> flushes;
      EXPECT_THROW(SweepChannels(
                       pixels, table, 59, 4,
                       [&] {
                         if (queries++ == failing) throw std::runtime_error("query failed");
                         return true;
                       },
                       [&] { flushes.push_back(queries); }),
                   std::runtime_error);
      EXPECT_EQ(queries, failing + 1);
      std::vector<int> expected_flushes;
      for (int x = 0; x < failing; x += 25) expected_flushes.push_back(x + 1);
      EXPECT_EQ(flushes, expected_flushes) << "failing " << failing;
      for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 60; ++x)
          for (int32_t k = 0; k < c; ++k) {
            const uint8_t old = before.At(k, x, y);
            const bool changed = k < 3 && x <= failing;
            ASSERT_EQ(pixels.At(k, x, y), changed ? table[old] : old)
                << "C=" << c << " failing " << failing << " k=" << k << " x=" << x << " y=" << y;
          }
    }
}

TEST(LastIndexFromScaleTest, RoundsHalfToEvenAndChecksTheRange) {
  const std::pair<float, int32_t> cases[] = {
      {400.0f, 399},
      {300.0f, 299},
      {1.0f, 0},
      {0.0f, -1},
      {0.5f, 0},
      {1.5f, 0},
      {2.5f, 2},
      {3.5f, 2},
      {4.5f, 4},
      {-0.5f, -2},
      {0.4f, -1},
      {0.6f, 0},
      {1.0e-30f, -1},
      {-2147483520.0f, -2147483521},
      {2147483648.0f, std::numeric_limits<int32_t>::max()},
  };
  for (const auto& [scale, last] : cases) EXPECT_EQ(LastIndexFromScale(scale), last) << scale;
  for (const float scale : {2147483904.0f, -2147483648.0f, std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(), 3e38f}) {
    EXPECT_THROW(static_cast<void>(LastIndexFromScale(scale)), OverflowError) << scale;
  }
}

}  // namespace
}  // namespace brightness
