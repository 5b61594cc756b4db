/*
 * Keeps spare heap blocks and, while a guard lives, hands them one at a time to failing
 * allocations through the C++ new-handler. Blocks given up stay gone until Refill, so a caller
 * refills once its guard has ended.
 */
#include "platform/forms/memory_reserve.h"

namespace forms {
namespace {

constexpr size_t kReserveBlockBytes = size_t{512} << 10;

// The innermost guard; guards live on the user-interface thread.
OutOfMemoryGuard* current_guard = nullptr;

}  // namespace

MemoryReserve::MemoryReserve(size_t block_bytes) noexcept : block_bytes_(block_bytes) { Refill(); }

void MemoryReserve::Release(size_t blocks) noexcept {
  // With two blocks held, Release(4) frees both and stops.
  for (size_t i = 0; i < blocks && ReleaseBlock(); ++i) {
  }
}

bool MemoryReserve::ReleaseBlock() noexcept {
  for (std::unique_ptr<char[]>& block : blocks_) {
    if (block) {
      block.reset();
      return true;
    }
  }
  return false;
}

void MemoryReserve::Refill() noexcept {
  // Zero-length arrays would be non-null and count as held, yet free nothing useful.
  if (block_bytes_ == 0) return;
  for (std::unique_ptr<char[]>& block : blocks_) {
    if (block) continue;
    try {
      block = std::make_unique_for_overwrite<char[]>(block_bytes_);
    } catch (const std::bad_alloc&) {
      // The next refill tries again.
    }
  }
}

size_t MemoryReserve::Held() const noexcept {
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

OutOfMemoryGuard::OutOfMemoryGuard() noexcept
    : previous_handler_(std::set_new_handler(&OnNoMemory)), outer_(current_guard) {
  current_guard = this;
}

OutOfMemoryGuard::~OutOfMemoryGuard() {
  // Guards must end in reverse order of construction.
  current_guard = outer_;
  std::set_new_handler(previous_handler_);
}

void OutOfMemoryGuard::OnNoMemory() {
  // Returning makes operator new retry, so an empty reserve must throw or the retries would never
  // end.
  if (current_guard == nullptr || !ReportReserve().ReleaseBlock()) throw std::bad_alloc();
  for (OutOfMemoryGuard* guard = current_guard; guard != nullptr; guard = guard->outer_) {
    guard->ran_out_ = true;
  }
}

}  // namespace forms
