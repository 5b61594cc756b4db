#include "platform/forms/memory_reserve.h"

#include <atomic>
#include <utility>

namespace forms {
namespace {

constexpr size_t kReserveBlockBytes = size_t{512} << 10;

// The innermost guard of each thread: a failing allocation takes the
// reserve only for a thread that guards itself.
thread_local OutOfMemoryGuard* current_guard = nullptr;

// The guards alive on all threads, and the new-handler the first of them
// found, which the last puts back.
std::mutex installed_mutex;
size_t guards_alive = 0;
std::atomic<std::new_handler> handler_before_guards = nullptr;

}  // namespace

MemoryReserve::MemoryReserve(size_t block_bytes) noexcept : block_bytes_(block_bytes) { Refill(); }

void MemoryReserve::Release(size_t blocks) noexcept {
  // With two blocks held, Release(4) frees both and stops.
  for (size_t i = 0; i < blocks && ReleaseBlock(); ++i) {
  }
}

bool MemoryReserve::ReleaseBlock() noexcept {
  std::unique_ptr<char[]> taken;
  {
    const std::lock_guard lock(mutex_);
    for (std::unique_ptr<char[]>& block : blocks_) {
      if (block) {
        taken = std::move(block);
        break;
      }
    }
  }
  return taken != nullptr;  // let go of here, outside the lock
}

void MemoryReserve::Refill() noexcept {
  if (block_bytes_ == 0) return;
  for (size_t i = 0; i < kBlocks; ++i) {
    {
      const std::lock_guard lock(mutex_);
      if (blocks_[i]) continue;
    }
    std::unique_ptr<char[]> block;
    try {
      block = std::make_unique_for_overwrite<char[]>(block_bytes_);
    } catch (const std::bad_alloc&) {
      continue;  // the next refill tries again
    }
    const std::lock_guard lock(mutex_);
    if (!blocks_[i]) blocks_[i] = std::move(block);
  }
}

size_t MemoryReserve::Held() const noexcept {
  const std::lock_guard lock(mutex_);
  size_t held = 0;
  for (const std::unique_ptr<char[]>& block : blocks_) {
    if (block) ++held;
  }
  return held;
}

MemoryReserve& ReportReserve() noexcept {
  static MemoryReserve reserve(kReserveBlockBytes);
  return reserve;
}

OutOfMemoryGuard::OutOfMemoryGuard() noexcept : outer_(current_guard) {
  current_guard = this;
  const std::lock_guard lock(installed_mutex);
  if (guards_alive++ == 0) handler_before_guards = std::set_new_handler(&OnNoMemory);
}

OutOfMemoryGuard::~OutOfMemoryGuard() {
  current_guard = outer_;
  const std::lock_guard lock(installed_mutex);
  if (--guards_alive == 0) std::set_new_handler(handler_before_guards);
}

void OutOfMemoryGuard::OnNoMemory() {
  if (current_guard == nullptr) {
    // Another thread's allocation: what it would have met without guards.
    const std::new_handler before = handler_before_guards;
    if (before == nullptr) throw std::bad_alloc();
    before();
    return;
  }
  if (!ReportReserve().ReleaseBlock()) throw std::bad_alloc();
  for (OutOfMemoryGuard* guard = current_guard; guard != nullptr; guard = guard->outer_) {
    guard->ran_out_ = true;
  }
}

}  // namespace forms
