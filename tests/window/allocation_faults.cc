// The replaced operator new and delete, over malloc and free.
#include "tests/window/allocation_faults.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace allocation_faults {
namespace {

// Read and written only on the counting thread.
struct State {
  bool counting = false;
  bool paused = false;
  bool exhausted = false;
  long count = 0;
  // Matched against a count that starts from 1, so the default 0 fails nothing.
  long nth = 0;
  long failed = 0;
  Failure failure = Failure::kNone;
};
State state;
// False on other threads, which therefore return before touching state; that is why it needs no
// lock.
thread_local bool is_counting_thread = false;

bool OnCountingThread() { return is_counting_thread && state.counting; }

// Whether this allocation is to fail.
bool Fails() {
  if (!OnCountingThread() || state.paused) return false;
  ++state.count;
  if (state.failure == Failure::kNone) return false;
  // With nth = 3, allocations 1 and 2 pass and 3 fails. Under kOne the fourth passes again; under
  // the other two modes exhausted is set and the fourth fails as well.
  if (state.count == state.nth) {
    state.exhausted = state.failure != Failure::kOne;
  } else if (!state.exhausted) {
    return false;
  }
  ++state.failed;
  return true;
}

// Must run before the block is freed, as malloc_usable_size reads a live block. The usable size
// may exceed the size asked for, so a block slightly under kFreedToRecover can count too.
void Freed(void* pointer) {
  if (pointer == nullptr || !OnCountingThread()) return;
  if (state.exhausted && state.failure == Failure::kUntilFreed &&
      malloc_usable_size(pointer) >= kFreedToRecover) {
    state.exhausted = false;
  }
}

void* TryAllocate(size_t size, size_t alignment) {
  if (Fails()) return nullptr;
  // malloc(0) may return null, which Allocate would take for lack of memory.
  if (size == 0) size = 1;
  // The plain forms pass 0 and so reach malloc. aligned_alloc is given a multiple of the
  // alignment: 40 bytes at 32 become 64.
  return alignment <= alignof(std::max_align_t)
             ? std::malloc(size)
             : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

// As the standard operator new does: while it finds no memory, the new
// handler is called to make some, and with none set it fails.
void* Allocate(size_t size, size_t alignment, bool nothrow) {
  // Each retry goes through Fails again and is counted again. A handler that frees a large enough
  // block ends kUntilFreed, and the retry can succeed; under kAll the handler has to throw or
  // remove itself, or the loop goes on.
  while (true) {
    if (void* pointer = TryAllocate(size, alignment)) return pointer;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) {
      if (nothrow) return nullptr;
      throw std::bad_alloc();
    }
    if (!nothrow) {
      handler();
      continue;
    }
    // The nothrow forms are noexcept, so a bad_alloc from the handler has to become null here;
    // another exception would end the program.
    try {
      handler();
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
}

void Free(void* pointer) {
  Freed(pointer);
  std::free(pointer);
}

}  // namespace

void Start(long nth, Failure failure) {
  is_counting_thread = true;
  // Replaces the whole state, so counts, exhaustion and a pause left from an earlier run are
  // cleared.
  state = State{.counting = true, .nth = nth, .failure = failure};
}

long Stop() {
  state.counting = false;
  return state.count;
}

long Failed() { return state.failed; }

// Restoring the earlier value, not false, lets pauses nest.
Pause::Pause() : was_paused_(state.paused) { state.paused = true; }
Pause::~Pause() { state.paused = was_paused_; }

}  // namespace allocation_faults

using allocation_faults::Allocate;
using allocation_faults::Free;

void* operator new(size_t size) { return Allocate(size, 0, false); }
void* operator new[](size_t size) { return Allocate(size, 0, false); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size, 0, true); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, 0, true);
}
void* operator new(size_t size, std::align_val_t alignment) {
  return Allocate(size, static_cast<size_t>(alignment), false);
}
void* operator new[](size_t size, std::align_val_t alignment) {
  return Allocate(size, static_cast<size_t>(alignment), false);
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<size_t>(alignment), true);
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<size_t>(alignment), true);
}

// Blocks from malloc and aligned_alloc are both released with free, so the forms need not tell
// them apart.
void operator delete(void* pointer) noexcept { Free(pointer); }
void operator delete[](void* pointer) noexcept { Free(pointer); }
void operator delete(void* pointer, size_t) noexcept { Free(pointer); }
void operator delete[](void* pointer, size_t) noexcept { Free(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { Free(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { Free(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { Free(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { Free(pointer); }
void operator delete(void* pointer, size_t, std::align_val_t) noexcept { Free(pointer); }
void operator delete[](void* pointer, size_t, std::align_val_t) noexcept { Free(pointer); }
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept {
  Free(pointer);
}
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept {
  Free(pointer);
}
