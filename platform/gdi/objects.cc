// Object management: making, sharing, deleting and looking into the device
// bitmaps and contexts of the handle table.
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <optional>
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

constexpr int64_t kMaxBytes = std::numeric_limits<int32_t>::max();
constexpr uint8_t kUnusedByte = 0xFF;

}  // namespace

HBITMAP CreateDeviceBitmap(int32_t width, int32_t height, int32_t depth) {
  const std::optional<int32_t> width_bytes = DeviceScanLineBytes(width, depth);
  if (!width_bytes || height < 0) return 0;
  const int64_t total = int64_t{*width_bytes} * height;
  if (total > kMaxBytes) return 0;
  const int32_t bits_per_pixel = internal::BitsPerPixelOf(depth);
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

size_t SpareBufferBytes() { return internal::HandleTable::Locked()->SpareBytes(); }

void ReleaseSpareBuffers() { internal::HandleTable::Locked()->ReleaseSpares(); }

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

}  // namespace gdi
