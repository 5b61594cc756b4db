// Fuzzes both brightness changes on a headless picture box: any picture of
// 1..70 x 1..40 pixels at 16, 24 or 32 bits, then up to three changes, each
// with its own auto-redraw mode, scale size (equal, larger, smaller,
// fractional, huge, NaN) and factor. A model of the box's persistent image,
// picture and screen predicts, from the documented rules alone, what every
// repaint shows, what the image holds afterwards and which error, if any,
// ends a change. The model sweeps columns 0..ScaleWidth - 1 and rows
// 0..ScaleHeight - 1, clipped to the bitmap: through a 24-bit bottom-up DIB
// (5-6-5 widened and narrowed at 16 bits) or on the device bytes in place.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "bitmap/bitmap_bits.h"
#include "bitmap/dib_transfer.h"
#include "bitmap/surface/picture_surface.h"
#include "brightness/errors.h"
#include "brightness/level_table.h"
#include "brightness/pixel_array.h"
#include "platform/gdi/gdi.h"
#include "platform/surface/picture_box.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/pixel_model.h"
#include "tests/fuzz/reference_levels.h"

namespace {

using fuzz::Check;
using Bytes = std::vector<uint8_t>;

constexpr int kMaxChanges = 3;
constexpr int32_t kFlushPeriod = 25;

enum class Outcome { kDone, kOverflow, kUnsupported };

// Geometry of the box's bitmaps.
struct Geometry {
  int32_t width;
  int32_t height;
  int32_t bits_per_pixel;
  size_t width_bytes;
  size_t Pixel() const { return fuzz::BytesPerPixel(bits_per_pixel); }
  size_t Offset(int32_t x, int32_t y) const {
    return static_cast<size_t>(y) * width_bytes + static_cast<size_t>(x) * Pixel();
  }
};

// What the box holds, as the drawing rules say: the persistent image, the
// picture, the screen surface and whether a drawing on the screen shows.
struct BoxModel {
  Bytes image;
  Bytes picture;
  Bytes screen;
  bool screen_shown = false;
  const Bytes& Shown() const { return screen_shown ? screen : picture; }
};

// A 24-bit DIB in PixelArray layout: 3 bytes a pixel, row 0 the bottom line.
struct Dib {
  int32_t width;
  int32_t height;
  Bytes bytes;
  uint8_t& At(int32_t k, int32_t x, int32_t y) {
    return bytes[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) *
                     3 +
                 static_cast<size_t>(k)];
  }
};

Dib ReadDib(const Geometry& g, const Bytes& device) {
  Dib dib{g.width, g.height,
          Bytes(3 * static_cast<size_t>(g.width) * static_cast<size_t>(g.height))};
  for (int32_t y = 0; y < g.height; ++y) {
    for (int32_t x = 0; x < g.width; ++x) {
      const fuzz::Bgr bgr = fuzz::DeviceToBgr(g.bits_per_pixel, device.data() + g.Offset(x, y));
      for (int32_t k = 0; k < 3; ++k) dib.At(k, x, g.height - 1 - y) = bgr[static_cast<size_t>(k)];
    }
  }
  return dib;
}

// The DIB drawn whole over `device`, whose padding bytes stay as they were.
Bytes DrawDib(const Geometry& g, Dib dib, Bytes device) {
  for (int32_t y = 0; y < g.height; ++y) {
    for (int32_t x = 0; x < g.width; ++x) {
      const int32_t row = g.height - 1 - y;
      fuzz::BgrToDevice(g.bits_per_pixel, {dib.At(0, x, row), dib.At(1, x, row), dib.At(2, x, row)},
                        device.data() + g.Offset(x, y));
    }
  }
  return device;
}

// Columns 0..last_column and rows 0..last_row, clipped to width x height: the
// pixel (x, y) goes through the table when covered(x, y).
struct Cover {
  int32_t last_column;
  int32_t last_row;
  bool Covers(int32_t x, int32_t y) const { return x <= last_column && y <= last_row; }
};

