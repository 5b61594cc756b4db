// The out-of-memory guard speaks for its own thread: an allocation that
// finds no memory on another thread while a guard lives fails as it would
// without one, takes nothing from the reserve and marks no guard; on the
// guard's thread it takes the reserve block by block before it fails.
#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <thread>

#include "platform/forms/memory_reserve.h"

namespace {

// What operator new does when it finds no memory, once: calls the
// new-handler, which makes room and returns, or throws. Returns whether it
// threw std::bad_alloc. (An allocation that truly fails cannot be made in
// the sanitizer build, whose operator new ends the program instead.)
bool NoMemoryFails() {
  try {
    std::get_new_handler()();
    return false;
  } catch (const std::bad_alloc&) {
    return true;
  }
}

TEST(MemoryReserveTest, AGuardTakesTheReserveForItsOwnThreadOnly) {
  forms::MemoryReserve& reserve = forms::ReportReserve();
  reserve.Refill();
  ASSERT_EQ(reserve.Held(), forms::MemoryReserve::kBlocks);
  const forms::OutOfMemoryGuard guard;

  bool failed_elsewhere = false;
  std::thread other([&] { failed_elsewhere = NoMemoryFails(); });
  other.join();
  EXPECT_TRUE(failed_elsewhere);
  EXPECT_EQ(reserve.Held(), forms::MemoryReserve::kBlocks) << "another thread took the reserve";
  EXPECT_FALSE(guard.RanOut());

  // Here each block is let go of in turn, and then it fails.
  for (size_t held = forms::MemoryReserve::kBlocks; held > 0; --held) {
    EXPECT_FALSE(NoMemoryFails());
    EXPECT_EQ(reserve.Held(), held - 1);
  }
  EXPECT_TRUE(NoMemoryFails());
  EXPECT_TRUE(guard.RanOut());
  reserve.Refill();
  EXPECT_EQ(reserve.Held(), forms::MemoryReserve::kBlocks);
}

TEST(MemoryReserveTest, GuardsOnTwoThreadsLeaveTheHandlerFoundBefore) {
  const std::new_handler before = std::get_new_handler();
  {
    const forms::OutOfMemoryGuard outer;
    std::thread other([] {
      const forms::OutOfMemoryGuard inner;
      const forms::OutOfMemoryGuard nested;
    });
    other.join();
    EXPECT_NE(std::get_new_handler(), before) << "the other thread's guards took this one's away";
  }
  EXPECT_EQ(std::get_new_handler(), before);
}

}  // namespace
