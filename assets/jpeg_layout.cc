/*
 * Walks a JPEG from marker to marker with one ByteReader over the file and passes segment payloads
 * to ReadSegment, which collects their facts in the JpegLayout. The segment readers use a
 * ByteReader of their own, bounded by the payload, so a wrong count inside one cannot reach into
 * the next segment. After a scan header the walk searches the compressed data for the next marker
 * and carries on from there, which allows several scans. Problems are thrown as FormatError, so a
 * layout is returned only once EOI has been reached.
 */
#include "assets/jpeg_layout.h"

#include <algorithm>
#include <array>
#include <string>

#include "assets/format_error.h"

namespace assets {
namespace {

// Big-endian reads over a span that refuse to pass its end.
class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  size_t position() const { return position_; }
  // Cannot wrap as long as position_ stays within the span: Take checks before it advances, and
  // SkipTo relies on its caller.
  size_t remaining() const { return bytes_.size() - position_; }

  std::span<const uint8_t> Take(size_t count) {
    if (count > remaining()) {
      throw FormatError("the JPEG data breaks off at byte " + std::to_string(bytes_.size()));
    }
    const auto taken = bytes_.subspan(position_, count);
    position_ += count;
    return taken;
  }
  uint8_t U8() { return Take(1)[0]; }
  uint16_t U16() {
    // One Take fixes the byte order; two U8 calls in a single expression could run in either
    // order. The bytes 01 2C give 300.
    const auto two = Take(2);
    return static_cast<uint16_t>(two[0] << 8 | two[1]);
  }
  // Unchecked: the position must lie within the span.
  void SkipTo(size_t position) { position_ = position; }

 private:
  std::span<const uint8_t> bytes_;
  size_t position_ = 0;
};

bool IsRestart(uint8_t marker) { return marker >= 0xD0 && marker <= 0xD7; }

// Markers that carry no length: TEM and the restart markers.
bool IsStandalone(uint8_t marker) { return marker == 0x01 || IsRestart(marker); }

// SOF0..SOF15 without DHT (C4), JPG (C8) and DAC (CC).
bool IsStartOfFrame(uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != kDht && marker != 0xC8 && marker != 0xCC;
}

// Catches a payload longer than its contents; one that is too short has already failed in Take.
void RequireFilled(const ByteReader& segment, const char* what) {
  if (segment.remaining() != 0) {
    throw FormatError(std::string("the ") + what +
                      " segment holds bytes its contents do not account for");
  }
}

void ReadApp0(std::span<const uint8_t> payload, JpegLayout& layout) {
  static constexpr std::array<uint8_t, 5> kJfifName = {'J', 'F', 'I', 'F', 0};
  // The size test must come before std::equal, which would otherwise read past a short payload.
  // Once a JFIF header is stored, later ones are ignored.
  if (layout.jfif || payload.size() < kJfifName.size() ||
      !std::equal(kJfifName.begin(), kJfifName.end(), payload.begin())) {
    return;  // another APP0 extension, not the JFIF header
  }
  ByteReader segment(payload);
  segment.Take(kJfifName.size());
  JfifHeader jfif;
  jfif.major_version = segment.U8();
  jfif.minor_version = segment.U8();
  jfif.density_units = segment.U8();
  jfif.x_density = segment.U16();
  jfif.y_density = segment.U16();
  jfif.thumbnail_width = segment.U8();
  jfif.thumbnail_height = segment.U8();
  // The thumbnail holds 3 bytes per pixel; with either side zero, nothing is taken.
  segment.Take(3u * jfif.thumbnail_width * jfif.thumbnail_height);
  RequireFilled(segment, "JFIF APP0");
  layout.jfif = jfif;
}

void ReadDqt(std::span<const uint8_t> payload, JpegLayout& layout) {
  ByteReader segment(payload);
  // One segment may hold several tables back to back, so this reads until the payload is used up.
  // A table that redefines an earlier number is counted again.
  while (segment.remaining() > 0) {
    const uint8_t precision_and_id = segment.U8();
    const int precision = precision_and_id >> 4;
    if (precision > 1 || (precision_and_id & 0x0F) > 3) {
      throw FormatError("a DQT table has an invalid precision or number");
    }
    // A table has 64 values, of one byte each at precision 0 and two at precision 1.
    segment.Take(precision == 0 ? 64 : 128);
    ++layout.quant_tables;
  }
}

void ReadDht(std::span<const uint8_t> payload, JpegLayout& layout) {
  ByteReader segment(payload);
  while (segment.remaining() > 0) {
    const uint8_t class_and_id = segment.U8();
    const int table_class = class_and_id >> 4;
    if (table_class > 1 || (class_and_id & 0x0F) > 3) {
      throw FormatError("a DHT table has an invalid class or number");
    }
    size_t code_count = 0;
    // Sixteen counts, one per code length, add up to the number of symbol bytes that follow.
    // Counts of 0, 1, 5 and then zeros mean 6 symbols, so the table takes 1 + 16 + 6 = 23 bytes.
    for (const uint8_t count_of_length : segment.Take(16)) {
      code_count += count_of_length;
    }
    segment.Take(code_count);
    ++(table_class == 0 ? layout.dc_huffman_tables : layout.ac_huffman_tables);
  }
}

void ReadFrame(uint8_t marker, std::span<const uint8_t> payload, JpegLayout& layout) {
  if (layout.frame) throw FormatError("the JPEG data holds a second frame");
  ByteReader segment(payload);
  Frame frame;
  frame.marker = marker;
  frame.precision = segment.U8();
  frame.height = segment.U16();
  frame.width = segment.U16();
  const uint8_t component_count = segment.U8();
  // Three bytes per component: with three components the payload is 6 + 9 = 15 bytes, which
  // RequireFilled then confirms.
  for (int i = 0; i < component_count; ++i) {
    FrameComponent component;
    component.id = segment.U8();
    component.sampling = segment.U8();
    component.quant_table = segment.U8();
    frame.components.push_back(component);
  }
  RequireFilled(segment, "frame");
  layout.frame = std::move(frame);
}

void ReadScanHeader(std::span<const uint8_t> payload) {
  ByteReader segment(payload);
  const uint8_t component_count = segment.U8();
  // Two bytes per component, then three bytes of scan parameters: three components make a payload
  // of 1 + 6 + 3 = 10.
  segment.Take(2u * component_count + 3u);
  RequireFilled(segment, "SOS");
}

// Entropy-coded data ends at the first 0xFF that is neither a stuffed zero
// nor a restart marker; leaves the reader on that 0xFF.
void SkipEntropyCodedData(std::span<const uint8_t> file, ByteReader& reader) {
  // Stops one short of the end because the test looks at the byte after i. In FF FF D9 it halts on
  // the first FF, and the main walk then skips the second as a fill byte.
  for (size_t i = reader.position(); i + 1 < file.size(); ++i) {
    if (file[i] == 0xFF && file[i + 1] != 0x00 && !IsRestart(file[i + 1])) {
      reader.SkipTo(i);
      return;
    }
  }
  throw FormatError("the JPEG data breaks off inside its scan");
}

// Other markers, such as comments, are listed but not examined; the caller has already stepped
// over their payload.
void ReadSegment(uint8_t marker, std::span<const uint8_t> payload, JpegLayout& layout) {
  if (marker == kApp0) {
    ReadApp0(payload, layout);
  } else if (marker == kDqt) {
    ReadDqt(payload, layout);
  } else if (marker == kDht) {
    ReadDht(payload, layout);
  } else if (IsStartOfFrame(marker)) {
    ReadFrame(marker, payload, layout);
  } else if (marker == kSos) {
    ReadScanHeader(payload);
    ++layout.scans;
  }
}

}  // namespace