void SweepDib(Dib& dib, const brightness::BrightnessTable& table, Cover cover) {
  for (int32_t y = 0; y < dib.height; ++y) {
    for (int32_t x = 0; x < dib.width; ++x) {
      if (!cover.Covers(x, y)) continue;
      for (int32_t k = 0; k < 3; ++k) {
        uint8_t& level = dib.At(k, x, y);
        level = static_cast<uint8_t>(table[level]);
      }
    }
  }
}

// Bytes 0..2 of each covered device pixel, rows counted from the top.
void SweepDevice(const Geometry& g, Bytes& device, const brightness::BrightnessTable& table,
                 Cover cover) {
  for (int32_t y = 0; y < g.height; ++y) {
    for (int32_t x = 0; x < g.width; ++x) {
      if (!cover.Covers(x, y)) continue;
      for (size_t k = 0; k < 3; ++k) {
        uint8_t& level = device[g.Offset(x, y) + k];
        level = static_cast<uint8_t>(table[level]);
      }
    }
  }
}

// The columns after which a flush comes: 0, 25, ... while auto-redraw is on,
// then the end (-1 stands for it).
std::vector<int32_t> FlushPoints(int32_t last_column, bool auto_redraw) {
  std::vector<int32_t> points;
  for (int32_t x = 0; auto_redraw && x <= last_column; x += kFlushPeriod) points.push_back(x);
  points.push_back(-1);
  return points;
}

struct Change {
  bool through_dib;
  int16_t auto_redraw;
  std::optional<std::pair<float, float>> scale;
  float factor;
};

// What one change must give: its outcome, what each repaint shows, and the
// box and the DIB array afterwards.
struct Expected {
  Outcome outcome = Outcome::kDone;
  std::vector<Bytes> repaints;
  BoxModel box;
  std::optional<Bytes> pixel_data;  // nullopt: the array is not to be read
};

Expected Predict(const Geometry& g, const BoxModel& before, const Change& change, float scale_width,
                 float scale_height) {
  Expected want{Outcome::kDone, {}, before, std::nullopt};
  const std::optional<brightness::BrightnessTable> table = fuzz::ReferenceTable(change.factor);
  if (!table) {
    want.outcome = Outcome::kOverflow;
    return want;
  }
  if (!change.through_dib && g.bits_per_pixel < 24) {
    want.outcome = Outcome::kUnsupported;
    return want;
  }
  Dib dib = ReadDib(g, before.image);
  const std::optional<int32_t> last_column = fuzz::ReferenceLastIndex(scale_width);
  const std::optional<int32_t> last_row = fuzz::ReferenceLastIndex(scale_height);
  if (!last_column || !last_row) {
    want.outcome = Outcome::kOverflow;
    if (change.through_dib) want.pixel_data = dib.bytes;
    return want;
  }
  const Cover whole{std::min(*last_column, g.width - 1), std::min(*last_row, g.height - 1)};
  const bool auto_redraw = change.auto_redraw == bitmap::kTrue;
  for (const int32_t point : FlushPoints(whole.last_column, auto_redraw)) {
    const Cover done{point < 0 ? whole.last_column : point, whole.last_row};
    if (change.through_dib) {
      Dib swept = dib;
      SweepDib(swept, *table, done);
      if (auto_redraw) {
        want.box.image = DrawDib(g, swept, want.box.image);
        want.box.picture = want.box.image;
        want.box.screen_shown = false;
      } else {
        want.box.screen = DrawDib(g, swept, want.box.screen);
        want.box.screen_shown = true;
      }
      want.pixel_data = swept.bytes;
    } else {
      Bytes swept = before.image;
      SweepDevice(g, swept, *table, done);
      want.box.image = swept;
      want.box.picture = swept;
      want.box.screen_shown = false;
    }
    want.repaints.push_back(want.box.Shown());
  }
  return want;
}

