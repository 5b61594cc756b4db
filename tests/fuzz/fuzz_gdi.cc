// Fuzzes the device interface with call sequences decoded from the input:
// bitmaps of any depth and size 0..40, memory and window contexts, deletions,
// CopyBitmapBits, and the five pixel calls with valid, stale, unknown and
// wrong-kind handles, any sizes, starts, counts and spans. A model of every
// live bitmap's bytes, kept from the documented formats, predicts each result
// and each byte of each span; every span is a heap block of exactly its size,
// so a byte touched outside it is an AddressSanitizer report. Sharing is not
// in the model: CopyBitmapBits gives the target a copy of the source's bytes.
// After every call the live bitmaps must hold what the model holds, and so
// must the views of them taken before the call, for every bitmap the call
// did not write, share into or delete.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "platform/gdi/gdi.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/pixel_model.h"

namespace {

using fuzz::Check;

constexpr int32_t kMaxSide = 40;
constexpr size_t kMaxSpan = 4 * kMaxSide * kMaxSide + 64;
constexpr int kMaxCalls = 64;

struct ModelBitmap {
  int32_t width;
  int32_t height;
  int32_t width_bytes;
  int32_t bits_per_pixel;  // the depth it was made at: 15, 16, 24 or 32
  std::vector<uint8_t> bits;
};

struct ModelContext {
  gdi::HBITMAP target;
  bool window;
};

// Calls of the `shown` callbacks since the counter was last cleared.
int shown_calls = 0;

// Half-open range of offsets [begin, end); empty when end <= begin.
struct Range {
  int64_t begin;
  int64_t end;
  int64_t Size() const { return std::max<int64_t>(0, end - begin); }
};

// Offsets d in [0, length) with origin + d in [0, size), for each limit given.
Range Intersect(Range range, int64_t origin, int64_t size) {
  return {std::max(range.begin, -origin), std::min(range.end, size - origin)};
}

class Session {
 public:
  explicit Session(FuzzedDataProvider& input) : input_(input) {}
  ~Session() {
    for (const auto& [h, context] : contexts_) Check(gdi::DeleteObject(h), "delete a live context");
    for (const auto& [h, bitmap] : bitmaps_) Check(gdi::DeleteObject(h), "delete a live bitmap");
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void Run() {
    for (int call = 0; call < kMaxCalls && input_.remaining_bytes() > 0; ++call) {
      const std::map<gdi::HBITMAP, gdi::DeviceBitmapView> views = Views();
      touched_.clear();
      switch (input_.ConsumeIntegralInRange(0, 10)) {
        case 0:
          CreateBitmap();
          break;
        case 1:
          CreateContext(false);
          break;
        case 2:
          CreateContext(true);
          break;
        case 3:
          Delete();
          break;
        case 4:
          GetObject();
          break;
        case 5:
          GetBits();
          break;
        case 6:
          SetBits();
          break;
        case 7:
          GetDib();
          break;
        case 8:
          StretchDib();
          break;
        case 9:
          CopyBits();
          break;
        default:
          RoundTrip();
          break;
      }
      CheckBitmaps();
      CheckViews(views);
    }
  }

 private:
  const ModelBitmap* FindBitmap(gdi::HGDIOBJ h) const {
    const auto it = bitmaps_.find(h);
    return it == bitmaps_.end() ? nullptr : &it->second;
  }

  // A handle made in this session (live or stale, either kind), or 0, a
  // negative or any other number.
  gdi::HGDIOBJ PickHandle() {
    const int kind = input_.ConsumeIntegralInRange(0, 9);
    if (kind < 7 && !made_.empty()) {
      return made_[input_.ConsumeIntegralInRange<size_t>(0, made_.size() - 1)];
    }
    if (kind == 7) return 0;
    if (kind == 8)
      return input_.ConsumeIntegralInRange<int32_t>(std::numeric_limits<int32_t>::min(), -1);
    return input_.ConsumeIntegral<int32_t>();
  }

  // A count near `exact`, or any.
  int64_t PickCount(int64_t exact, int64_t low, int64_t high) {
    switch (input_.ConsumeIntegralInRange(0, 4)) {
      case 0:
        return exact;
      case 1:
        return exact - 1;
      case 2:
        return exact + 1;
      default:
        return input_.ConsumeIntegralInRange(low, high);
    }
  }

  // A heap block of exactly the chosen size, filled with a pattern.
  std::vector<uint8_t> PickSpan(int64_t exact) {
    const int64_t size = std::clamp<int64_t>(PickCount(exact, 0, kMaxSpan), 0, kMaxSpan);
    std::vector<uint8_t> span(static_cast<size_t>(size));
    const uint8_t seed = input_.ConsumeIntegral<uint8_t>();
    for (size_t i = 0; i < span.size(); ++i) span[i] = static_cast<uint8_t>(seed + 37 * i);
    return span;
  }

  int32_t PickSide() {
    return input_.ConsumeBool() ? input_.ConsumeIntegralInRange(0, kMaxSide)
                                : input_.ConsumeIntegralInRange(-2, 3);
  }

  void CreateBitmap() {
    const int32_t width = PickSide();
    const int32_t height = PickSide();
    const int32_t depth = input_.ConsumeBool() ? input_.PickValueInArray({15, 16, 24, 32})
                                               : input_.ConsumeIntegralInRange(-1, 64);
    const bool valid =
        (depth == 15 || depth == 16 || depth == 24 || depth == 32) && width >= 0 && height >= 0;
    if (input_.ConsumeBool()) {
      const gdi::HBITMAP h = gdi::CreateDeviceBitmap(width, height, depth);
      Check((h != 0) == valid, "a bitmap is made exactly for a good size and depth");
      if (h != 0) AddBitmap(h, width, height, depth);
      return;
    }
    // Made holding the given bytes, which must cover it.
    const int64_t bytes = valid ? fuzz::DeviceLineBytes(width, depth) * height : 0;
    const std::vector<uint8_t> bits = PickSpan(bytes);
    const gdi::HBITMAP h = gdi::CreateDeviceBitmapWithBits(width, height, depth, bits);
    Check((h != 0) == (valid && static_cast<int64_t>(bits.size()) >= bytes),
          "a bitmap with bytes is made exactly for a good size and depth and enough bytes");
    if (h == 0) return;
    AddBitmap(h, width, height, depth);
    std::vector<uint8_t>& model = bitmaps_.at(h).bits;
    std::copy_n(bits.begin(), model.size(), model.begin());
    Check(gdi::TakeChangedRect(h) == gdi::PixelRect{}, "a bitmap's first bytes are no change");
  }

  void AddBitmap(gdi::HBITMAP h, int32_t width, int32_t height, int32_t depth) {
    Check(!FindBitmap(h) && !contexts_.contains(h) &&
              std::find(made_.begin(), made_.end(), h) == made_.end(),
          "a new handle is never one in use or stale");
    ModelBitmap bitmap{
        width, height, static_cast<int32_t>(fuzz::DeviceLineBytes(width, depth)), depth, {}};
    bitmap.bits.assign(static_cast<size_t>(bitmap.width_bytes) * static_cast<size_t>(height), 0);
    if (depth == 32) {
      for (size_t i = 3; i < bitmap.bits.size(); i += 4) bitmap.bits[i] = 0xFF;
    }
    bitmaps_.emplace(h, std::move(bitmap));
    made_.push_back(h);
  }

  void CreateContext(bool window) {
    const gdi::HBITMAP target = PickHandle();
    const gdi::HDC h =
        window ? gdi::CreateWindowDC(target, [] { ++shown_calls; }) : gdi::CreateMemoryDC(target);
    Check((h != 0) == (FindBitmap(target) != nullptr),
          "a context is made exactly on a live bitmap");
    if (h == 0) return;
    contexts_.emplace(h, ModelContext{target, window});
    made_.push_back(h);
  }

  void Delete() {
    const gdi::HGDIOBJ h = PickHandle();
    const bool live = bitmaps_.erase(h) + contexts_.erase(h) > 0;
    touched_.insert(h);
    Check(gdi::DeleteObject(h) == live, "DeleteObject succeeds exactly for a live object");
  }

  void GetObject() {
    const gdi::HGDIOBJ h = PickHandle();
    const int32_t cb = input_.PickValueInArray({0, 23, 24, 25, 1000, -24});
    gdi::BITMAP record;
    std::memset(&record, 0xA5, sizeof record);
    const gdi::BITMAP untouched = record;
    const int32_t result = gdi::GetObjectA(h, cb, record);
    const ModelBitmap* bitmap = FindBitmap(h);
    if (bitmap == nullptr || cb < 24) {
      Check(result == 0, "GetObjectA fails for a non-bitmap or a short record");
      Check(std::memcmp(&record, &untouched, sizeof record) == 0,
            "a failed GetObjectA leaves the record untouched");
      return;
    }
    Check(result == 24, "GetObjectA writes 24 bytes");
    Check(record.bmType == 0 && record.bmWidth == bitmap->width &&
              record.bmHeight == bitmap->height && record.bmWidthBytes == bitmap->width_bytes &&
              record.bmPlanes == 1 &&
              record.bmBitsPixel == fuzz::BitsPerPixelOf(bitmap->bits_per_pixel) &&
              record.bmBits == 0,
          "GetObjectA describes the bitmap");
  }

  // Bytes a bitmap-bits call moves: whole scan lines within count and span.
  static int64_t BitsMoved(const ModelBitmap* bitmap, int64_t count, size_t span) {
    if (bitmap == nullptr || count < 0 || bitmap->width_bytes == 0) return 0;
    const int64_t limit =
        std::min({count, static_cast<int64_t>(span), static_cast<int64_t>(bitmap->bits.size())});
    return limit / bitmap->width_bytes * bitmap->width_bytes;
  }

  int64_t TotalBytes(const ModelBitmap* bitmap) const {
    return bitmap == nullptr ? 0 : static_cast<int64_t>(bitmap->bits.size());
  }

  void GetBits() {
    const gdi::HBITMAP h = PickHandle();
    const ModelBitmap* bitmap = FindBitmap(h);
    const int32_t count = static_cast<int32_t>(PickCount(TotalBytes(bitmap), -8, kMaxSpan));
    std::vector<uint8_t> span = PickSpan(TotalBytes(bitmap));
    const std::vector<uint8_t> before = span;
    const int32_t result = gdi::GetBitmapBits(h, count, span);
    const int64_t moved = BitsMoved(bitmap, count, span.size());
    Check(result == moved, "GetBitmapBits copies the whole scan lines that fit");
    std::vector<uint8_t> want = before;
    if (moved > 0) std::copy_n(bitmap->bits.begin(), moved, want.begin());
    Check(span == want, "GetBitmapBits gives the bitmap's bytes and touches no other");
  }

  void SetBits() {
    const gdi::HBITMAP h = PickHandle();
    const auto it = bitmaps_.find(h);
    ModelBitmap* bitmap = it == bitmaps_.end() ? nullptr : &it->second;
    const int32_t count = static_cast<int32_t>(PickCount(TotalBytes(bitmap), -8, kMaxSpan));
    std::vector<uint8_t> span = PickSpan(TotalBytes(bitmap));
    const std::vector<uint8_t> given = input_.ConsumeBytes<uint8_t>(span.size());
    std::copy(given.begin(), given.end(), span.begin());
    const std::vector<uint8_t> before = span;
    touched_.insert(h);
    const int32_t result = gdi::SetBitmapBits(h, count, std::span<const uint8_t>(span));
    const int64_t moved = BitsMoved(bitmap, count, span.size());
    Check(result == moved, "SetBitmapBits copies the whole scan lines that fit");
    Check(span == before, "SetBitmapBits leaves its span as it was");
    if (moved > 0) std::copy_n(span.begin(), moved, bitmap->bits.begin());
  }

  // A DIB header: right for the bitmap, or with one field or more changed.
  gdi::BITMAPINFO PickHeader(const ModelBitmap* bitmap) {
    gdi::BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = bitmap ? bitmap->width : input_.ConsumeIntegralInRange(0, kMaxSide);
    info.bmiHeader.biHeight = bitmap ? bitmap->height : input_.ConsumeIntegralInRange(0, kMaxSide);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = gdi::BI_RGB;
    if (input_.ConsumeIntegralInRange(0, 3) != 0) return info;
    switch (input_.ConsumeIntegralInRange(0, 6)) {
      case 0:
        info.bmiHeader.biSize = input_.ConsumeIntegral<uint32_t>();
        break;
      case 1:
        info.bmiHeader.biPlanes = input_.ConsumeIntegral<uint16_t>();
        break;
      case 2:
        info.bmiHeader.biBitCount = input_.PickValueInArray<uint16_t>({16, 32, 0, 8});
        break;
      case 3:
        info.bmiHeader.biCompression = input_.ConsumeIntegral<uint32_t>();
        break;
      case 4:
        info.bmiHeader.biWidth = PickExtreme();
        break;
      case 5:
        info.bmiHeader.biHeight = PickExtreme();
        break;
      default:
        info.bmiHeader.biHeight = -info.bmiHeader.biHeight;
        break;
    }
    return info;
  }

  // A small number, or one near the edges of int32.
  int32_t PickExtreme() {
    switch (input_.ConsumeIntegralInRange(0, 5)) {
      case 0:
        return std::numeric_limits<int32_t>::max() - input_.ConsumeIntegralInRange(0, 3);
      case 1:
        return std::numeric_limits<int32_t>::min() + input_.ConsumeIntegralInRange(0, 3);
      case 2:
        return input_.ConsumeIntegral<int32_t>();
      case 3:
        return input_.ConsumeIntegralInRange(1 << 28, 1 << 30);
      default:
        return input_.ConsumeIntegralInRange(-kMaxSide - 5, kMaxSide + 5);
    }
  }

  uint32_t PickLineNumber(int32_t height) {
    switch (input_.ConsumeIntegralInRange(0, 3)) {
      case 0:
        return static_cast<uint32_t>(std::max(height, 0));
      case 1:
        return input_.ConsumeIntegral<uint32_t>();
      default:
        return input_.ConsumeIntegralInRange<uint32_t>(0, kMaxSide + 5);
    }
  }

  void GetDib() {
    const gdi::HDC hdc = PickHandle();
    const gdi::HBITMAP h = PickHandle();
    const ModelBitmap* bitmap = FindBitmap(h);
    const gdi::BITMAPINFO info = PickHeader(bitmap);
    const uint32_t start = input_.ConsumeBool() ? 0 : PickLineNumber(bitmap ? bitmap->height : 0);
    const uint32_t lines = PickLineNumber(bitmap ? bitmap->height : 0);
    const uint32_t usage = input_.ConsumeIntegralInRange(0, 5) == 0 ? 1 : gdi::DIB_RGB_COLORS;
    const int64_t stride = fuzz::DibLineBytes(info.bmiHeader.biWidth);
    std::vector<uint8_t> span = PickSpan(bitmap ? stride * bitmap->height : 0);
    const std::vector<uint8_t> before = span;
    const int32_t result = gdi::GetDIBits(hdc, h, start, lines, span, info, usage);

    const gdi::BITMAPINFOHEADER& header = info.bmiHeader;
    const bool valid =
        usage == gdi::DIB_RGB_COLORS && header.biSize == 40 && header.biPlanes == 1 &&
        header.biBitCount == 24 && header.biCompression == gdi::BI_RGB && contexts_.contains(hdc) &&
        bitmap != nullptr && header.biWidth == bitmap->width && header.biHeight == bitmap->height;
    if (!valid) {
      Check(result == 0, "a refused GetDIBits returns 0");
      Check(span == before, "a refused GetDIBits leaves the span untouched");
      return;
    }
    const int64_t height = bitmap->height;
    const int64_t first = std::min<int64_t>(start, height);
    const int64_t wanted = std::min<int64_t>(lines, height - first);
    if (stride == 0) {
      Check(result >= 0 && result <= wanted, "lines of no bytes: at most those asked for");
      Check(span == before, "lines of no bytes write nothing");
      return;
    }
    const int64_t fit = static_cast<int64_t>(span.size()) / stride;
    const int64_t count = std::min(wanted, fit);
    Check(result == count, "GetDIBits writes the asked lines that fit whole in the span");
    std::vector<uint8_t> want = before;
    const size_t pixel = fuzz::BytesPerPixel(bitmap->bits_per_pixel);
    for (int64_t k = 0; k < count; ++k) {
      const size_t device_row = static_cast<size_t>(height - 1 - (first + k));
      uint8_t* line = want.data() + static_cast<size_t>(k * stride);
      std::fill_n(line, stride, 0);
      for (size_t x = 0; x < static_cast<size_t>(bitmap->width); ++x) {
        const fuzz::Bgr bgr = fuzz::DeviceToBgr(
            bitmap->bits_per_pixel, bitmap->bits.data() +
                                        device_row * static_cast<size_t>(bitmap->width_bytes) +
                                        x * pixel);
        std::copy(bgr.begin(), bgr.end(), line + 3 * x);
      }
    }
    Check(span == want, "GetDIBits gives the converted lines, zero padding, nothing more");
  }

  int32_t PickCoordinate() {
    return input_.ConsumeIntegralInRange(0, 4) == 0 ? PickExtreme()
                                                    : input_.ConsumeIntegralInRange(-45, 45);
  }

  void StretchDib() {
    const gdi::HDC hdc = PickHandle();
    const auto context = contexts_.find(hdc);
    const ModelBitmap* target =
        context == contexts_.end() ? nullptr : FindBitmap(context->second.target);
    const gdi::BITMAPINFO info = PickHeader(target);
    const int32_t x_dest = PickCoordinate();
    const int32_t y_dest = PickCoordinate();
    const int32_t width = input_.ConsumeBool() ? info.bmiHeader.biWidth : PickCoordinate();
    const int32_t height = input_.ConsumeBool() ? info.bmiHeader.biHeight : PickCoordinate();
    const int32_t x_src = PickCoordinate();
    const int32_t y_src = PickCoordinate();
    const bool same_size = input_.ConsumeIntegralInRange(0, 7) != 0;
    const int32_t src_width = same_size ? width : PickCoordinate();
    const int32_t src_height = same_size ? height : PickCoordinate();
    const uint32_t usage = input_.ConsumeIntegralInRange(0, 7) == 0 ? 1 : gdi::DIB_RGB_COLORS;
    const uint32_t rop = input_.ConsumeIntegralInRange(0, 7) == 0 ? 0x00EE0086 : gdi::SRCCOPY;
    const gdi::BITMAPINFOHEADER& header = info.bmiHeader;
    const int64_t stride = fuzz::DibLineBytes(header.biWidth);
    std::vector<uint8_t> span = PickSpan(stride * std::max(header.biHeight, 0));
    const std::vector<uint8_t> given = input_.ConsumeBytes<uint8_t>(span.size());
    std::copy(given.begin(), given.end(), span.begin());
    const std::vector<uint8_t> before = span;

    if (context != contexts_.end()) touched_.insert(context->second.target);
    shown_calls = 0;
    const int32_t result =
        gdi::StretchDIBits(hdc, x_dest, y_dest, width, height, x_src, y_src, src_width, src_height,
                           std::span<const uint8_t>(span), info, usage, rop);
    Check(span == before, "StretchDIBits leaves its span as it was");
    const bool valid = usage == gdi::DIB_RGB_COLORS && rop == gdi::SRCCOPY && header.biSize == 40 &&
                       header.biPlanes == 1 && header.biBitCount == 24 &&
                       header.biCompression == gdi::BI_RGB && width == src_width &&
                       height == src_height && width >= 0 && height >= 0 && header.biWidth > 0 &&
                       header.biHeight > 0 && target != nullptr;
    if (!valid) {
      Check(result == 0, "a refused StretchDIBits returns 0");
      Check(shown_calls == 0, "a refused StretchDIBits shows nothing");
      return;
    }
    // The DIB lines that lie whole in the span are its bottom ones; in rows
    // counted from the top, rows first_row .. biHeight - 1.
    const int64_t available =
        std::min<int64_t>(header.biHeight, static_cast<int64_t>(span.size()) / stride);
    const int64_t first_row = header.biHeight - available;
    Range cols{0, width};
    cols = Intersect(cols, x_src, header.biWidth);
    cols = Intersect(cols, x_dest, target->width);
    Range rows{0, height};
    rows = Intersect(rows, int64_t{y_src} - first_row, available);
    rows = Intersect(rows, y_dest, target->height);
    const int64_t drawn = cols.Size() > 0 ? rows.Size() : 0;
    Check(result == drawn, "StretchDIBits returns the lines drawn");
    const bool window = context->second.window;
    Check(shown_calls == (window && drawn > 0 ? 1 : 0),
          "a window context shows once after a drawing, a memory context never");

    ModelBitmap& bits = bitmaps_.at(context->second.target);
    const size_t pixel = fuzz::BytesPerPixel(bits.bits_per_pixel);
    for (int64_t dy = rows.begin; drawn > 0 && dy < rows.end; ++dy) {
      const int64_t dib_line = header.biHeight - 1 - (y_src + dy);
      for (int64_t dx = cols.begin; dx < cols.end; ++dx) {
        const uint8_t* source = span.data() + dib_line * stride + (x_src + dx) * 3;
        const size_t offset =
            static_cast<size_t>(y_dest + dy) * static_cast<size_t>(bits.width_bytes) +
            static_cast<size_t>(x_dest + dx) * pixel;
        fuzz::BgrToDevice(bits.bits_per_pixel, {source[0], source[1], source[2]},
                          bits.bits.data() + offset);
      }
    }
  }

  // A live bitmap read whole into a DIB and drawn back whole through a new
  // memory context comes back byte for byte, but for the unused byte of a
  // 32-bit pixel, which drawing sets to 0xFF, and the unused top bit of a
  // 15-bit one, which it clears.
  void RoundTrip() {
    if (bitmaps_.empty()) return;
    auto it = bitmaps_.begin();
    std::advance(it, input_.ConsumeIntegralInRange<size_t>(0, bitmaps_.size() - 1));
    const gdi::HBITMAP h = it->first;
    ModelBitmap& bitmap = it->second;
    if (bitmap.width == 0 || bitmap.height == 0) return;
    touched_.insert(h);
    const gdi::UniqueObject dc(gdi::CreateMemoryDC(h));
    Check(dc.get() != 0, "a memory context on a live bitmap");
    gdi::BITMAPINFO info{};
    info.bmiHeader = {40, bitmap.width, bitmap.height, 1, 24, gdi::BI_RGB, 0, 0, 0, 0, 0};
    std::vector<uint8_t> dib(static_cast<size_t>(fuzz::DibLineBytes(bitmap.width) * bitmap.height));
    Check(gdi::GetDIBits(dc.get(), h, 0, static_cast<uint32_t>(bitmap.height), dib, info,
                         gdi::DIB_RGB_COLORS) == bitmap.height,
          "a whole bitmap reads into a DIB of exactly its size");
    Check(gdi::StretchDIBits(dc.get(), 0, 0, bitmap.width, bitmap.height, 0, 0, bitmap.width,
                             bitmap.height, std::span<const uint8_t>(dib), info,
                             gdi::DIB_RGB_COLORS, gdi::SRCCOPY) == bitmap.height,
          "a whole DIB draws back whole");
    if (bitmap.bits_per_pixel == 32) {
      for (size_t i = 3; i < bitmap.bits.size(); i += 4) bitmap.bits[i] = 0xFF;
    }
    if (bitmap.bits_per_pixel == 15) {
      for (size_t i = 1; i < bitmap.bits.size(); i += 2) bitmap.bits[i] &= 0x7F;
    }
    // CheckBitmaps then compares the bitmap with its model, unchanged but for
    // the unused bytes.
  }

  // A live bitmap of `like`'s size and depth other than `from`, made now
  // when there is none or at random, so that copies between two bitmaps that
  // can share bytes come often.
  gdi::HBITMAP PickAlike(gdi::HBITMAP from, const ModelBitmap& like) {
    std::vector<gdi::HBITMAP> alike;
    for (const auto& [h, bitmap] : bitmaps_) {
      if (h != from && bitmap.width == like.width && bitmap.height == like.height &&
          bitmap.bits_per_pixel == like.bits_per_pixel) {
        alike.push_back(h);
      }
    }
    if (alike.empty() || input_.ConsumeIntegralInRange(0, 3) == 0) {
      const gdi::HBITMAP h = gdi::CreateDeviceBitmap(like.width, like.height, like.bits_per_pixel);
      Check(h != 0, "a bitmap of a live one's size and depth can be made");
      AddBitmap(h, like.width, like.height, like.bits_per_pixel);
      return h;
    }
    return alike[input_.ConsumeIntegralInRange<size_t>(0, alike.size() - 1)];
  }

  void CopyBits() {
    const gdi::HBITMAP from = PickHandle();
    gdi::HBITMAP to = PickHandle();
    if (FindBitmap(from) != nullptr && input_.ConsumeIntegralInRange(0, 3) != 0) {
      to = PickAlike(from, *FindBitmap(from));
    }
    const ModelBitmap* source = FindBitmap(from);
    const ModelBitmap* target = FindBitmap(to);
    const bool valid = source != nullptr && target != nullptr && source->width == target->width &&
                       source->height == target->height &&
                       source->bits_per_pixel == target->bits_per_pixel;
    touched_.insert(to);
    shown_calls = 0;
    Check(gdi::CopyBitmapBits(from, to) == valid,
          "CopyBitmapBits succeeds exactly between live bitmaps of one size and depth");
    Check(shown_calls == 0, "CopyBitmapBits shows nothing");
    if (valid) bitmaps_.at(to).bits = source->bits;
  }

  std::map<gdi::HBITMAP, gdi::DeviceBitmapView> Views() const {
    std::map<gdi::HBITMAP, gdi::DeviceBitmapView> views;
    for (const auto& [h, bitmap] : bitmaps_) views.emplace(h, *gdi::AccessBitmap(h));
    return views;
  }

  // Views taken before a call read what the model holds, for every bitmap
  // the call left alone.
  void CheckViews(const std::map<gdi::HBITMAP, gdi::DeviceBitmapView>& views) const {
    for (const auto& [h, view] : views) {
      const ModelBitmap* bitmap = FindBitmap(h);
      if (touched_.contains(h) || bitmap == nullptr) continue;
      Check(
          std::equal(view.bits.begin(), view.bits.end(), bitmap->bits.begin(), bitmap->bits.end()),
          "a view stays valid across calls that leave its bitmap alone");
    }
  }

  void CheckBitmaps() const {
    for (const auto& [h, bitmap] : bitmaps_) {
      const std::optional<gdi::DeviceBitmapView> view = gdi::AccessBitmap(h);
      Check(view.has_value(), "a live bitmap can be reached");
      Check(view->width == bitmap.width && view->height == bitmap.height &&
                view->width_bytes == bitmap.width_bytes &&
                view->bits_per_pixel == fuzz::BitsPerPixelOf(bitmap.bits_per_pixel) &&
                view->depth == bitmap.bits_per_pixel,
            "a bitmap keeps its geometry");
      if (!std::equal(view->bits.begin(), view->bits.end(), bitmap.bits.begin(),
                      bitmap.bits.end())) {
        std::fprintf(stderr, "bitmap %d (%dx%d at %d bits) differs from its model\n", h,
                     bitmap.width, bitmap.height, bitmap.bits_per_pixel);
        fuzz::Fail("every bitmap holds what the calls made to it wrote");
      }
    }
    for (const gdi::HGDIOBJ h : made_) {
      if (!FindBitmap(h)) Check(!gdi::AccessBitmap(h).has_value(), "only live bitmaps are reached");
    }
  }

  FuzzedDataProvider& input_;
  std::map<gdi::HBITMAP, ModelBitmap> bitmaps_;
  std::map<gdi::HDC, ModelContext> contexts_;
  std::vector<gdi::HGDIOBJ> made_;
  // Bitmaps the current call may write, share into or delete.
  std::set<gdi::HGDIOBJ> touched_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  Session session(input);
  session.Run();
  return 0;
}
