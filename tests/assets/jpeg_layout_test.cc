// Tests of the JPEG marker walk on small files built byte by byte.
#include "assets/jpeg_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "assets/format_error.h"

namespace assets {
namespace {

using Bytes = std::vector<uint8_t>;

// A segment with its marker and a length that counts itself. Sized once and
// filled: GCC 12 at -O3 reports an insert into the 4-byte head as out of
// bounds (a false -Warray-bounds).
Bytes Segment(uint8_t marker, const Bytes& payload) {
  const auto length = payload.size() + 2;
  Bytes segment(payload.size() + 4);
  segment[0] = 0xFF;
  segment[1] = marker;
  segment[2] = static_cast<uint8_t>(length >> 8);
  segment[3] = static_cast<uint8_t>(length);
  std::copy(payload.begin(), payload.end(), segment.begin() + 4);
  return segment;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes joined;
  for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

Bytes QuantTable(uint8_t id) {
  Bytes table(65, 1);
  table[0] = id;
  return table;
}

// A Huffman table of class 0 (DC) or 1 (AC) with three codes.
Bytes HuffmanTable(uint8_t table_class, uint8_t id) {
  Bytes table(17 + 3, 0);
  table[0] = static_cast<uint8_t>(table_class << 4 | id);
  table[2] = 3;   // three codes of two bits
  table[17] = 0;  // their values
  table[18] = 1;
  table[19] = 2;
  return table;
}

const Bytes kSoi = {0xFF, 0xD8};
const Bytes kEoi = {0xFF, 0xD9};
const Bytes kJfif = Segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 2, 1, 0, 72, 0, 96, 0, 0});
const Bytes kFrame = Segment(0xC0, {8, 0, 2, 0, 3, 1, 1, 0x21, 0});
const Bytes kScanHeader = Segment(0xDA, {1, 1, 0x00, 0, 63, 0});
// Entropy-coded data with a stuffed 0xFF and a restart marker inside.
const Bytes kScanData = {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD3, 0x56};

Bytes SmallFile() {
  return Join({kSoi, kJfif, Segment(0xDB, QuantTable(0)),
               Segment(0xC4, Join({HuffmanTable(0, 0), HuffmanTable(1, 0)})), kFrame, kScanHeader,
               kScanData, kEoi});
}

TEST(JpegLayoutTest, ReadsTheFactsOfAWellFormedFile) {
  const Bytes file = SmallFile();
  const JpegLayout layout = ReadJpegLayout(file);
  EXPECT_EQ(layout.total_bytes, file.size());
  EXPECT_EQ(layout.markers, (Bytes{0xD8, 0xE0, 0xDB, 0xC4, 0xC0, 0xDA, 0xD9}));
  ASSERT_TRUE(layout.jfif.has_value());
  EXPECT_EQ(layout.jfif->major_version, 1);
  EXPECT_EQ(layout.jfif->minor_version, 2);
  EXPECT_EQ(layout.jfif->density_units, 1);
  EXPECT_EQ(layout.jfif->x_density, 72);
  EXPECT_EQ(layout.jfif->y_density, 96);
  EXPECT_EQ(layout.quant_tables, 1);
  EXPECT_EQ(layout.dc_huffman_tables, 1);
  EXPECT_EQ(layout.ac_huffman_tables, 1);
  ASSERT_TRUE(layout.frame.has_value());
  EXPECT_EQ(layout.frame->marker, 0xC0);
  EXPECT_EQ(layout.frame->precision, 8);
  EXPECT_EQ(layout.frame->height, 2);
  EXPECT_EQ(layout.frame->width, 3);
  ASSERT_EQ(layout.frame->components.size(), 1u);
  EXPECT_EQ(layout.frame->components[0].sampling, 0x21);
  EXPECT_EQ(layout.scans, 1);
  EXPECT_EQ(layout.trailing_bytes, 0u);
}

// Tables are counted one by one, whether each has its own segment or a
// segment holds several, and 16-bit quantisation tables take 128 bytes.
TEST(JpegLayoutTest, CountsTablesInsideSegments) {
  Bytes wide_table(129, 1);
  wide_table[0] = 0x11;  // 16-bit precision, table 1
  const struct {
    Bytes tables;
    int quant;
    int dc;
    int ac;
  } kCases[] = {
      {Segment(0xDB, Join({QuantTable(0), QuantTable(1)})), 2, 0, 0},
      {Join({Segment(0xDB, QuantTable(0)), Segment(0xDB, wide_table)}), 2, 0, 0},
      {Segment(0xC4, Join({HuffmanTable(0, 0), HuffmanTable(1, 0), HuffmanTable(0, 1),
                           HuffmanTable(1, 1)})),
       0, 2, 2},
      {Join({Segment(0xC4, HuffmanTable(0, 0)), Segment(0xC4, HuffmanTable(0, 1)),
             Segment(0xC4, HuffmanTable(1, 0))}),
       0, 2, 1},
  };
  for (const auto& c : kCases) {
    const JpegLayout layout =
        ReadJpegLayout(Join({kSoi, c.tables, kFrame, kScanHeader, kScanData, kEoi}));
    EXPECT_EQ(layout.quant_tables, c.quant);
    EXPECT_EQ(layout.dc_huffman_tables, c.dc);
    EXPECT_EQ(layout.ac_huffman_tables, c.ac);
  }
}

TEST(JpegLayoutTest, CountsBytesAfterEoi) {
  Bytes file = SmallFile();
  file.insert(file.end(), {0, 0, 0});
  EXPECT_EQ(ReadJpegLayout(file).trailing_bytes, 3u);
}

// Every cut, from nothing to one byte short, loses EOI or breaks a segment.
TEST(JpegLayoutTest, RejectsEveryPrefixOfAFile) {
  const Bytes file = SmallFile();
  for (size_t size = 0; size < file.size(); ++size) {
    EXPECT_THROW(static_cast<void>(ReadJpegLayout(std::span(file).first(size))), FormatError)
        << "prefix of " << size << " bytes";
  }
}

TEST(JpegLayoutTest, RejectsSegmentsThatDoNotAddUp) {
  Bytes dqt_with_spare_byte = QuantTable(0);
  dqt_with_spare_byte.push_back(0);
  Bytes dht_short_of_codes = HuffmanTable(0, 0);
  dht_short_of_codes.pop_back();
  Bytes frame_short_of_component = {8, 0, 2, 0, 3, 2, 1, 0x21, 0};
  const Bytes kBadSegments[] = {
      Segment(0xDB, dqt_with_spare_byte),
      Segment(0xDB, Bytes{0x20}),  // precision 2 does not exist
      Segment(0xC4, dht_short_of_codes),
      Segment(0xC4, Bytes{0x20}),  // class 2 does not exist
      Segment(0xC0, frame_short_of_component),
      Bytes{0xFF, 0xDB, 0x00, 0x01},  // length below its own two bytes
      Bytes{0x00, 0xDB},              // no 0xFF before the marker
  };
  for (const Bytes& bad : kBadSegments) {
    EXPECT_THROW(
        static_cast<void>(ReadJpegLayout(Join({kSoi, bad, kFrame, kScanHeader, kScanData, kEoi}))),
        FormatError);
  }
}

TEST(JpegLayoutTest, RejectsDataThatIsNotJpeg) {
  EXPECT_THROW(static_cast<void>(ReadJpegLayout(Bytes{0xFF, 0xD9})), FormatError);
  EXPECT_THROW(static_cast<void>(ReadJpegLayout(Join({kSoi, kSoi, kEoi}))), FormatError);
  EXPECT_THROW(static_cast<void>(ReadJpegLayout(Join({kSoi, kFrame, kFrame, kEoi}))), FormatError);
}

}  // namespace
}  // namespace assets