float PickScale(FuzzedDataProvider& input, int32_t side) {
  switch (input.ConsumeIntegralInRange(0, 7)) {
    case 0:
      return static_cast<float>(side + input.ConsumeIntegralInRange(1, 30));
    case 1:
      return static_cast<float>(input.ConsumeIntegralInRange(-3, side));
    case 2:
      return input.ConsumeFloatingPointInRange(-2.0f, static_cast<float>(side) + 3.0f);
    case 3:
      return static_cast<float>(side) + input.PickValueInArray({0.5f, 1.5f, -0.5f, 0.25f});
    case 4:
      return input.PickValueInArray({2147483648.0f, 2147483520.0f, -2147483520.0f, -2147483648.0f,
                                     2147483904.0f, 1e30f, std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(),
                                     std::numeric_limits<float>::quiet_NaN()});
    case 5:
      return input.ConsumeFloatingPoint<float>();
    default:
      return static_cast<float>(side);
  }
}

float PickFactor(FuzzedDataProvider& input) {
  switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return input.PickValueInArray({1.5f, 1.0f, 0.5f, 0.0f, -1.0f, 2.55f, 0.29f, 8421504.0f,
                                     8421505.0f, 1e8f, -0.0f,
                                     std::numeric_limits<float>::quiet_NaN()});
    case 1:
      return input.ConsumeFloatingPointInRange(-1.0f, 8.0f);
    case 2:
      return input.ConsumeFloatingPoint<float>();
    default:
      return input.ConsumeFloatingPointInRange(0.0f, 3.0f);
  }
}

Change PickChange(FuzzedDataProvider& input, const Geometry& g) {
  Change change{};
  change.through_dib = input.ConsumeBool();
  change.auto_redraw = input.PickValueInArray<int16_t>({bitmap::kTrue, bitmap::kFalse, 1});
  if (input.ConsumeBool()) change.scale = {{PickScale(input, g.width), PickScale(input, g.height)}};
  change.factor = PickFactor(input);
  return change;
}

Bytes Copy(const gdi::DeviceBitmapView& view) { return Bytes(view.bits.begin(), view.bits.end()); }

void Report(const Geometry& g, const Change& c, float scale_width, float scale_height) {
  std::fprintf(stderr, "%dx%d at %d bits, %s, auto-redraw %d, scale %a x %a, factor %a\n", g.width,
               g.height, g.bits_per_pixel, c.through_dib ? "DIB" : "device bits", c.auto_redraw,
               static_cast<double>(scale_width), static_cast<double>(scale_height),
               static_cast<double>(c.factor));
}

Outcome RunChange(surface::PictureBox& box, const Change& change,
                  brightness::PixelArray& pixel_data) {
  try {
    if (change.through_dib) {
      bitmap::DrawDIBSectionBrightness(box, box, change.factor, pixel_data);
    } else {
      bitmap::DrawBitmapBitsBrightness(box, change.factor);
    }
  } catch (const brightness::OverflowError&) {
    return Outcome::kOverflow;
  } catch (const brightness::UnsupportedPixelsError&) {
    return Outcome::kUnsupported;
  }
  return Outcome::kDone;
}

// The picture's 24-bit DIB: the input's last bytes, repeated to fill it.
Bytes PickPicture(FuzzedDataProvider& input, int32_t width, int32_t height) {
  const Bytes given = input.ConsumeRemainingBytes<uint8_t>();
  Bytes dib(static_cast<size_t>(fuzz::DibLineBytes(width) * height));
  for (size_t i = 0; i < dib.size(); ++i) {
    dib[i] = given.empty() ? static_cast<uint8_t>(i * 97 + 13) : given[i % given.size()];
  }
  return dib;
}

