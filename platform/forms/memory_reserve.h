// Room held back for the moments when memory runs out: the program's one
// MemoryReserve, and a guard under which an allocation that fails takes a
// block of it instead, so that a repaint or an error report in progress can
// finish rather than fail half-way inside Qt.
#ifndef PLATFORM_FORMS_MEMORY_RESERVE_H_
#define PLATFORM_FORMS_MEMORY_RESERVE_H_

#include <array>
#include <cstddef>
#include <memory>
#include <new>

namespace forms {

// Address space in blocks that are never written, so they hold no resident
// memory; each is large enough to be mapped on its own, so that letting go
// of one gives its address space back at once.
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
  std::array<std::unique_ptr<char[]>, kBlocks> blocks_;
};

// The program's reserve: 8 blocks of 512 KiB, taken when first asked for.
// A message box with its window, icon and text needs well under that.
MemoryReserve& ReportReserve() noexcept;

// While it lives, an operator new that finds no memory lets go of one block
// of ReportReserve() and tries again, and RanOut() says so; with no block
// left it throws std::bad_alloc as usual. Guards nest; each restores the
// handler it found.
class OutOfMemoryGuard {
 public:
  OutOfMemoryGuard() noexcept;
  ~OutOfMemoryGuard();
  OutOfMemoryGuard(const OutOfMemoryGuard&) = delete;
  OutOfMemoryGuard& operator=(const OutOfMemoryGuard&) = delete;

  bool RanOut() const noexcept { return ran_out_; }

 private:
  static void OnNoMemory();

  std::new_handler previous_handler_;
  OutOfMemoryGuard* outer_;
  bool ran_out_ = false;
};

}  // namespace forms

#endif  // PLATFORM_FORMS_MEMORY_RESERVE_H_