JpegLayout ReadJpegLayout(std::span<const uint8_t> file) {
  ByteReader reader(file);
  // Testing the length first gives a file of under two bytes this message instead of the one for
  // data that breaks off.
  if (reader.remaining() < 2 || reader.U8() != 0xFF || reader.U8() != kSoi) {
    throw FormatError("the data does not start with a JPEG SOI marker");
  }
  JpegLayout layout;
  layout.total_bytes = file.size();
  layout.markers.push_back(kSoi);
  while (true) {
    // U8 throws at the end of the data, so the loop cannot run on when EOI is absent.
    if (reader.U8() != 0xFF) {
      throw FormatError("a JPEG segment does not start with 0xFF at byte " +
                        std::to_string(reader.position() - 1));
    }
    uint8_t marker = reader.U8();
    while (marker == 0xFF) marker = reader.U8();  // fill bytes
    if (marker == 0x00 || marker == kSoi) {
      throw FormatError("an invalid JPEG marker at byte " + std::to_string(reader.position() - 1));
    }
    layout.markers.push_back(marker);
    if (marker == kEoi) break;
    if (IsStandalone(marker)) continue;
    const uint16_t length = reader.U16();
    // The length includes its own two bytes, so 16 means a payload of 14. Below 2, the subtraction
    // in the next step would wrap to a huge count.
    if (length < 2) throw FormatError("a JPEG segment length below 2");
    ReadSegment(marker, reader.Take(length - 2u), layout);
    // Has to follow ReadSegment's Take, which leaves the reader on the first compressed byte.
    if (marker == kSos) SkipEntropyCodedData(file, reader);
  }
  layout.trailing_bytes = reader.remaining();
  return layout;
}

}  // namespace assets