// Whether every pixel whose bytes differ from one repaint to the next lies in
// the region the box handed the second: a repaint of that region alone must
// show all that changed.
bool RegionCovers(const Geometry& g, const Bytes& before, const Bytes& after,
                  const surface::Region& region) {
  const auto inside = [&](int32_t x, int32_t y) {
    return std::any_of(region.Rects().begin(), region.Rects().end(), [&](const gdi::PixelRect& r) {
      return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
    });
  };
  for (int32_t y = 0; y < g.height; ++y) {
    for (int32_t x = 0; x < g.width; ++x) {
      const size_t at = g.Offset(x, y);
      const bool changed = !std::ranges::equal(std::span(before).subspan(at, g.Pixel()),
                                               std::span(after).subspan(at, g.Pixel()));
      if (changed && !inside(x, y)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const int32_t depth = input.PickValueInArray({15, 16, 24, 32});
  const int32_t width = input.ConsumeIntegralInRange(1, 70);
  const int32_t height = input.ConsumeIntegralInRange(1, 40);
  const Geometry g{width, height, depth, static_cast<size_t>(fuzz::DeviceLineBytes(width, depth))};
  brightness::PixelArray pixel_data;
  pixel_data.Allocate(3, input.ConsumeIntegralInRange(0, 5), input.ConsumeIntegralInRange(0, 5));
  std::vector<Change> changes(input.ConsumeIntegralInRange<size_t>(1, kMaxChanges));
  for (Change& change : changes) change = PickChange(input, g);
  const Bytes dib = PickPicture(input, width, height);

  std::vector<Bytes> repaints;
  std::unique_ptr<surface::PictureBox> box;
  Bytes last_repainted;
  box = std::make_unique<surface::PictureBox>(
      width, height, depth, [&](const surface::Region& changed) {
        Bytes shown = Copy(box->Shown());
        Check(RegionCovers(g, last_repainted, shown, changed),
              "a repaint's region holds every pixel that changed since the last repaint");
        last_repainted = shown;
        repaints.push_back(std::move(shown));
      });
  box->LoadPicture(width, height, dib);
  // What a loaded picture shows is painted whole, by whoever shows the box.
  last_repainted = Copy(box->Shown());
  const gdi::DeviceBitmapView image = *gdi::AccessBitmap(box->Image().Handle);
  Check(image.width == width && image.height == height && image.depth == depth &&
            static_cast<size_t>(image.width_bytes) == g.width_bytes,
        "the box's image has the picture's size and the box's depth");
  BoxModel model{Copy(image), Copy(image), Copy(image), false};
  Check(Copy(box->Shown()) == model.picture, "a loaded picture shows");

  float scale_width = static_cast<float>(width);
  float scale_height = static_cast<float>(height);
  for (size_t i = 0; i < changes.size(); ++i) {
    const Change& change = changes[i];
    box->SetAutoRedraw(change.auto_redraw);
    if (change.scale) {
      std::tie(scale_width, scale_height) = *change.scale;
      box->SetScaleSize(scale_width, scale_height);
    }
    const Bytes pixel_data_before(pixel_data.Bytes().begin(), pixel_data.Bytes().end());
    const Expected want = Predict(g, model, change, scale_width, scale_height);
    repaints.clear();
    const Outcome outcome = RunChange(*box, change, pixel_data);
    const Bytes shown = Copy(box->Shown());
    const Bytes image_now = Copy(*gdi::AccessBitmap(box->Image().Handle));
    const Bytes pixel_data_now(pixel_data.Bytes().begin(), pixel_data.Bytes().end());
    const bool pixel_data_right = pixel_data_now == want.pixel_data.value_or(pixel_data_before);
    if (outcome != want.outcome || repaints != want.repaints || shown != want.box.Shown() ||
        image_now != want.box.image || !pixel_data_right) {
      Report(g, change, scale_width, scale_height);
      std::fprintf(stderr,
                   "change %zu: outcome %d (want %d), %zu repaints (want %zu, %s), shown %s, "
                   "image %s, array %s\n",
                   i, static_cast<int>(outcome), static_cast<int>(want.outcome), repaints.size(),
                   want.repaints.size(), repaints == want.repaints ? "right" : "wrong",
                   shown == want.box.Shown() ? "right" : "wrong",
                   image_now == want.box.image ? "right" : "wrong",
                   pixel_data_right ? "right" : "wrong");
      fuzz::Fail("a change draws what the per-pixel reference draws, or fails before drawing");
    }
    model = want.box;
  }
  return 0;
}
