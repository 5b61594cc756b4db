// The device interface: a process-wide table of bitmaps and contexts behind
// handles, and the pixel calls, each checked against its spans before any
// byte moves. A bitmap's bytes are shared copy-on-write storage: CopyBitmapBits
// shares them, and every write first makes the written bitmap's bytes its own.
#include "platform/gdi/gdi.h"

#include "platform/gdi/row_kernels_internal.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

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

constexpr int64_t kMaxBytes = std::numeric_limits<int32_t>::max();
constexpr uint8_t kUnusedByte = 0xFF;

using SharedBytes = std::shared_ptr<std::vector<uint8_t>>;

// At most this many byte buffers that no bitmap uses are kept for reuse, so
// that a write into a bitmap whose bytes are shared, followed by sharing them
// again, settles into swapping buffers instead of allocating them.
constexpr size_t kMaxSpareBuffers = 4;

struct DeviceBitmap {
  int32_t width;
  int32_t height;
  int32_t width_bytes;
  int32_t bits_per_pixel;
  int32_t depth;  // the pixel format: 15 (5-5-5 in 16 bits), 16, 24 or 32
  // Never null; bmWidthBytes x bmHeight bytes, possibly shared with other
  // bitmaps of the same size and depth, which then hold the same picture.
  SharedBytes bits;
  // The pixels that writes changed since TakeChangedRect last took them.
  PixelRect changed;
};

// Whether writing every pixel writes every byte: no scan line has a padding
// byte, which drawing never touches.
bool HasNoPadding(const DeviceBitmap& bitmap) {
  return int64_t{bitmap.width} * (bitmap.bits_per_pixel / 8) == bitmap.width_bytes;
}

// The bytes that GetBitmapBits and SetBitmapBits move: `count` bytes, no more
// than the caller's span and the bitmap hold, cut down to whole scan lines;
// none for a negative count.
size_t WholeScanLineBytes(const DeviceBitmap& bitmap, int32_t count, size_t span_bytes) {
  if (count < 0 || bitmap.width_bytes <= 0) return 0;
  const size_t limit = std::min({static_cast<size_t>(count), span_bytes, bitmap.bits->size()});
  const size_t line = static_cast<size_t>(bitmap.width_bytes);
  return limit / line * line;
}

struct Context {
  HBITMAP target;
  // Shared so that a call can run it after letting go of the table, even if
  // the callback deletes its own context.
  std::shared_ptr<const std::function<void()>> shown;
};

using Object = std::variant<std::monostate, DeviceBitmap, Context>;

// The table moves its objects when it grows; a bitmap's bytes stay where they
// are behind their pointer, which AccessBitmap's spans rely on.
static_assert(std::is_nothrow_move_constructible_v<Object>);

// Handle h names objects_[h - 1]. A deleted object leaves an empty slot
// behind, so its handle stays stale for good.
class HandleTable {
 public:
  // Built in place as its own alternative: moving a whole Object in makes
  // GCC 12 take the other alternatives' fields for uninitialised reads.
  template <typename T>
  HGDIOBJ Add(T object) {
    if (objects_.size() >= static_cast<size_t>(std::numeric_limits<HGDIOBJ>::max())) return 0;
    objects_.emplace_back(std::in_place_type<T>, std::move(object));
    return static_cast<HGDIOBJ>(objects_.size());
  }

  template <typename T>
  T* Find(HGDIOBJ h) {
    if (h <= 0 || static_cast<size_t>(h) > objects_.size()) return nullptr;
    return std::get_if<T>(&objects_[static_cast<size_t>(h) - 1]);
  }

  bool Remove(HGDIOBJ h) {
    DeviceBitmap* bitmap = Find<DeviceBitmap>(h);
    if (bitmap == nullptr && Find<Context>(h) == nullptr) return false;
    if (bitmap != nullptr) Release(bitmap->bits);
    objects_[static_cast<size_t>(h) - 1] = std::monostate{};
    return true;
  }

