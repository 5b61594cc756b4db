// The device interface's objects and the process-wide table that holds them
// behind handles. A bitmap's bytes are shared copy-on-write storage: sharing
// them costs nothing, and a write first makes the written bitmap's bytes its
// own (Unshare). Buffers that no bitmap uses any more are kept as spares, so
// that a write into shared bytes followed by sharing them again settles into
// swapping buffers instead of allocating them.
// Internal to the device interface and its tests.
#ifndef PLATFORM_GDI_HANDLE_TABLE_INTERNAL_H_
#define PLATFORM_GDI_HANDLE_TABLE_INTERNAL_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/gdi/gdi.h"

namespace gdi::internal {

using SharedBytes = std::shared_ptr<std::vector<uint8_t>>;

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

  // Whether other bitmaps share its bytes.
  bool Shared() const { return bits.use_count() > 1; }
  // Whether writing every pixel writes every byte: no scan line has a
  // padding byte, which drawing never touches.
  bool HasNoPadding() const { return int64_t{width} * (bits_per_pixel / 8) == width_bytes; }
};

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
// behind, so its handle stays stale for good. Reached only through Locked.
class HandleTable {
 public:
  // The one table with its lock held for the length of one call.
  class Locked {
   public:
    Locked() : lock_(Mutex()) {}
    HandleTable* operator->() { return &Table(); }

   private:
    static std::mutex& Mutex();
    static HandleTable& Table();
    std::lock_guard<std::mutex> lock_;
  };

  // Built in place as its own alternative: moving a whole Object in makes
  // GCC 12 take the other alternatives' fields for uninitialised reads.
  // 0 when the table holds as many objects as handles can name.
  template <typename T>
  HGDIOBJ Add(T object) {
    if (objects_.size() >= kMostObjects) return 0;
    objects_.emplace_back(std::in_place_type<T>, std::move(object));
    return static_cast<HGDIOBJ>(objects_.size());
  }

  // The live object of kind T that `h` names, or null.
  template <typename T>
  T* Find(HGDIOBJ h) {
    if (h <= 0 || static_cast<size_t>(h) > objects_.size()) return nullptr;
    return std::get_if<T>(&objects_[static_cast<size_t>(h) - 1]);
  }

  // Deletes a live object; false for an unknown or stale handle.
  bool Remove(HGDIOBJ h);

  // Makes `to` hold `from`'s bytes, which the two then share.
  void Share(const DeviceBitmap& from, DeviceBitmap& to);

  // Makes the bitmap's bytes its own before a write into them. A write that
  // covers every byte (`whole`) needs none of the old contents, so it gets a
  // buffer of the right size without a copy. False, and the bitmap as it
  // was, when there is no memory for the buffer.
  bool Unshare(DeviceBitmap& bitmap, bool whole);

 private:
  static constexpr size_t kMostObjects = std::numeric_limits<HGDIOBJ>::max();

  // Lets go of a bitmap's bytes, keeping them as a spare when no other
  // bitmap shares them.
  void Release(SharedBytes& bits);
  // A spare buffer of `size` bytes, whatever they hold, or null.
  SharedBytes TakeSpare(size_t size);

  std::vector<Object> objects_;
  std::vector<SharedBytes> spares_;  // oldest first; each used by no bitmap
};

}  // namespace gdi::internal

#endif  // PLATFORM_GDI_HANDLE_TABLE_INTERNAL_H_
