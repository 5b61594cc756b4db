// The handle table: objects in slots named by their handles, and the bitmaps'
// copy-on-write bytes with their spare buffers.
#include "platform/gdi/handle_table_internal.h"

#include <algorithm>
#include <new>

namespace gdi::internal {
namespace {

// At most this many byte buffers that no bitmap uses are kept for reuse.
constexpr size_t kMaxSpareBuffers = 4;

// Copies the pixels `rect` of a bitmap of `geometry`'s size and depth from
// `from` to `to`, each one scan line's run.
void CopyPixels(const DeviceBitmap& geometry, const std::vector<uint8_t>& from,
                const PixelRect& rect, std::vector<uint8_t>& to) {
  if (rect.Empty()) return;
  const size_t pixel = static_cast<size_t>(geometry.bits_per_pixel / 8);
  const size_t line = static_cast<size_t>(geometry.width_bytes);
  const size_t run = static_cast<size_t>(rect.right - rect.left) * pixel;
  for (int32_t row = rect.top; row < rect.bottom; ++row) {
    const size_t start = static_cast<size_t>(row) * line + static_cast<size_t>(rect.left) * pixel;
    std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(start), run,
                to.begin() + static_cast<std::ptrdiff_t>(start));
  }
}

}  // namespace

std::mutex& HandleTable::Locked::Mutex() {
  static std::mutex mutex;
  return mutex;
}

HandleTable& HandleTable::Locked::Table() {
  static HandleTable table;
  return table;
}

std::optional<size_t> HandleTable::SlotOf(HGDIOBJ h) const {
  if (h <= 0) return std::nullopt;
  const auto bits = static_cast<uint32_t>(h);
  const size_t index = bits & ((uint32_t{1} << kSlotBits) - 1);
  if (index == 0 || index > slots_.size()) return std::nullopt;
  if (slots_[index - 1].generation != bits >> kSlotBits) return std::nullopt;
  return index - 1;
}

bool HandleTable::Remove(HGDIOBJ h) {
  DeviceBitmap* bitmap = Find<DeviceBitmap>(h);
  if (bitmap == nullptr && Find<Context>(h) == nullptr) return false;
  if (bitmap != nullptr) Release(bitmap->bits);
  const size_t slot = *SlotOf(h);
  slots_[slot].object = std::monostate{};
  // The slot serves again one generation on; `h` names it no more.
  if (slots_[slot].generation < kLastGeneration) {
    ++slots_[slot].generation;
    try {
      free_slots_.push_back(slot);
    } catch (const std::bad_alloc&) {
      // Without room to note it, the slot is not used again.
    }
  }
  return true;
}

void HandleTable::Share(const DeviceBitmap& from, DeviceBitmap& to) {
  if (to.bits == from.bits) return;
  Release(to.bits);
  to.bits = from.bits;
}

std::optional<HandleTable::WriteBase> HandleTable::Unshare(DeviceBitmap& bitmap, bool whole) {
  WriteBase base;
  if (!bitmap.Shared()) return base;
  const SharedBytes& shared = bitmap.bits;
  try {
    SharedBytes own = TakeSpare(shared->size(), shared);
    if (!whole) {
      // The write compares in place with the shared picture's copy.
      if (!own) {
        own = std::make_shared<std::vector<uint8_t>>(*shared);
      } else {
        if (resemblance_ && resemblance_->Mentions(own)) resemblance_.reset();
        std::copy(shared->begin(), shared->end(), own->begin());
      }
    } else {
      if (own && resemblance_ && resemblance_->Pairs(own, shared)) {
        // Copying a run costs more than reading it apart once it is more
        // than half its scan line.
        const PixelRect& differs = resemblance_->differs;
        if (2 * (int64_t{differs.right} - differs.left) <= bitmap.width) {
          CopyPixels(bitmap, *shared, differs, *own);
        } else {
          base.apart_top = differs.top;
          base.apart_bottom = differs.bottom;
        }
      } else {
        if (!own) own = std::make_shared<std::vector<uint8_t>>(shared->size());
        base.apart_bottom = bitmap.height;
      }
      // After the write the two buffers differ exactly where it changed
      // pixels, which NoteWritten keeps.
      base.before = shared;
    }
    bitmap.bits = std::move(own);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  return base;
}

void HandleTable::NoteWritten(const DeviceBitmap& bitmap, const WriteBase& base,
                              const PixelRect& changed) {
  if (base.before) {
    // Every pixel was written; outside `changed` it holds what `before` does.
    resemblance_ = Resemblance{bitmap.bits, base.before, changed};
  } else if (resemblance_ && resemblance_->Mentions(bitmap.bits)) {
    resemblance_.reset();
  }
}

bool HandleTable::Resemblance::Mentions(const SharedBytes& bytes) const {
  return a.lock() == bytes || b.lock() == bytes;
}

bool HandleTable::Resemblance::Pairs(const SharedBytes& x, const SharedBytes& y) const {
  const SharedBytes first = a.lock();
  const SharedBytes second = b.lock();
  return first && second && ((first == x && second == y) || (first == y && second == x));
}

size_t HandleTable::SpareBytes() const {
  size_t bytes = 0;
  for (const SharedBytes& spare : spares_) bytes += spare->capacity();
  return bytes;
}

void HandleTable::Release(SharedBytes& bits) {
  if (bits.use_count() == 1 && !bits->empty()) {
    if (spares_.size() == kMaxSpareBuffers) spares_.erase(spares_.begin());
    spares_.push_back(std::move(bits));
  }
  bits.reset();
}

SharedBytes HandleTable::TakeSpare(size_t size, const SharedBytes& like) {
  auto found = spares_.end();
  if (resemblance_) {
    found = std::find_if(spares_.begin(), spares_.end(),
                         [&](const SharedBytes& b) { return resemblance_->Pairs(b, like); });
  }
  if (found == spares_.end()) {
    found = std::find_if(spares_.begin(), spares_.end(),
                         [size](const SharedBytes& b) { return b->size() == size; });
  }
  if (found == spares_.end()) return nullptr;
  SharedBytes spare = std::move(*found);
  spares_.erase(found);
  return spare;
}

}  // namespace gdi::internal