  // Makes `to` hold `from`'s bytes, which the two then share.
  void Share(const DeviceBitmap& from, DeviceBitmap& to) {
    if (to.bits == from.bits) return;
    Release(to.bits);
    to.bits = from.bits;
  }

  // Makes the bitmap's bytes its own before a write into them. A write that
  // covers every byte (`whole`) needs none of the old contents, so it gets a
  // buffer of the right size without a copy. False, and the bitmap as it
  // was, when there is no memory for the buffer.
  bool Unshare(DeviceBitmap& bitmap, bool whole) {
    if (bitmap.bits.use_count() == 1) return true;
    const std::vector<uint8_t>& shared = *bitmap.bits;
    try {
      SharedBytes own = TakeSpare(shared.size());
      if (!own) {
        own = whole ? std::make_shared<std::vector<uint8_t>>(shared.size())
                    : std::make_shared<std::vector<uint8_t>>(shared);
      } else if (!whole) {
        std::copy(shared.begin(), shared.end(), own->begin());
      }
      bitmap.bits = std::move(own);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

 private:
  // Lets go of a bitmap's bytes, keeping them as a spare when no other
  // bitmap shares them.
  void Release(SharedBytes& bits) {
    if (bits.use_count() == 1 && !bits->empty()) {
      if (spares_.size() == kMaxSpareBuffers) spares_.erase(spares_.begin());
      spares_.push_back(std::move(bits));
    }
    bits.reset();
  }

  // A spare buffer of `size` bytes, whatever they hold, or null.
  SharedBytes TakeSpare(size_t size) {
    const auto found = std::find_if(spares_.begin(), spares_.end(),
                                    [size](const SharedBytes& b) { return b->size() == size; });
    if (found == spares_.end()) return nullptr;
    SharedBytes spare = std::move(*found);
    spares_.erase(found);
    return spare;
  }

  std::vector<Object> objects_;
  std::vector<SharedBytes> spares_;  // oldest first; each used by no bitmap
};

// The table with its lock held for the length of one call.
class LockedTable {
 public:
  LockedTable() : lock_(Mutex()) {}
  HandleTable* operator->() { return &Table(); }

 private:
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static HandleTable& Table() {
    static HandleTable table;
    return table;
  }
  std::lock_guard<std::mutex> lock_;
};

bool IsSupportedDepth(int32_t depth) {
  return depth == 15 || depth == 16 || depth == 24 || depth == 32;
}

// 15-bit pixels are stored in 16 bits, the top bit unused.
int32_t BitsPerPixelOf(int32_t depth) { return depth == 15 ? 16 : depth; }

// One 5-5-5 pixel (red in bits 10..14, bit 15 unused) to and from B, G, R,
// widened by repeating each channel's top bits and narrowed by dropping its
// low bits, as the 5-6-5 converters do.
uint8_t Widen5(unsigned level) { return static_cast<uint8_t>((level << 3) | (level >> 2)); }

void Rgb555ToBgr24(std::span<const uint8_t> src, std::span<uint8_t> dst, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i) {
    const unsigned v = src[2 * i] | (unsigned{src[2 * i + 1]} << 8);
    dst[3 * i] = Widen5(v & 31);
    dst[3 * i + 1] = Widen5((v >> 5) & 31);
    dst[3 * i + 2] = Widen5((v >> 10) & 31);
  }
}

void Bgr24ToRgb555(std::span<const uint8_t> src, std::span<uint8_t> dst, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i) {
    const unsigned v = (unsigned{src[3 * i + 2]} >> 3) << 10 |
                       (unsigned{src[3 * i + 1]} >> 3) << 5 | unsigned{src[3 * i]} >> 3;
    dst[2 * i] = static_cast<uint8_t>(v);
    dst[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
}

bool IsDib24Header(const BITMAPINFOHEADER& header) {
  return header.biSize == sizeof(BITMAPINFOHEADER) && header.biPlanes == 1 &&
         header.biBitCount == 24 && header.biCompression == BI_RGB;
}

// One device scan line of `pixels` pixels into B, G, R triples. Both spans
// start at the first pixel; the converters check the sizes themselves.
void DeviceRowToDib(int32_t depth, std::span<const uint8_t> src, std::span<uint8_t> dst,
                    size_t pixels) {
  switch (depth) {
    case 32:
      internal::Bgrx32ToBgr24(src.first(4 * pixels), dst.first(3 * pixels));
      break;
    case 24:
      std::memcpy(dst.data(), src.data(), 3 * pixels);
      break;
    case 16:
      internal::Rgb565ToBgr24(src.first(2 * pixels), dst.first(3 * pixels));
      break;
    case 15:
      Rgb555ToBgr24(src.first(2 * pixels), dst.first(3 * pixels), pixels);
      break;
    default:
      break;
  }
}

// B, G, R triples into one device scan line of `pixels` pixels.
void DibRowToDevice(int32_t depth, std::span<const uint8_t> src, std::span<uint8_t> dst,
                    size_t pixels) {
  switch (depth) {
    case 32:
      internal::Bgr24ToBgrx32(src.first(3 * pixels), dst.first(4 * pixels));
      break;
    case 24:
      std::memcpy(dst.data(), src.data(), 3 * pixels);
      break;
    case 16:
      internal::Bgr24ToRgb565(src.first(3 * pixels), dst.first(2 * pixels));
      break;
    case 15:
      Bgr24ToRgb555(src.first(3 * pixels), dst.first(2 * pixels), pixels);
      break;
    default:
      break;
  }
}

// Runs are compared in chunks of this many bytes, a few machine words whose
// difference the compiler folds into vector instructions; the chunk that
// differs is then searched byte by byte.
constexpr size_t kCompareChunk = 32;

bool ChunksEqual(const uint8_t* a, const uint8_t* b) {
  uint64_t difference = 0;
  for (size_t k = 0; k < kCompareChunk; k += sizeof(uint64_t)) {
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, a + k, sizeof x);
    std::memcpy(&y, b + k, sizeof y);
    difference |= x ^ y;
  }
  return difference == 0;
}

// The first offset at which two runs of one length differ, or their length.
size_t FirstDifference(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  const size_t n = a.size();
  size_t i = 0;
  while (i + kCompareChunk <= n && ChunksEqual(a.data() + i, b.data() + i)) i += kCompareChunk;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// One past the last offset at which two runs of one length differ, or 0.
size_t EndOfDifference(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  size_t end = a.size();
  while (end >= kCompareChunk &&
         ChunksEqual(a.data() + end - kCompareChunk, b.data() + end - kCompareChunk)) {
    end -= kCompareChunk;
  }
  while (end > 0 && a[end - 1] == b[end - 1]) --end;
  return end;
}

// Widens `changed` by the pixels of one run of scan line `row`, starting at
// column `column`, whose bytes differ between `now` and `before` (both the
// run's pixel bytes, no padding).
void NoteChanges(std::span<const uint8_t> now, std::span<const uint8_t> before,
                 size_t bytes_per_pixel, int64_t column, int64_t row, PixelRect& changed) {
  const size_t first = FirstDifference(now, before);
  if (first == now.size()) return;
  const size_t end = EndOfDifference(now, before);
  const PixelRect run{
      static_cast<int32_t>(column + static_cast<int64_t>(first / bytes_per_pixel)),
      static_cast<int32_t>(row),
      static_cast<int32_t>(column + static_cast<int64_t>((end - 1) / bytes_per_pixel + 1)),
      static_cast<int32_t>(row + 1)};
  changed = changed.Hull(run);
}

// In-place writes save the bytes they overwrite in pieces of this size, to
// compare them afterwards, so that no write needs memory of its own.
constexpr size_t kSavedBytes = 4096;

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

PixelRect PixelRect::Hull(const PixelRect& other) const {
  if (other.Empty()) return *this;
  if (Empty()) return other;
  return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
          std::max(bottom, other.bottom)};
}

std::optional<int32_t> DeviceScanLineBytes(int32_t width, int32_t depth) {
  if (width < 0 || !IsSupportedDepth(depth)) return std::nullopt;
  const int64_t bytes = int64_t{width} * (BitsPerPixelOf(depth) / 8);
  const int64_t even = (bytes + 1) & ~int64_t{1};
  if (even > kMaxBytes) return std::nullopt;
  return static_cast<int32_t>(even);
}

std::optional<int32_t> DibScanLineBytes(int32_t width) {
  if (width < 0) return std::nullopt;
  const int64_t aligned = (int64_t{width} * 3 + 3) & ~int64_t{3};
  if (aligned > kMaxBytes) return std::nullopt;
  return static_cast<int32_t>(aligned);
}

BITMAPINFO Dib24Info(int32_t width, int32_t height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;  // positive: bottom-up scan lines
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

HBITMAP CreateDeviceBitmap(int32_t width, int32_t height, int32_t depth) {
  const std::optional<int32_t> width_bytes = DeviceScanLineBytes(width, depth);
  if (!width_bytes || height < 0) return 0;
  const int64_t total = int64_t{*width_bytes} * height;
  if (total > kMaxBytes) return 0;
  const int32_t bits_per_pixel = BitsPerPixelOf(depth);
  DeviceBitmap bitmap{width, height, *width_bytes, bits_per_pixel, depth, {}, {}};
  try {
    bitmap.bits = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(total), 0);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  std::vector<uint8_t>& bytes = *bitmap.bits;
  if (bits_per_pixel == 32) {
    for (size_t i = 3; i < bytes.size(); i += 4) bytes[i] = kUnusedByte;
  }
  LockedTable table;
  return table->Add(std::move(bitmap));
}

HBITMAP CreateSharedBitmap(HBITMAP from) {
  LockedTable table;
  const DeviceBitmap* source = table->Find<DeviceBitmap>(from);
  if (source == nullptr) return 0;
  DeviceBitmap copy(*source);
  copy.changed = {};
  return table->Add(std::move(copy));
}

HDC CreateMemoryDC(HBITMAP bitmap) { return CreateWindowDC(bitmap, {}); }

HDC CreateWindowDC(HBITMAP screen, std::function<void()> shown) {
  std::shared_ptr<const std::function<void()>> callback;
  if (shown) callback = std::make_shared<const std::function<void()>>(std::move(shown));
  LockedTable table;
  if (table->Find<DeviceBitmap>(screen) == nullptr) return 0;
  return table->Add(Context{screen, std::move(callback)});
}

bool DeleteObject(HGDIOBJ h) {
  LockedTable table;
  return table->Remove(h);
}

bool CopyBitmapBits(HBITMAP from, HBITMAP to) {
  LockedTable table;
  const DeviceBitmap* source = table->Find<DeviceBitmap>(from);
  DeviceBitmap* target = table->Find<DeviceBitmap>(to);
  if (source == nullptr || target == nullptr) return false;
  if (source->width != target->width || source->height != target->height ||
      source->depth != target->depth) {
    return false;
  }
  table->Share(*source, *target);
  return true;
}

std::optional<PixelRect> TakeChangedRect(HBITMAP bitmap) {
  LockedTable table;
  DeviceBitmap* found = table->Find<DeviceBitmap>(bitmap);
  if (found == nullptr) return std::nullopt;
  return std::exchange(found->changed, PixelRect{});
}

std::optional<DeviceBitmapView> AccessBitmap(HBITMAP bitmap) {
  LockedTable table;
  DeviceBitmap* found = table->Find<DeviceBitmap>(bitmap);
  if (found == nullptr) return std::nullopt;
  return DeviceBitmapView{found->width,       found->height,
                          found->width_bytes, found->bits_per_pixel,
                          found->depth,       std::span<const uint8_t>(*found->bits)};
}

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
  if (usage != DIB_RGB_COLORS || !IsDib24Header(header)) return 0;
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
  for (int64_t k = 0; k < count; ++k) {
    const size_t device_row = static_cast<size_t>(height - 1 - (first + k));
    const std::span<uint8_t> dst = bits.subspan(static_cast<size_t>(k) * dib_stride, dib_stride);
    DeviceRowToDib(found->depth,
                   std::span<const uint8_t>(*found->bits).subspan(device_row * device_stride), dst,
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
  if (usage != DIB_RGB_COLORS || rop != SRCCOPY || !IsDib24Header(header)) return 0;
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
    if (cols.begin == cols.end) return 0;
    const bool whole = x_dest + cols.begin == 0 && x_dest + cols.end == target->width &&
                       y_dest + rows.begin == 0 && y_dest + rows.end == target->height &&
                       HasNoPadding(*target);
    // What the bitmap held, kept when other bitmaps share it, to tell what
    // this drawing changed; bytes of its own are compared as they go.
    SharedBytes before;
    if (rows.begin < rows.end) {
      if (target->bits.use_count() > 1) before = target->bits;
      if (!table->Unshare(*target, whole)) return 0;
    }

    const size_t pixels = static_cast<size_t>(cols.end - cols.begin);
    const size_t device_pixel = static_cast<size_t>(target->bits_per_pixel / 8);
    const int64_t first_column = x_dest + cols.begin;
    const size_t device_column = static_cast<size_t>(first_column) * device_pixel;
    const size_t dib_column = static_cast<size_t>(x_src + cols.begin) * 3;
    const size_t saved_pixels = kSavedBytes / device_pixel;
    PixelRect changed;
    for (int64_t k = rows.begin; k < rows.end; ++k) {
      const size_t dib_line = static_cast<size_t>(dib_height - 1 - (y_src + k));
      const int64_t device_row = y_dest + k;
      const size_t line_start =
          static_cast<size_t>(device_row) * static_cast<size_t>(target->width_bytes) +
          device_column;
      const std::span<const uint8_t> source =
          bits.subspan(dib_line * static_cast<size_t>(*stride) + dib_column);
      const std::span<uint8_t> line =
          std::span<uint8_t>(*target->bits).subspan(line_start, pixels * device_pixel);
      if (before) {
        DibRowToDevice(target->depth, source, line, pixels);
        NoteChanges(line, std::span<const uint8_t>(*before).subspan(line_start, line.size()),
                    device_pixel, first_column, device_row, changed);
        continue;
      }
      std::array<uint8_t, kSavedBytes> saved;
      for (size_t done = 0; done < pixels; done += saved_pixels) {
        const size_t count = std::min(saved_pixels, pixels - done);
        const std::span<uint8_t> piece = line.subspan(done * device_pixel, count * device_pixel);
        std::copy(piece.begin(), piece.end(), saved.begin());
        DibRowToDevice(target->depth, source.subspan(3 * done), piece, count);
        NoteChanges(piece, std::span<const uint8_t>(saved).first(piece.size()), device_pixel,
                    first_column + static_cast<int64_t>(done), device_row, changed);
      }
    }
    target->changed = target->changed.Hull(changed);
    drawn = rows.end - rows.begin;
    if (drawn > 0) shown = context->shown;
  }
  if (shown) (*shown)();
  return static_cast<int32_t>(drawn);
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
  // What the bitmap held: compared after the copy when other bitmaps share
  // it, else its own bytes, compared before they are overwritten.
  SharedBytes before;
  if (found->bits.use_count() > 1) before = found->bits;
  if (!table->Unshare(*found, bytes == found->bits->size() && HasNoPadding(*found))) return 0;
  const std::span<const uint8_t> old = before ? *before : *found->bits;
  const size_t line = static_cast<size_t>(found->width_bytes);
  const size_t pixel = static_cast<size_t>(found->bits_per_pixel / 8);
  const size_t pixel_bytes = static_cast<size_t>(found->width) * pixel;
  // Line by line, so that each line is compared and copied while it is in
  // the cache.
  PixelRect changed;
  for (size_t start = 0; start < bytes; start += line) {
    NoteChanges(bits.subspan(start, pixel_bytes), old.subspan(start, pixel_bytes), pixel, 0,
                static_cast<int64_t>(start / line), changed);
    std::memcpy(found->bits->data() + start, bits.data() + start, line);
  }
  found->changed = found->changed.Hull(changed);
  return static_cast<int32_t>(bytes);
}

}  // namespace gdi
