/*
 * Starts programs with posix_spawnp and collects their output and exit status in two ways.
 * ChildProcess runs a program in the background with its output appended to a log file, and stores
 * the status once waitpid has delivered it, since a child can be reaped only once. RunTool runs a
 * command to its end and gathers its two output streams through pipes under a time limit. Both
 * share Spawn, which builds the environment and argument lists, and FromWaitStatus, which turns a
 * wait status into an ExitStatus.
 */
#include "tests/xvfb/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/errors.h"

extern char** environ;

namespace xvfb {
namespace {

constexpr milliseconds kTermGrace(3000);

// The inherited environment with `overrides` set, as KEY=VALUE strings.
std::vector<std::string> BuildEnvironment(const EnvironmentOverrides& overrides) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const std::string key = text.substr(0, text.find('='));
    // Overridden names are left out here so that each appears once in the result; with duplicates,
    // the value seen would depend on how the child looks it up.
    if (!overrides.contains(key)) entries.push_back(text);
  }
  for (const auto& [key, value] : overrides) entries.push_back(key + "=" + value);
  return entries;
}

// The pointers lead into `strings`, which must stay alive and unchanged until the spawn is done;
// the closing null marks the end of the list.
std::vector<char*> PointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

ExitStatus FromWaitStatus(int status) {
  if (WIFEXITED(status)) return {.exited = true, .code = WEXITSTATUS(status)};
  // Here `code` is a signal number, so 9 means SIGKILL; -1 means neither an exit nor a signal.
  return {.exited = false, .code = WIFSIGNALED(status) ? WTERMSIG(status) : -1};
}

// Spawns argv with the given file actions; throws when it cannot.
pid_t Spawn(const std::vector<std::string>& argv, const EnvironmentOverrides& environment,
            const posix_spawn_file_actions_t& actions) {
  std::vector<std::string> args = argv;
  std::vector<std::string> env = BuildEnvironment(environment);
  std::vector<char*> arg_pointers = PointersTo(args);
  std::vector<char*> env_pointers = PointersTo(env);
  pid_t pid = -1;
  // The error number is the return value, not errno, and is therefore what strerror gets below.
  const int error = posix_spawnp(&pid, arg_pointers[0], &actions, nullptr, arg_pointers.data(),
                                 env_pointers.data());
  if (error != 0) {
    throw base::Error("cannot start " + argv[0] + ": " + std::strerror(error));
  }
  return pid;
}

// Closes a descriptor when it goes.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  // A copy would close the same descriptor a second time, perhaps after the number had been
  // reused.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Reset(); }
  int get() const { return fd_; }
  void Reset() {
    if (fd_ >= 0) close(fd_);
    // Makes a repeated Reset harmless, including the destructor's after an early one.
    fd_ = -1;
  }

 private:
  int fd_;
};

std::array<int, 2> MakePipe() {
  std::array<int, 2> ends{};
  // Close-on-exec keeps the original pipe ends out of the child, which gets just the duplicates
  // made for its standard streams.
  if (pipe2(ends.data(), O_CLOEXEC) != 0) throw base::Error("pipe2 failed");
  return ends;
}

}  // namespace

std::string ExitStatus::Describe() const {
  return exited ? "exit code " + std::to_string(code) : "signal " + std::to_string(code);
}

void PauseFor(milliseconds pause) { std::this_thread::sleep_for(pause); }

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const EnvironmentOverrides& environment, const std::string& log_path,
                           int keep_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_path.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  // Must follow the opening of standard output, so that both streams end up in the log.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  // The descriptor is created close-on-exec; it stays open in this child only.
  if (keep_fd >= 0) fcntl(keep_fd, F_SETFD, 0);
  try {
    pid_ = Spawn(argv, environment, actions);
  } catch (...) {
    if (keep_fd >= 0) fcntl(keep_fd, F_SETFD, FD_CLOEXEC);
    posix_spawn_file_actions_destroy(&actions);
    throw;
  }
  if (keep_fd >= 0) fcntl(keep_fd, F_SETFD, FD_CLOEXEC);
  posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() { Terminate(); }

bool ChildProcess::IsRunning() {
  // After the child is reaped its number may belong to another process, so pid_ is not waited on
  // again.
  if (status_) return false;
  int status = 0;
  const pid_t result = waitpid(pid_, &status, WNOHANG);
  if (result == pid_) status_ = FromWaitStatus(status);
  return !status_;
}

std::optional<ExitStatus> ChildProcess::WaitForExit(milliseconds timeout) {
  // The result of WaitFor can be dropped: IsRunning fills status_ when the child ends, and after a
  // time-out it is still empty.
  WaitFor([this] { return !IsRunning(); }, timeout, milliseconds(5));
  return status_;
}

ExitStatus ChildProcess::Terminate() {
  if (IsRunning()) {
    kill(pid_, SIGTERM);
    // The child has 3 seconds to end on SIGTERM; SIGKILL cannot be caught, so the wait after it
    // may block.
    if (!WaitForExit(kTermGrace)) {
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
      status_ = FromWaitStatus(status);
    }
  }
  return *status_;
}

ToolResult RunTool(const std::vector<std::string>& argv, const EnvironmentOverrides& environment,
                   milliseconds timeout) {
  const std::array<int, 2> out_ends = MakePipe();
  Fd out_read(out_ends[0]);
  Fd out_write(out_ends[1]);
  const std::array<int, 2> err_ends = MakePipe();
  Fd err_read(err_ends[0]);
  Fd err_write(err_ends[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_write.get(), STDERR_FILENO);
  pid_t pid = -1;
  try {
    pid = Spawn(argv, environment, actions);
  } catch (...) {
    posix_spawn_file_actions_destroy(&actions);
    throw;
  }
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held a write end open, the reads would not reach end of file and the loop
  // would run until the deadline.
  out_write.Reset();
  err_write.Reset();

  ToolResult result;
  const auto deadline = Clock::now() + timeout;
  // Both pipes are watched together, because a tool blocked on one full pipe would never finish
  // the other.
  std::array<pollfd, 2> fds{pollfd{out_read.get(), POLLIN, 0}, pollfd{err_read.get(), POLLIN, 0}};
  std::array<std::string*, 2> sinks{&result.out, &result.err};
  int open_ends = 2;
  std::array<char, 65536> buffer{};
  while (open_ends > 0) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      break;
    }
    const int ready = poll(fds.data(), fds.size(), static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    // Zero means the time ran out; the deadline check at the top of the loop then ends it.
    if (ready <= 0) continue;
    for (size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer.data(), buffer.size());
      if (n > 0) {
        sinks[i]->append(buffer.data(), static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // poll skips negative descriptors, so a finished stream drops out while the other is still
        // read; the Fd objects close the real ones.
        fds[i].fd = -1;
        --open_ends;
      }
    }
  }
  // Comes before the blocking waitpid, which would otherwise last as long as the tool does; output
  // read so far is kept.
  if (result.timed_out) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = FromWaitStatus(status);
  return result;
}

// A file that cannot be opened gives an empty string, as nothing is inserted into the stream.
std::string FileText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace xvfb
