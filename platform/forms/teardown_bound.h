// The end of a program on the platforms whose plugin can deadlock in its
// teardown: the process ends once the program's own objects have gone,
// before Qt's platform teardown, and a bound on how long that takes. When it
// is outlasted, one line on the standard error stream says so and the
// process ends with kTeardownTimedOutStatus, so that a hang is seen, not
// taken for a clean exit.
#ifndef PLATFORM_FORMS_TEARDOWN_BOUND_H_
#define PLATFORM_FORMS_TEARDOWN_BOUND_H_

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace forms {

// The exit status of a process ended by its teardown bound, as timeout(1)
// ends a command that outlasts it.
inline constexpr int kTeardownTimedOutStatus = 124;

// How long the program's teardown may take before the bound ends it.
inline constexpr std::chrono::seconds kTeardownBound{10};

// Whether teardown on the Qt platform plugin of this name (as
// QGuiApplication::platformName() gives it) needs the bound: Qt's Wayland
// plugins ("wayland", "wayland-egl", ...) can deadlock as they stop their
// event threads (seen with Qt 6.8 on a loaded machine, and 6.4 has the same
// two threads): the event-reading thread may end without the read that the
// main thread had just prepared for it, and the thread reading for frame
// callbacks then waits for that read for ever. Elsewhere a teardown that
// hangs is a fault to be seen as it is.
[[nodiscard]] bool TeardownNeedsBound(std::string_view platform_name);

// Ends the process with `status` once the program's own objects have gone,
// without Qt's platform teardown, where TeardownNeedsBound says that
// teardown can deadlock: the window has gone and nothing is left to save.
// The standard streams are flushed first, and a sanitizer build checks for
// leaks here, as it would at exit.
[[noreturn]] void EndBeforePlatformTeardown(int status);

// While it lives, a thread of its own waits for it to go; when that takes
// longer than `bound`, the thread writes "who: " and a sentence saying what
// it did to the standard error stream with write(2), and ends the process
// with kTeardownTimedOutStatus. It uses no stdio and allocates nothing then,
// as the stuck thread may hold the locks either takes.
class TeardownBound {
 public:
  TeardownBound(std::string_view who, std::chrono::milliseconds bound);
  ~TeardownBound();
  TeardownBound(const TeardownBound&) = delete;
  TeardownBound& operator=(const TeardownBound&) = delete;

 private:
  void Watch(std::chrono::milliseconds bound);

  const std::string line_;  // made beforehand, written as it is
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread watch_;  // last, so that it starts once the rest is made
};

}  // namespace forms

#endif  // PLATFORM_FORMS_TEARDOWN_BOUND_H_
