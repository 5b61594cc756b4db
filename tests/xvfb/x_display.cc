/*
 * Starts a private X server and gives tests what they need to work with it: an environment for
 * client programs, tool runs, window searches, captures and close requests. The display's
 * constructor passes the server a pipe and blocks until a display number comes back through it;
 * the later calls build on that number. Most operations run a command-line tool with the display's
 * environment, while a close request speaks the X protocol over the server's Unix socket.
 * Sanitizer options are worked out once, at construction, and their joined suppressions file lies
 * in the temporary folder, so that folder must outlive the programs started with them.
 */
#include "tests/xvfb/x_display.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/errors.h"

namespace xvfb {
namespace {

// Bounds the whole wait for the display number, however many reads it takes.
constexpr milliseconds kServerStart(15000);
// Bounds one Receive call, so a reply read in two parts may take up to twice this.
constexpr milliseconds kProtocolReply(5000);

// The inherited LSAN_OPTIONS with its suppressions file replaced by one in
// `dir` that holds that file's lines, this harness's own and those of `more`.
std::string JoinedLsanOptions(const std::filesystem::path& dir,
                              const std::vector<std::string>& more) {
  const char* inherited = std::getenv("LSAN_OPTIONS");
  std::istringstream options(inherited != nullptr ? inherited : "");
  std::string joined_options;
  std::string suppressions;
  std::string option;
  // For example, "suppressions=/a.supp:verbosity=1" leaves "verbosity=1:" in joined_options and
  // the text of /a.supp in suppressions; the result is then "verbosity=1:suppressions=" and the
  // new file's path.
  while (std::getline(options, option, ':')) {
    if (option.starts_with("suppressions=")) {
      suppressions += FileText(option.substr(std::string_view("suppressions=").size())) + "\n";
    } else if (!option.empty()) {
      joined_options += option + ":";
    }
  }
  suppressions += FileText(XCB_LSAN_SUPPRESSIONS);
  for (const std::string& file : more) suppressions += "\n" + FileText(file);
  const std::string path = (dir / "lsan.supp").string();
  // The unnamed stream is closed at the end of this statement, so the file is written out before
  // its path is returned.
  std::ofstream(path) << suppressions;
  return joined_options + "suppressions=" + path;
}

// A connected socket to the display, closed when it goes. Requests are sent
// little-endian, the byte order announced at set-up.
class XConnection {
 public:
  explicit XConnection(int display_number) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw base::Error("cannot create a socket");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(display_number);
    // The address was zeroed and its last byte is left alone, so the path stays null-terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      close(fd_);
      throw base::Error("cannot connect to " + path);
    }
    // Set-up: byte order 'l', protocol 11.0, no authorisation.
    Send({'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // The first 8 bytes tell success (1) and, at offset 6, how many 4-byte units follow. That
    // remainder is read and dropped, so that the next Receive starts at the beginning of a
    // message.
    const std::vector<uint8_t> head = Receive(8);
    if (head[0] != 1) throw base::Error("X server refused the connection");
    const size_t rest = 4 * size_t{Get16(head, 6)};
    Receive(rest);
  }
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;
  ~XConnection() { close(fd_); }

  // Opcode 16 with only-if-exists 0, so the server creates the atom if it has none of that name.
  // Lengths count 4-byte units, with the name padded to a whole unit: the 12 characters of
  // "WM_PROTOCOLS" give 2 + 3 = 5 units, or 20 bytes. The atom stands at byte 8 of the reply.
  uint32_t InternAtom(const std::string& name) {
    std::vector<uint8_t> request{16, 0};
    Put16(request, static_cast<uint16_t>(2 + (name.size() + 3) / 4));
    Put16(request, static_cast<uint16_t>(name.size()));
    Put16(request, 0);
    request.insert(request.end(), name.begin(), name.end());
    request.resize((request.size() + 3) / 4 * 4, 0);
    Send(request);
    const std::vector<uint8_t> reply = ReceiveReply();
    return Get32(reply, 8);
  }

  // SendEvent of a 32-bit ClientMessage to `window`, no event mask.
  void SendClientMessage(uint32_t window, uint32_t type, std::array<uint32_t, 5> data) {
    // Opcode 25, 11 units long: 12 bytes of request header and the 32-byte event. The event is
    // type 33 with format 32, a sequence number, the window, the message type and five data words.
    std::vector<uint8_t> request{25, 0};
    Put16(request, 11);
    Put32(request, window);
    Put32(request, 0);
    request.insert(request.end(), {33, 32});
    Put16(request, 0);
    Put32(request, window);
    Put32(request, type);
    for (const uint32_t word : data) Put32(request, word);
    Send(request);
  }

  // GetInputFocus, whose reply comes only after every earlier request was handled.
  void Sync() {
    // SendEvent has no reply of its own, so an error it caused, such as a bad window, arrives
    // ahead of this reply and is thrown by ReceiveReply.
    Send({43, 0, 1, 0});
    ReceiveReply();
  }

 private:
  static void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  }
  static void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v));
    Put16(out, static_cast<uint16_t>(v >> 16));
  }
  static uint16_t Get16(const std::vector<uint8_t>& in, size_t at) {
    return static_cast<uint16_t>(in[at] | (in[at + 1] << 8));
  }
  static uint32_t Get32(const std::vector<uint8_t>& in, size_t at) {
    return uint32_t{Get16(in, at)} | (uint32_t{Get16(in, at + 2)} << 16);
  }

  // A stream socket may accept only part of the bytes, so this goes on from where the last write
  // stopped.
  void Send(const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = write(fd_, bytes.data() + sent, bytes.size() - sent);
      if (n <= 0) throw base::Error("X connection write failed");
      sent += static_cast<size_t>(n);
    }
  }

  // Returns exactly `count` bytes or throws; a count of 0 returns at once without touching the
  // socket.
  std::vector<uint8_t> Receive(size_t count) {
    std::vector<uint8_t> bytes(count);
    size_t got = 0;
    const auto deadline = Clock::now() + kProtocolReply;
    while (got < count) {
      const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
      pollfd p{fd_, POLLIN, 0};
      // The check on `left` comes first because a negative timeout would make poll wait without
      // limit.
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
        throw base::Error("X server did not answer in time");
      }
      const ssize_t n = read(fd_, bytes.data() + got, count - got);
      if (n <= 0) throw base::Error("X connection closed");
      got += static_cast<size_t>(n);
    }
    return bytes;
  }

  // The next reply, skipping events; an error reply throws.
  std::vector<uint8_t> ReceiveReply() {
    while (true) {
      // Errors, replies and core events all start with 32 bytes, the first of which is 0 for an
      // error and 1 for a reply. A reply may carry more, counted in 4-byte units at offset 4; it
      // is consumed to keep the stream aligned, but callers get only the first 32 bytes.
      std::vector<uint8_t> head = Receive(32);
      if (head[0] == 0) throw base::Error("X error " + std::to_string(head[1]));
      if (head[0] != 1) continue;
      Receive(4 * size_t{Get32(head, 4)});
      return head;
    }
  }

  int fd_ = -1;
};

}  // namespace

