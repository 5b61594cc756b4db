// The scan lines between a PixelArray's rows and a device's: straight when
// they are the same, and staged otherwise, with the padding bytes as read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "bitmap/transfer_internal.h"

namespace bitmap_test {
namespace {

using bitmap::internal::ScanLines;
using Bytes = std::vector<uint8_t>;

TEST(ScanLinesTest, ReadsAndWritesTheRowsThemselvesWhenAScanLineIsARow) {
  Bytes rows = {1, 2, 3, 4, 5, 6, 7, 8};
  ScanLines lines(4, 4, 8);
  lines.ReadInto(rows, [&](std::span<uint8_t> bits) {
    EXPECT_EQ(bits.data(), rows.data());
    EXPECT_EQ(bits.size(), rows.size());
  });
  lines.WriteFrom(rows, [&](std::span<const uint8_t> bits) {
    EXPECT_EQ(bits.data(), rows.data());
    EXPECT_EQ(bits.size(), rows.size());
  });
}

TEST(ScanLinesTest, PaddedScanLinesKeepTheirPaddingFromTheReadInEveryWrite) {
  // Two rows of 3 bytes in scan lines of 4; the device's padding bytes are 0xA0, 0xB0.
  const Bytes device = {1, 2, 3, 0xA0, 4, 5, 6, 0xB0};
  Bytes rows(6, 0);
  ScanLines lines(3, 4, device.size());
  lines.ReadInto(rows, [&](std::span<uint8_t> bits) {
    ASSERT_EQ(bits.size(), device.size());
    std::copy(device.begin(), device.end(), bits.begin());
  });
  EXPECT_EQ(rows, (Bytes{1, 2, 3, 4, 5, 6}));

  // Two write-backs of changed rows, as a change makes at its flushes.
  struct Case {
    Bytes rows;
    Bytes written;
  };
  for (const Case& c : {Case{{11, 12, 13, 14, 15, 16}, {11, 12, 13, 0xA0, 14, 15, 16, 0xB0}},
                        Case{{21, 22, 23, 24, 25, 26}, {21, 22, 23, 0xA0, 24, 25, 26, 0xB0}}}) {
    Bytes written;
    lines.WriteFrom(
        c.rows, [&](std::span<const uint8_t> bits) { written.assign(bits.begin(), bits.end()); });
    EXPECT_EQ(written, c.written);
  }
}

}  // namespace
}  // namespace bitmap_test
