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
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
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

// A handle names a slot and the slot's generation: its low kSlotBits bits
// are the slot's index plus one, the bits above them the generation. A
// deleted object's slot is used again for a later object, one generation
// on, so that the table holds as many slots as objects were ever alive at
// once, while the old handle, naming the old generation, stays stale. A slot
// whose generations are used up is not used again, so no handle ever names
// two objects. Reached only through Locked.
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
  // 0 when every slot that handles can name holds a live object.
  template <typename T>
  HGDIOBJ Add(T object) {
    size_t slot = 0;
    if (!free_slots_.empty()) {
      slot = free_slots_.front();
      free_slots_.pop_front();
    } else if (slots_.size() < kMostSlots) {
      slot = slots_.size();
      slots_.emplace_back();
    } else {
      return 0;
    }
    slots_[slot].object.template emplace<T>(std::move(object));
    return HandleOf(slot);
  }

  // The live object of kind T that `h` names, or null.
  template <typename T>
  T* Find(HGDIOBJ h) {
    const std::optional<size_t> slot = SlotOf(h);
    return slot ? std::get_if<T>(&slots_[*slot].object) : nullptr;
  }

  // Deletes a live object; false for an unknown or stale handle.
  bool Remove(HGDIOBJ h);

  // Makes `to` hold `from`'s bytes, which the two then share.
  void Share(const DeviceBitmap& from, DeviceBitmap& to);

  // How a write into a bitmap finds what it changed: by comparing each pixel
  // with the bytes it overwrites (in place), but on the scan lines
  // [apart_top, apart_bottom), where the bitmap's new bytes do not hold its
  // picture, with the same pixels of `before`, the bytes the bitmap shared.
  struct WriteBase {
    // The bytes the bitmap shared, for a write into shared bytes that covers
    // every pixel; null for any other (it compares in place).
    SharedBytes before;
    int32_t apart_top = 0;
    int32_t apart_bottom = 0;

    bool Apart(int64_t row) const { return row >= apart_top && row < apart_bottom; }
  };

  // Makes the bitmap's bytes its own before a write into them. A write that
  // covers every byte (`whole`) needs none of the old contents, so it gets a
  // buffer of the right size without a copy of the whole: a spare, preferably
  // one known to hold the shared picture but for a few pixels, which are
  // copied into it when they are a narrow part of their scan lines, so that
  // the write compares in place, or else their scan lines are read apart;
  // else any spare or a new buffer, which the write reads apart everywhere
  // (WriteBase). Any other
  // write copies the shared bytes and compares in place. nullopt, and the
  // bitmap as it was, when there is no memory for the buffer.
  std::optional<WriteBase> Unshare(DeviceBitmap& bitmap, bool whole);

  // Tells the table that a write that Unshare prepared with `base` changed
  // the pixels `changed` of the bitmap and nothing else (of every pixel, when
  // it read apart). Called after every write into a bitmap's bytes.
  void NoteWritten(const DeviceBitmap& bitmap, const WriteBase& base, const PixelRect& changed);

  // The spare buffers' bytes, and letting go of them.
  size_t SpareBytes() const;
  void ReleaseSpares() { spares_.clear(); }

 private:
  // 20 bits of slot and 11 of generation make a positive 32-bit handle.
  static constexpr int kSlotBits = 20;
  static constexpr size_t kMostSlots = (size_t{1} << kSlotBits) - 1;
  static constexpr uint32_t kLastGeneration = (uint32_t{1} << (31 - kSlotBits)) - 1;

  struct Slot {
    Object object;
    uint32_t generation = 0;
  };

  HGDIOBJ HandleOf(size_t slot) const {
    return static_cast<HGDIOBJ>((slots_[slot].generation << kSlotBits) | (slot + 1));
  }
  // The slot that `h` names while its generation is the slot's, else nullopt.
  std::optional<size_t> SlotOf(HGDIOBJ h) const;

  // Lets go of a bitmap's bytes, keeping them as a spare when no other
  // bitmap shares them.
  void Release(SharedBytes& bits);
  // A spare buffer of `size` bytes, whatever they hold, or null; the one
  // that resembles `like` when there is one.
  SharedBytes TakeSpare(size_t size, const SharedBytes& like);

  // Two buffers that hold one picture but for the pixels `differs`, known
  // from the last write that read one and wrote the other whole; forgotten
  // as soon as either is written again or let go of for good.
  struct Resemblance {
    std::weak_ptr<std::vector<uint8_t>> a;
    std::weak_ptr<std::vector<uint8_t>> b;
    PixelRect differs;

    bool Mentions(const SharedBytes& bytes) const;
    bool Pairs(const SharedBytes& x, const SharedBytes& y) const;
  };

  std::vector<Slot> slots_;
  std::deque<size_t> free_slots_;    // empty slots, the longest empty first
  std::vector<SharedBytes> spares_;  // oldest first; each used by no bitmap
  std::optional<Resemblance> resemblance_;
};

}  // namespace gdi::internal

#endif  // PLATFORM_GDI_HANDLE_TABLE_INTERNAL_H_
