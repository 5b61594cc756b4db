// Allocation faults for tests: this executable's global operator new, in
// every form, counts the allocations of the main thread while counting is
// on, and can make them fail as memory that runs out would.
//
// With AddressSanitizer the replacement stands in front of the sanitizer's
// own operator new (an executable's definition comes first), and takes its
// memory from malloc, which the sanitizer still watches: leaks, overflows and
// uses after free are found as before, and only mismatches of new and delete
// forms go unchecked.
#ifndef TESTS_WINDOW_ALLOCATION_FAULTS_H_
#define TESTS_WINDOW_ALLOCATION_FAULTS_H_

#include <cstddef>

namespace allocation_faults {

enum class Failure {
  kNone,
  // Only the chosen allocation fails; memory is there again after it.
  kOne,
  // The chosen allocation and every later one fail until a block of at least
  // kFreedToRecover bytes is freed, as when memory runs out until a reserve
  // is let go.
  kUntilFreed,
  // The chosen allocation and every later one fail.
  kAll,
};

inline constexpr size_t kFreedToRecover = 256 * 1024;

// Counts allocations from now on (from 1), failing the `nth` as `failure`
// says. Only allocations on the thread that calls Start are counted; call
// it on one thread only.
void Start(long nth = 0, Failure failure = Failure::kNone);
// Stops counting and failing; returns the number of allocations counted.
long Stop();
// The allocations that were made to fail since Start.
long Failed();

// Lets allocations through uncounted while it lives (a test's own work in
// the middle of a counted run).
class Pause {
 public:
  Pause();
  ~Pause();
  Pause(const Pause&) = delete;
  Pause& operator=(const Pause&) = delete;

 private:
  bool was_paused_;
};

}  // namespace allocation_faults

#endif  // TESTS_WINDOW_ALLOCATION_FAULTS_H_
