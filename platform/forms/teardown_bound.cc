/*
 * Ends the process before the platform teardown, or bounds how long a teardown may take. A
 * TeardownBound makes its message, then starts a watcher thread; the destructor sets finished_,
 * wakes the thread and joins it. If the wait runs out first, the watcher writes the message and
 * ends the process.
 */
#include "platform/forms/teardown_bound.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "platform/forms/error_report.h"

namespace forms {
namespace {

std::string TimedOutLine(std::string_view who, std::chrono::milliseconds bound) {
  const auto whole_seconds = std::chrono::duration_cast<std::chrono::seconds>(bound);
  // 10000 ms reads as "10 s"; 1500 ms is cut to 1 s, which differs from the bound, so it reads as
  // "1500 ms".
  const std::string how_long = whole_seconds == bound ? std::to_string(whole_seconds.count()) + " s"
                                                      : std::to_string(bound.count()) + " ms";
  return std::string(who) + ": the program's teardown took longer than " + how_long +
         " after its window closed (Qt's platform plugin may be stuck stopping its threads); "
         "the process was ended with status " +
         std::to_string(kTeardownTimedOutStatus) + ".\n";
}

}  // namespace

// LeakSanitizer's check, defined only in a sanitizer build; it checks at
// exit, which std::_Exit skips.
extern "C" [[gnu::weak]] void __lsan_do_leak_check();

void EndBeforePlatformTeardown(int status) {
  // std::_Exit need not flush any stream, so output still buffered could be lost without these
  // calls.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  if (__lsan_do_leak_check != nullptr) __lsan_do_leak_check();
  std::_Exit(status);
}

bool TeardownNeedsBound(std::string_view platform_name) {
  return platform_name.starts_with("wayland");
}

TeardownBound::TeardownBound(std::string_view who, std::chrono::milliseconds bound)
    : line_(TimedOutLine(who, bound)), watch_([this, bound] { Watch(bound); }) {}

TeardownBound::~TeardownBound() {
  {
    // Held so that the flag cannot change between the watcher's test of it and its sleep, when the
    // notification would be lost.
    const std::lock_guard lock(mutex_);
    finished_ = true;
  }
  done_.notify_one();
  watch_.join();
}

void TeardownBound::Watch(std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  if (done_.wait_for(lock, bound, [this] { return finished_; })) return;
  WriteAll(line_);
  std::_Exit(kTeardownTimedOutStatus);
}

}  // namespace forms