TempDir::TempDir() {
  // mkdtemp overwrites the X's in place, so the string holds the real folder name afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "xvfb-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw base::Error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

EnvironmentOverrides SanitizerOptions(const std::filesystem::path& dir,
                                      const std::vector<std::string>& more_suppressions) {
  // Qt's xcb start-up goes through libxkbcommon-x11, which the sanitizer
  // build's strict string checks report, and D-Bus, whose library keeps a
  // buffer until exit: suppressions of those system libraries join the
  // inherited options.
  const char* asan_inherited = std::getenv("ASAN_OPTIONS");
  std::string asan_options = asan_inherited != nullptr ? asan_inherited : "";
  if (!asan_options.empty()) asan_options += ":";
  asan_options += "suppressions=" XCB_ASAN_SUPPRESSIONS;
  return {{"ASAN_OPTIONS", asan_options},
          {"LSAN_OPTIONS", JoinedLsanOptions(dir, more_suppressions)}};
}

// Relies on the member order in the class: temp_ is declared first, so its folder exists when the
// sanitizer options are written into it, and it is destroyed last, after the server.
XvfbDisplay::XvfbDisplay(int depth, int screen_width, int screen_height)
    : sanitizer_options_(SanitizerOptions(temp_.path())) {
  std::array<int, 2> ends{};
  if (pipe2(ends.data(), O_CLOEXEC) != 0) throw base::Error("pipe2 failed");
  const int read_end = ends[0];
  const int write_end = ends[1];
  try {
    server_ = std::make_unique<ChildProcess>(
        // -noreset: by default the server resets when its last client
        // leaves, and a client that connects during the reset is turned
        // away. The tests' tools come and go while a program starts.
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(write_end), "-noreset",
                                 "-screen", "0",
                                 std::to_string(screen_width) + 'x' +
                                     std::to_string(screen_height) + 'x' + std::to_string(depth),
                                 "-nolisten", "tcp"},
        EnvironmentOverrides{}, (temp_.path() / "xvfb.log").string(), write_end);
  } catch (...) {
    close(read_end);
    close(write_end);
    throw;
  }
  // With this copy open, the read below would never see end of file if the server ended without
  // reporting a number.
  close(write_end);
  std::string text;
  const auto deadline = Clock::now() + kServerStart;
  // The number may come in pieces, and only the newline shows that it is complete: "1" followed by
  // "02\n" is display 102. Time-out, end of file and read errors all leave the loop without a
  // newline and so reach the throw below.
  while (text.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    pollfd p{read_end, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[32];
    const ssize_t n = read(read_end, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(read_end);
  if (text.find('\n') == std::string::npos) {
    throw base::Error("Xvfb reported no display number; see its log");
  }
  number_ = std::stoi(text);
}

std::string XvfbDisplay::DescribeServer() const {
  return "Xvfb " + name() + (server_->IsRunning() ? " runs" : " ended") + "; its output:\n" +
         FileText((temp_.path() / "xvfb.log").string());
}

EnvironmentOverrides XvfbDisplay::Environment() const {
  // xdotool types non-ASCII text only in a UTF-8 locale, and a container or
  // `env -i` starts with none; C.UTF-8 is on every Debian system.
  EnvironmentOverrides environment{
      {"DISPLAY", name()}, {"LC_ALL", "C.UTF-8"}, {"QT_QPA_PLATFORM", "xcb"}};
  environment.insert(sanitizer_options_.begin(), sanitizer_options_.end());
  return environment;
}

ToolResult XvfbDisplay::Run(const std::vector<std::string>& argv, milliseconds timeout) const {
  return RunTool(argv, Environment(), timeout);
}

std::vector<WindowId> XvfbDisplay::VisibleWindowsNamed(const std::string& pattern) const {
  // The exit status is not consulted: a search that prints no ids gives an empty list, which
  // callers can poll on.
  const ToolResult result = Run({"xdotool", "search", "--onlyvisible", "--name", pattern});
  std::vector<WindowId> windows;
  std::istringstream lines(result.out);
  unsigned long id = 0;
  while (lines >> id) windows.push_back(static_cast<WindowId>(id));
  return windows;
}

XwdImage XvfbDisplay::Capture(WindowId window) const {
  const ToolResult result = Run({"xwd", "-silent", "-id", std::to_string(window)});
  if (!result.Succeeded()) {
    throw base::Error("xwd failed (" + result.status.Describe() + "): " + result.err);
  }
  return ParseXwd(
      std::span(reinterpret_cast<const uint8_t*>(result.out.data()), result.out.size()));
}

// Returns once the server has handled the message, not once the window has closed; the program may
// still be reacting to it. Atoms belong to the server, so those obtained on this short-lived
// connection mean the same to the window's owner.
void XvfbDisplay::RequestClose(WindowId window) const {
  XConnection connection(number_);
  const uint32_t protocols = connection.InternAtom("WM_PROTOCOLS");
  const uint32_t delete_window = connection.InternAtom("WM_DELETE_WINDOW");
  connection.SendClientMessage(window, protocols, {delete_window, 0, 0, 0, 0});
  connection.Sync();
}

}  // namespace xvfb
