// Child processes for tests that drive a real X server: a started program
// owned by an object that ends it (by its pid) when the object goes, and
// one-shot tool runs whose output is collected within a time bound.
#ifndef TESTS_XVFB_CHILD_PROCESS_H_
#define TESTS_XVFB_CHILD_PROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace xvfb {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Variables to set (or replace) in a child's environment; the rest is
// inherited from this process.
using EnvironmentOverrides = std::map<std::string, std::string>;

// How a child ended, as waitpid reported it.
struct ExitStatus {
  bool exited = false;  // false: ended by a signal
  int code = 0;         // exit code, or the signal number
  std::string Describe() const;
};

// A started program. Destroying the object ends the program (SIGTERM, then
// SIGKILL after a bound) and reaps it, also when a test fails on the way.
class ChildProcess {
 public:
  // Starts argv[0] (looked up in PATH) with stdout and stderr appended to
  // `log_path`. `keep_fd`, when not -1, is handed to the child under the
  // same number. Throws base::Error when it cannot be started.
  ChildProcess(const std::vector<std::string>& argv, const EnvironmentOverrides& environment,
               const std::string& log_path, int keep_fd = -1);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t pid() const { return pid_; }

  // True while the program has not ended; reaps it when it has.
  bool IsRunning();
  // Waits up to `timeout` for the program to end by itself.
  std::optional<ExitStatus> WaitForExit(milliseconds timeout);
  // Ends the program now (SIGTERM, SIGKILL after a bound) and reaps it.
  ExitStatus Terminate();

 private:
  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
};

// The result of one tool run.
struct ToolResult {
  bool timed_out = false;
  ExitStatus status;
  std::string out;
  std::string err;
  bool Succeeded() const { return !timed_out && status.exited && status.code == 0; }
};

// Runs a tool to its end, collecting its stdout and stderr; kills it when
// it runs past `timeout`. Throws base::Error when it cannot start.
[[nodiscard]] ToolResult RunTool(const std::vector<std::string>& argv,
                                 const EnvironmentOverrides& environment, milliseconds timeout);

// The whole text of a file, such as a started program's log; empty when it
// cannot be read.
[[nodiscard]] std::string FileText(const std::string& path);

// Polls `condition` until it holds or `timeout` has passed; returns whether
// it held. The pause between polls is short, so the wait ends soon after the
// condition comes true.
template <typename Condition>
bool WaitFor(Condition condition, milliseconds timeout, milliseconds pause = milliseconds(15));

// Pauses the calling thread for `pause` (the poll interval of WaitFor).
void PauseFor(milliseconds pause);

template <typename Condition>
bool WaitFor(Condition condition, milliseconds timeout, milliseconds pause) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    if (condition()) return true;
    if (Clock::now() >= deadline) return false;
    PauseFor(pause);
  }
}

}  // namespace xvfb

#endif  // TESTS_XVFB_CHILD_PROCESS_H_
