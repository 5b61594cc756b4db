// Room held back for the moments when memory runs out: the program's one
// MemoryReserve, and a guard under which an allocation that fails takes a
// block of it instead, so that a repaint or an error report in progress can
// finish rather than fail half-way inside Qt.
#ifndef PLATFORM_FORMS_MEMORY_RESERVE_H_
#define PLATFORM_FORMS_MEMORY_RESERVE_H_

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>

namespace forms {

// Memory in blocks that are never written, so that their pages are never
// made resident. Whether letting go of one gives address space back depends
// on the allocator: glibc maps a block of this size on its own while its
// mapping threshold is below it (at first 128 KiB), and unmaps it when it is
// let go of; once glibc has raised the threshold past it, which it does as
// such mapped blocks are freed, the blocks come from the heap, and letting
// go of one gives the heap room for the allocations that failed but no
// address space to anything that maps its own. Safe to use from several
// threads: an allocation failing under a guard on one thread may take a
// block while another refills.
class MemoryReserve {
 public:
  static constexpr size_t kBlocks = 8;

  // Holds kBlocks blocks of `block_bytes`, as many as can be had now.
  explicit MemoryReserve(size_t block_bytes) noexcept;
  MemoryReserve(const MemoryReserve&) = delete;
  MemoryReserve& operator=(const MemoryReserve&) = delete;

  // Lets go of up to `blocks` blocks.
  void Release(size_t blocks) noexcept;
  // Lets go of one block; false when none is held.
  bool ReleaseBlock() noexcept;
  // Takes back the blocks it lacks, each one that can be had.
  void Refill() noexcept;
  // The blocks held now.
  size_t Held() const noexcept;

 private:
  size_t block_bytes_;
  // Guards blocks_. Held only to look at or swap a block, never while
  // allocating, as an allocation that fails under a guard on the same
  // thread comes back here to take a block.
  mutable std::mutex mutex_;
  std::array<std::unique_ptr<char[]>, kBlocks> blocks_;
};

// The program's reserve: 8 blocks of 512 KiB, taken when first asked for.
// A message box with its window, icon and text needs well under that.
MemoryReserve& ReportReserve() noexcept;

// While it lives, an operator new on its thread that finds no memory lets go
// of one block of ReportReserve() and tries again, and RanOut() says so;
// with no block left it throws std::bad_alloc as usual. A guard speaks for
// its own thread only: the new-handler it installs is the process's, and an
// allocation failing meanwhile on another of Qt's threads (D-Bus, Wayland)
// finds no guard of that thread and fails as it would without one, leaving
// the reserve to the repaint or report in progress. Guards nest on each
// thread; the handler found before the first guard of any thread comes
// back when the last one goes.
class OutOfMemoryGuard {
 public:
  OutOfMemoryGuard() noexcept;
  ~OutOfMemoryGuard();
  OutOfMemoryGuard(const OutOfMemoryGuard&) = delete;
  OutOfMemoryGuard& operator=(const OutOfMemoryGuard&) = delete;

  bool RanOut() const noexcept { return ran_out_; }

 private:
  static void OnNoMemory();

  OutOfMemoryGuard* outer_;  // the thread's next guard out, or nullptr
  bool ran_out_ = false;
};

}  // namespace forms

#endif  // PLATFORM_FORMS_MEMORY_RESERVE_H_
