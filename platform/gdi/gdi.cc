// The five pixel calls, each checked against its spans before any byte
// moves. Every write first makes the written bitmap's bytes its own and
// records the pixels whose bytes it changed.
#include "platform/gdi/gdi.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "platform/gdi/differences_internal.h"
#include "platform/gdi/handle_table_internal.h"
#include "platform/gdi/pixel_formats_internal.h"
#include "platform/gdi/store_compare_internal.h"

namespace gdi {

static_assert(sizeof(BITMAP) == 24);
static_assert(offsetof(BITMAP, bmType) == 0);
static_assert(offsetof(BITMAP, bmWidth) == 4);
static_assert(offsetof(BITMAP, bmHeight) == 8);
static_assert(offsetof(BITMAP, bmWidthBytes) == 12);
static_assert(offsetof(BITMAP, bmPlanes) == 16);
static_assert(offsetof(BITMAP, bmBitsPixel) == 18);
static_assert(offsetof(BITMAP, bmBits) == 20);

static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(offsetof(BITMAPINFOHEADER, biSize) == 0);
static_assert(offsetof(BITMAPINFOHEADER, biWidth) == 4);
static_assert(offsetof(BITMAPINFOHEADER, biHeight) == 8);
static_assert(offsetof(BITMAPINFOHEADER, biPlanes) == 12);
static_assert(offsetof(BITMAPINFOHEADER, biBitCount) == 14);
static_assert(offsetof(BITMAPINFOHEADER, biCompression) == 16);
static_assert(offsetof(BITMAPINFOHEADER, biSizeImage) == 20);
static_assert(offsetof(BITMAPINFOHEADER, biXPelsPerMeter) == 24);
static_assert(offsetof(BITMAPINFOHEADER, biYPelsPerMeter) == 28);
static_assert(offsetof(BITMAPINFOHEADER, biClrUsed) == 32);
static_assert(offsetof(BITMAPINFOHEADER, biClrImportant) == 36);

static_assert(sizeof(RGBQUAD) == 4);
static_assert(offsetof(RGBQUAD, rgbBlue) == 0);
static_assert(offsetof(RGBQUAD, rgbGreen) == 1);
static_assert(offsetof(RGBQUAD, rgbRed) == 2);
static_assert(offsetof(RGBQUAD, rgbReserved) == 3);

static_assert(sizeof(BITMAPINFO) == 1064);
static_assert(offsetof(BITMAPINFO, bmiHeader) == 0);
static_assert(offsetof(BITMAPINFO, bmiColors) == 40);

namespace {

using internal::Context;
using internal::DeviceBitmap;
using LockedTable = internal::HandleTable::Locked;

// The bytes that GetBitmapBits and SetBitmapBits move: `count` bytes, no more
// than the caller's span and the bitmap hold, cut down to whole scan lines;
// none for a negative count.
size_t WholeScanLineBytes(const DeviceBitmap& bitmap, int32_t count, size_t span_bytes) {
  if (count < 0 || bitmap.width_bytes <= 0) return 0;
  const size_t limit = std::min({static_cast<size_t>(count), span_bytes, bitmap.bits->size()});
  const size_t line = static_cast<size_t>(bitmap.width_bytes);
  return limit / line * line;
}

// Asks the processor to bring `run` into its caches ahead of its use. The
// DIB's lines are bottom-up and the bitmap's top-down, so a call that goes
// through the one in its order goes through the other from its last line to
// its first, one line after another: the hardware prefetchers follow a run
// within a line but fetch little of the line before it, which each line's
// conversion then waits for unless it was asked for while the line after it
// was converted.
void Prefetch(std::span<const uint8_t> run) {
  constexpr size_t kCacheLine = 64;
  for (size_t offset = 0; offset < run.size(); offset += kCacheLine) {
    __builtin_prefetch(run.data() + offset);
  }
}

// A half-open range [begin, end) of offsets into a source and destination
// run of `length`, cut so that both stay inside [0, size).
struct Span1D {
  int64_t begin;
  int64_t end;
};
Span1D Clip(int64_t src_origin, int64_t src_size, int64_t dst_origin, int64_t dst_size,
            int64_t length) {
  const int64_t begin = std::max({int64_t{0}, -src_origin, -dst_origin});
  const int64_t end = std::min({length, src_size - src_origin, dst_size - dst_origin});
  return {begin, std::max(begin, end)};
}

}  // namespace

int32_t GetObjectA(HGDIOBJ h, int32_t cb, BITMAP& object) {
  if (cb < static_cast<int32_t>(sizeof(BITMAP))) return 0;
  LockedTable table;
  const DeviceBitmap* found = table->Find<DeviceBitmap>(h);
  if (found == nullptr) return 0;
  object = BITMAP{0,
                  found->width,
                  found->height,
                  found->width_bytes,
                  1,
                  static_cast<int16_t>(found->bits_per_pixel),
                  0};
  return static_cast<int32_t>(sizeof(BITMAP));
}

int32_t GetDIBits(HDC hdc, HBITMAP bitmap, uint32_t start, uint32_t lines, std::span<uint8_t> bits,
                  const BITMAPINFO& info, uint32_t usage) {
  const BITMAPINFOHEADER& header = info.bmiHeader;
  if (usage != DIB_RGB_COLORS || !internal::IsDib24Header(header)) return 0;
  LockedTable table;
  const DeviceBitmap* found = table->Find<DeviceBitmap>(bitmap);
  if (table->Find<Context>(hdc) == nullptr || found == nullptr) return 0;
  if (header.biWidth != found->width || header.biHeight != found->height) return 0;
  const std::optional<int32_t> stride = DibScanLineBytes(found->width);
  if (!stride) return 0;

  const int64_t height = found->height;
  const int64_t first = std::min<int64_t>(start, height);
  const int64_t wanted = std::min<int64_t>(lines, height - first);
  if (*stride == 0) return static_cast<int32_t>(wanted);  // lines of no bytes
  const int64_t count =
      std::min<int64_t>(wanted, static_cast<int64_t>(bits.size() / static_cast<size_t>(*stride)));

  const size_t dib_stride = static_cast<size_t>(*stride);
  const size_t row_bytes = 3 * static_cast<size_t>(found->width);
  const size_t device_stride = static_cast<size_t>(found->width_bytes);
  const std::span<const uint8_t> device(*found->bits);
  for (int64_t k = 0; k < count; ++k) {
    const size_t device_row = static_cast<size_t>(height - 1 - (first + k));
    if (k + 1 < count) Prefetch(device.subspan((device_row - 1) * device_stride, device_stride));
    const std::span<uint8_t> dst = bits.subspan(static_cast<size_t>(k) * dib_stride, dib_stride);
    internal::DeviceRowToDib(found->depth, device.subspan(device_row * device_stride), dst,
                             static_cast<size_t>(found->width));
    std::fill(dst.begin() + static_cast<std::ptrdiff_t>(row_bytes), dst.end(), uint8_t{0});
  }
  return static_cast<int32_t>(count);
}

int32_t StretchDIBits(HDC hdc, int32_t x_dest, int32_t y_dest, int32_t dest_width,
                      int32_t dest_height, int32_t x_src, int32_t y_src, int32_t src_width,
                      int32_t src_height, std::span<const uint8_t> bits, const BITMAPINFO& info,
                      uint32_t usage, uint32_t rop) {
  const BITMAPINFOHEADER& header = info.bmiHeader;
  if (usage != DIB_RGB_COLORS || rop != SRCCOPY || !internal::IsDib24Header(header)) return 0;
  if (dest_width != src_width || dest_height != src_height || src_width < 0 || src_height < 0) {
    return 0;
  }
  if (header.biWidth < 0 || header.biHeight <= 0) return 0;
  const std::optional<int32_t> stride = DibScanLineBytes(header.biWidth);
  if (!stride || *stride == 0) return 0;

  std::shared_ptr<const std::function<void()>> shown;
  int64_t drawn = 0;
  {
    LockedTable table;
    const Context* context = table->Find<Context>(hdc);
    if (context == nullptr) return 0;
    DeviceBitmap* target = table->Find<DeviceBitmap>(context->target);
    if (target == nullptr) return 0;

    // Only the DIB's bottom `available` lines lie wholly inside `bits`; the
    // lines above them, the top of the picture, are not drawn.
    const int64_t dib_height = header.biHeight;
    const int64_t available = std::min<int64_t>(
        dib_height, static_cast<int64_t>(bits.size() / static_cast<size_t>(*stride)));
    const int64_t first_row = dib_height - available;  // counted from the top
    const Span1D cols = Clip(x_src, header.biWidth, x_dest, target->width, src_width);
    const Span1D rows =
        Clip(int64_t{y_src} - first_row, available, y_dest, target->height, src_height);
    if (cols.begin == cols.end || rows.begin >= rows.end) return 0;
    const bool whole = x_dest + cols.begin == 0 && x_dest + cols.end == target->width &&
                       y_dest + rows.begin == 0 && y_dest + rows.end == target->height &&
                       target->HasNoPadding();
    // Each pixel is compared with what it held as it is written: in place,
    // or where the bitmap's new bytes do not hold its picture (it shared
    // them, and the drawing covers them all, so they were not copied), with
    // the bytes it shared.
    const std::optional<internal::HandleTable::WriteBase> base = table->Unshare(*target, whole);
    if (!base) return 0;

    const size_t pixels = static_cast<size_t>(cols.end - cols.begin);
    const size_t device_pixel = static_cast<size_t>(target->bits_per_pixel / 8);
    const int64_t first_column = x_dest + cols.begin;
    const size_t device_column = static_cast<size_t>(first_column) * device_pixel;
    const size_t dib_column = static_cast<size_t>(x_src + cols.begin) * 3;
    const size_t write_bytes = internal::DibDrawingBytes(
        pixels, static_cast<size_t>(rows.end - rows.begin), target->depth);
    PixelRect changed;
    for (int64_t k = rows.begin; k < rows.end; ++k) {
      const size_t dib_line = static_cast<size_t>(dib_height - 1 - (y_src + k));
      const int64_t device_row = y_dest + k;
      const size_t line_start =
          static_cast<size_t>(device_row) * static_cast<size_t>(target->width_bytes) +
          device_column;
      const std::span<const uint8_t> source =
          bits.subspan(dib_line * static_cast<size_t>(*stride) + dib_column, 3 * pixels);
      if (k + 1 < rows.end) {
        Prefetch(
            bits.subspan((dib_line - 1) * static_cast<size_t>(*stride) + dib_column, 3 * pixels));
      }
      const std::span<uint8_t> line =
          std::span<uint8_t>(*target->bits).subspan(line_start, pixels * device_pixel);
      const std::span<const uint8_t> old =
          base->Apart(device_row)
              ? std::span<const uint8_t>(*base->before).subspan(line_start, line.size())
              : line;
      changed = changed.Hull(internal::RowRect(
          internal::StoreDibRow(target->depth, source, old, line, pixels, write_bytes),
          first_column, device_row));
    }
    table->NoteWritten(*target, *base, changed);
    target->changed = target->changed.Hull(changed);
    drawn = rows.end - rows.begin;
    if (drawn > 0) shown = context->shown;
  }
  if (shown) (*shown)();
  return static_cast<int32_t>(drawn);
}

void ChooseDrawingKernels(int32_t depth, int32_t width, int32_t height) {
  if (!internal::IsSupportedDepth(depth)) return;
  // One black pixel stored as StretchDIBits stores a pixel at that depth in
  // a drawing of that size: the kernels it uses are chosen on the way.
  const size_t write_bytes = internal::DibDrawingBytes(
      static_cast<size_t>(std::max(width, 0)), static_cast<size_t>(std::max(height, 0)), depth);
  constexpr std::array<uint8_t, 3> kSource{};
  std::array<uint8_t, 4> pixel{};
  internal::StoreDibRow(depth, kSource, pixel, pixel, 1, write_bytes);
  std::array<uint8_t, 3> dib{};
  internal::DeviceRowToDib(depth, pixel, dib, 1);
  internal::CopyCompare(pixel, pixel, pixel);
}

int32_t GetBitmapBits(HBITMAP bitmap, int32_t count, std::span<uint8_t> bits) {
  LockedTable table;
  const DeviceBitmap* found = table->Find<DeviceBitmap>(bitmap);
  if (found == nullptr) return 0;
  const size_t bytes = WholeScanLineBytes(*found, count, bits.size());
  if (bytes == 0) return 0;
  std::memcpy(bits.data(), found->bits->data(), bytes);
  return static_cast<int32_t>(bytes);
}

int32_t SetBitmapBits(HBITMAP bitmap, int32_t count, std::span<const uint8_t> bits) {
  LockedTable table;
  DeviceBitmap* found = table->Find<DeviceBitmap>(bitmap);
  if (found == nullptr) return 0;
  const size_t bytes = WholeScanLineBytes(*found, count, bits.size());
  if (bytes == 0) return 0;
  // Each pixel is compared with what it held as it is written, as in
  // StretchDIBits. Padding is copied, not compared: it is no pixel's.
  const std::optional<internal::HandleTable::WriteBase> base =
      table->Unshare(*found, bytes == found->bits->size());
  if (!base) return 0;
  const std::span<uint8_t> own(*found->bits);
  const size_t line = static_cast<size_t>(found->width_bytes);
  const size_t pixel = static_cast<size_t>(found->bits_per_pixel / 8);
  const size_t pixel_bytes = static_cast<size_t>(found->width) * pixel;
  PixelRect changed;
  for (size_t start = 0; start < bytes; start += line) {
    const std::span<uint8_t> dst = own.subspan(start, pixel_bytes);
    const std::span<const uint8_t> old =
        base->Apart(static_cast<int64_t>(start / line))
            ? std::span<const uint8_t>(*base->before).subspan(start, pixel_bytes)
            : dst;
    const internal::ChangedRange stored =
        internal::CopyCompare(bits.subspan(start, pixel_bytes), old, dst);
    changed = changed.Hull(internal::RowRect(internal::PixelsOfBytes(stored, pixel), 0,
                                             static_cast<int64_t>(start / line)));
    std::copy_n(bits.begin() + static_cast<std::ptrdiff_t>(start + pixel_bytes), line - pixel_bytes,
                own.begin() + static_cast<std::ptrdiff_t>(start + pixel_bytes));
  }
  table->NoteWritten(*found, *base, changed);
  found->changed = found->changed.Hull(changed);
  return static_cast<int32_t>(bytes);
}

}  // namespace gdi
