// Reads the marker structure of a JPEG file: the segments in order and the
// facts they state (JFIF header, tables, frame, scans). Reads only what the
// bytes hold, never past them; a file that breaks off or whose segments do
// not add up is rejected with FormatError.
#ifndef ASSETS_JPEG_LAYOUT_H_
#define ASSETS_JPEG_LAYOUT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace assets {

// Marker codes, the byte after 0xFF.
inline constexpr uint8_t kSoi = 0xD8;
inline constexpr uint8_t kEoi = 0xD9;
inline constexpr uint8_t kSos = 0xDA;
inline constexpr uint8_t kDqt = 0xDB;
inline constexpr uint8_t kDht = 0xC4;
inline constexpr uint8_t kSof0 = 0xC0;
inline constexpr uint8_t kApp0 = 0xE0;
inline constexpr uint8_t kCom = 0xFE;

struct JfifHeader {
  uint8_t major_version = 0;
  uint8_t minor_version = 0;
  uint8_t density_units = 0;  // 0 pixel shape only, 1 per inch, 2 per cm
  uint16_t x_density = 0;
  uint16_t y_density = 0;
  uint8_t thumbnail_width = 0;
  uint8_t thumbnail_height = 0;
};

struct FrameComponent {
  uint8_t id = 0;
  uint8_t sampling = 0;  // horizontal factor in the high nibble
  uint8_t quant_table = 0;
};

struct Frame {
  uint8_t marker = 0;  // which SOFn
  uint8_t precision = 0;
  uint16_t height = 0;
  uint16_t width = 0;
  std::vector<FrameComponent> components;
};

struct JpegLayout {
  size_t total_bytes = 0;
  // Every marker from SOI to EOI in file order; restart markers inside
  // entropy-coded data are not listed.
  std::vector<uint8_t> markers;
  std::optional<JfifHeader> jfif;  // from the first APP0 named "JFIF"
  int quant_tables = 0;            // tables, counted inside DQT segments
  int dc_huffman_tables = 0;       // likewise inside DHT segments
  int ac_huffman_tables = 0;
  std::optional<Frame> frame;
  int scans = 0;
  // Bytes after EOI; a well-formed file has none.
  size_t trailing_bytes = 0;
};

// Walks the file from SOI to EOI. Throws FormatError when it does not start
// with SOI, breaks off before EOI, has a segment whose length runs past the
// end, or has a table or frame segment whose contents do not fill it exactly.
[[nodiscard]] JpegLayout ReadJpegLayout(std::span<const uint8_t> file);

}  // namespace assets

#endif  // ASSETS_JPEG_LAYOUT_H_
