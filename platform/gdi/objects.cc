// Object management: making, sharing, deleting and looking into the device
// bitmaps and contexts of the handle table.
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/handle_table_internal.h"
#include "platform/gdi/pixel_formats_internal.h"

namespace gdi {
namespace {

using internal::Context;
using internal::DeviceBitmap;
using LockedTable = internal::HandleTable::Locked;

// The pixel calls count bytes in int32_t, so a bitmap's whole size has to fit in one.
constexpr int64_t kMaxBytes = std::numeric_limits<int32_t>::max();
constexpr uint8_t kUnusedByte = 0xFF;

// A bitmap of the given size and depth whose bytes `fill` makes from their
// count; 0 where CreateDeviceBitmap returns 0, and when `fill` gives none.
template <typename Fill>
HBITMAP MakeDeviceBitmap(int32_t width, int32_t height, int32_t depth, const Fill& fill) {
  const std::optional<int32_t> width_bytes = DeviceScanLineBytes(width, depth);
  if (!width_bytes || height < 0) return 0;
  // Multiplied in 64 bits because the product can pass int32_t: 40000 x 20000 at 32 bits is 160000
  // * 20000 = 3200000000 bytes, which the next check refuses.
  const int64_t total = int64_t{*width_bytes} * height;
  if (total > kMaxBytes) return 0;
  DeviceBitmap bitmap{width, height, *width_bytes, internal::BitsPerPixelOf(depth), depth, {}, {}};
  // The buffer is made and filled before the table is locked, so a large bitmap does not hold up
  // calls on other threads.
  try {
    bitmap.bits = fill(static_cast<size_t>(total), bitmap.bits_per_pixel);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // Keeps the rule that a bitmap's `bits` is never null.
  if (bitmap.bits == nullptr) return 0;
  LockedTable table;
  return table->Add(std::move(bitmap));
}

}  // namespace

HBITMAP CreateDeviceBitmap(int32_t width, int32_t height, int32_t depth) {
  return MakeDeviceBitmap(width, height, depth, [](size_t total, int32_t bits_per_pixel) {
    auto bytes = std::make_shared<std::vector<uint8_t>>(total, 0);
    if (bits_per_pixel == 32) {
      // A 32-bit line has no padding, so every fourth byte is an unused one: 2 x 1 pixels set
      // bytes 3 and 7.
      for (size_t i = 3; i < bytes->size(); i += 4) (*bytes)[i] = kUnusedByte;
    }
    return bytes;
  });
}

HBITMAP CreateDeviceBitmapWithBits(int32_t width, int32_t height, int32_t depth,
                                   std::span<const uint8_t> bits) {
  return MakeDeviceBitmap(width, height, depth,
                          [bits](size_t total, int32_t) -> internal::SharedBytes {
                            // Must come before the end iterator is formed. A 3 x 2 bitmap at 24
                            // bits needs 2 * 10 = 20 bytes; 19 are refused, and of 25 the first 20
                            // are used.
                            if (bits.size() < total) return nullptr;
                            return std::make_shared<std::vector<uint8_t>>(
                                bits.begin(), bits.begin() + static_cast<std::ptrdiff_t>(total));
                          });
}

HBITMAP CreateSharedBitmap(HBITMAP from) {
  LockedTable table;
  const DeviceBitmap* source = table->Find<DeviceBitmap>(from);
  if (source == nullptr) return 0;
  // Copies the pointer to the bytes, not the bytes, so both bitmaps count as Shared(). It is a
  // separate object because Add may grow the table and move what `source` points to.
  DeviceBitmap copy(*source);
  copy.changed = {};
  return table->Add(std::move(copy));
}

HDC CreateMemoryDC(HBITMAP bitmap) { return CreateWindowDC(bitmap, {}); }

HDC CreateWindowDC(HBITMAP screen, std::function<void()> shown) {
  std::shared_ptr<const std::function<void()>> callback;
  if (shown) callback = std::make_shared<const std::function<void()>>(std::move(shown));
  LockedTable table;
  // Checked under the same lock as the Add, so the bitmap cannot be deleted in between.
  if (table->Find<DeviceBitmap>(screen) == nullptr) return 0;
  return table->Add(Context{screen, std::move(callback)});
}

bool DeleteObject(HGDIOBJ h) {
  LockedTable table;
  // Bytes that no other bitmap shares may stay on as a spare, so memory need not drop until
  // ReleaseSpareBuffers.
  return table->Remove(h);
}

bool CopyBitmapBits(HBITMAP from, HBITMAP to) {
  LockedTable table;
  const DeviceBitmap* source = table->Find<DeviceBitmap>(from);
  DeviceBitmap* target = table->Find<DeviceBitmap>(to);
  if (source == nullptr || target == nullptr) return false;
  // Depth is compared, not bits per pixel: 15 and 16 both take 16 bits but differ in format.
  if (source->width != target->width || source->height != target->height ||
      source->depth != target->depth) {
    return false;
  }
  table->Share(*source, *target);
  return true;
}

// The temporary Locked lives to the end of the full expression, so the lock covers the whole call.
size_t SpareBufferBytes() { return internal::HandleTable::Locked()->SpareBytes(); }

void ReleaseSpareBuffers() { internal::HandleTable::Locked()->ReleaseSpares(); }

std::optional<PixelRect> TakeChangedRect(HBITMAP bitmap) {
  LockedTable table;
  DeviceBitmap* found = table->Find<DeviceBitmap>(bitmap);
  if (found == nullptr) return std::nullopt;
  // Read and cleared under one lock, so no change recorded by another thread falls between the
  // two.
  return std::exchange(found->changed, PixelRect{});
}

std::optional<DeviceBitmapView> AccessBitmap(HBITMAP bitmap) {
  LockedTable table;
  DeviceBitmap* found = table->Find<DeviceBitmap>(bitmap);
  if (found == nullptr) return std::nullopt;
  // The span holds no share in the bytes: it neither keeps them alive nor makes a later write
  // unshare them.
  return DeviceBitmapView{found->width,       found->height,
                          found->width_bytes, found->bits_per_pixel,
                          found->depth,       std::span<const uint8_t>(*found->bits)};
}

}  // namespace gdi
