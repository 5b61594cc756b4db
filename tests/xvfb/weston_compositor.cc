#include "tests/xvfb/weston_compositor.h"

#include <sys/stat.h>

#include <QImage>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "base/errors.h"
#include "tests/xvfb/scaled_picture.h"

namespace xvfb {
namespace {

constexpr milliseconds kServerStart(30000);
constexpr milliseconds kAnswer(10000);
constexpr char kSocket[] = "brightness-test";
// The test set-up installs it (dmz-cursor-theme).
constexpr char kCursorTheme[] = "DMZ-White";
// Weston prints this once when started with --debug, as it should.
constexpr std::string_view kDebugNotice = "WARNING: debug protocol has been enabled.";
// Weston's warning that the delay it computed before its next repaint lies
// outside what it expects, in two lines, the second printed once after the
// first. It computes the delay from its own clock and the output's last
// frame, so it warns whenever weston itself was not scheduled in time, as on
// a loaded machine; what a client does cannot make it.
constexpr std::string_view kRepaintDelayWarning = "Warning: computed repaint delay is unreasonable";
constexpr std::string_view kRepaintDelayOnce =
    "Warning: the above message will not be printed again.";
constexpr std::string_view kWarningWords[] = {"warn",     "error",  "fail",
                                              "critical", "cannot", "could not"};
// Weston's protocol log (its "proto" scope): each request of a client and
// each event weston sends one, a line each, after the time in brackets.
constexpr std::string_view kProtocolScope = "][proto] client ";
// The event with which weston tells a client that it broke the protocol.
constexpr std::string_view kProtocolError = " ev wl_display@1.error(";
// The Linux code of the left button (BTN_LEFT), as wl_pointer.button names it.
constexpr uint32_t kLeftButton = 0x110;

bool IsProtocolLine(std::string_view line) { return line.find(kProtocolScope) != line.npos; }

std::vector<std::string> CommonArguments() {
  // Its log with the protocol between it and its clients: a test sees there
  // where weston sent the pointer's events.
  return {"weston",        "--use-pixman", std::string("--socket=") + kSocket,
          "--idle-time=0", "--debug",      "--logger-scopes=log,proto"};
}

// Reads "(L, T) -> (R, B)" from the text after `key` in `line`.
std::optional<Rect> ReadRect(const std::string& line, const std::string& key) {
  const size_t at = line.find(key);
  if (at == std::string::npos) return std::nullopt;
  Rect rect;
  if (std::sscanf(line.c_str() + at + key.size(), " (%d, %d) -> (%d, %d)", &rect.left, &rect.top,
                  &rect.right, &rect.bottom) != 4) {
    return std::nullopt;
  }
  return rect;
}

// Reads a view's heading as weston 10 prints it,
// "View N (role R, PID P, surface ID S, LABEL, 0xADDRESS):".
std::optional<View> ReadViewHeading(const std::string& line) {
  constexpr std::string_view kRole = "(role ";
  constexpr std::string_view kSurface = ", surface ID ";
  const size_t role = line.find(kRole);
  const size_t surface = line.find(kSurface);
  const size_t address = line.rfind(", 0x");
  if (line.find("View ") == std::string::npos || role == std::string::npos ||
      surface == std::string::npos || address == std::string::npos || address < surface) {
    return std::nullopt;
  }
  View view;
  const size_t role_start = role + kRole.size();
  view.role = line.substr(role_start, line.find(',', role_start) - role_start);
  const size_t id_start = surface + kSurface.size();
  view.surface_id = std::atoi(line.c_str() + id_start);
  const size_t label_start = line.find(", ", id_start);
  if (label_start < address) view.label = line.substr(label_start + 2, address - label_start - 2);
  return view;
}

}  // namespace

// Each view's heading, and below it "position: (L, T) -> (R, B)" and
// "[opaque: ...]" or "[fully opaque]".
std::vector<View> ParseShellViews(const std::string& graph) {
  std::vector<View> views;
  std::istringstream lines(graph);
  std::string line;
  bool in_shell_view = false;
  while (std::getline(lines, line)) {
    if (std::optional<View> heading = ReadViewHeading(line)) {
      in_shell_view = heading->role == "xdg_toplevel" || heading->role == "xdg_popup";
      if (in_shell_view) views.push_back(std::move(*heading));
      continue;
    }
    if (!in_shell_view) continue;
    View& view = views.back();
    if (const auto position = ReadRect(line, "position:")) view.position = *position;
    if (const auto opaque = ReadRect(line, "[opaque:")) view.opaque = *opaque;
    if (line.find("[fully opaque]") != std::string::npos) view.opaque = view.position;
  }
  return views;
}

namespace {

bool Warns(std::string line) {
  for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return std::any_of(std::begin(kWarningWords), std::end(kWarningWords),
                     [&](std::string_view word) { return line.find(word) != std::string::npos; });
}

// The client's name in a protocol line and the text after " rq " or " ev ".
struct ProtocolMessage {
  std::string client;
  bool event = false;
  std::string_view text;
};

std::optional<ProtocolMessage> ReadProtocolLine(std::string_view line) {
  const size_t scope = line.find(kProtocolScope);
  if (scope == line.npos) return std::nullopt;
  const size_t name = scope + kProtocolScope.size();
  const size_t request = line.find(" rq ", name);
  const size_t event = line.find(" ev ", name);
  const size_t end = std::min(request, event);
  if (end == line.npos) return std::nullopt;
  return ProtocolMessage{.client = std::string(line.substr(name, end - name)),
                         .event = end == event,
                         .text = line.substr(end + 4)};
}

// "wl_pointer@N.EVENT(ARGUMENTS)": the event's name and its arguments.
std::optional<PointerEvent> ReadPointerEvent(std::string_view text) {
  constexpr std::string_view kPointer = "wl_pointer@";
  if (!text.starts_with(kPointer)) return std::nullopt;
  const size_t dot = text.find('.');
  const size_t open = text.find('(');
  if (dot == text.npos || open == text.npos || open < dot) return std::nullopt;
  PointerEvent pointer;
  pointer.name = std::string(text.substr(dot + 1, open - dot - 1));
  const std::string arguments(text.substr(open + 1));
  if (pointer.name == "enter") {
    // serial, surface, x, y
    const size_t comma = arguments.find(", ", arguments.find(", ") + 2);
    if (comma != std::string::npos) {
      std::sscanf(arguments.c_str() + comma + 2, "%lf, %lf", &pointer.x, &pointer.y);
    }
  } else if (pointer.name == "motion") {
    unsigned time = 0;
    std::sscanf(arguments.c_str(), "%u, %lf, %lf", &time, &pointer.x, &pointer.y);
  } else if (pointer.name == "button") {
    unsigned serial = 0;
    unsigned time = 0;
    unsigned state = 0;
    std::sscanf(arguments.c_str(), "%u, %u, %u, %u", &serial, &time, &pointer.button, &state);
    pointer.pressed = state == 1;
  }
  return pointer;
}

}  // namespace

std::vector<PointerEvent> ParsePointerEvents(const std::string& log) {
  std::vector<PointerEvent> events;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    const std::optional<ProtocolMessage> message = ReadProtocolLine(line);
    if (!message || !message->event) continue;
    if (std::optional<PointerEvent> pointer = ReadPointerEvent(message->text)) {
      pointer->client = message->client;
      events.push_back(std::move(*pointer));
    }
  }
  return events;
}

std::string ClientTitled(const std::string& log, std::string_view title) {
  const std::string set_title = ".set_title(\"" + std::string(title) + "\")";
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    const std::optional<ProtocolMessage> message = ReadProtocolLine(line);
    if (message && !message->event && message->text.starts_with("xdg_toplevel@") &&
        message->text.ends_with(set_title)) {
      return message->client;
    }
  }
  return "";
}

bool IsLeftPress(const PointerEvent& event) {
  return event.name == "button" && event.button == kLeftButton && event.pressed;
}

WestonCompositor::WestonCompositor(const XvfbDisplay& display, int scale)
    : display_(&display),
      width_(scale == 1 ? 1024 : 600),
      height_(scale == 1 ? 768 : 500),
      scale_(scale) {
  std::vector<std::string> argv = CommonArguments();
  argv.insert(argv.end(),
              {"--backend=x11-backend.so", "--width=" + std::to_string(width_),
               "--height=" + std::to_string(height_), "--scale=" + std::to_string(scale)});
  Start(argv, display.Environment());
  // The back end names its window in its log: "x11 output 600x500, window id N".
  constexpr std::string_view kWindowId = ", window id ";
  const std::string log = Log();
  const size_t at = log.find(kWindowId);
  if (at == std::string::npos) throw base::Error("weston named no X window; its output:\n" + log);
  x_window_ = static_cast<WindowId>(std::strtoul(log.c_str() + at + kWindowId.size(), nullptr, 10));
}

WestonCompositor::WestonCompositor(int width, int height, int scale) : scale_(scale) {
  std::vector<std::string> argv = CommonArguments();
  argv.insert(argv.end(),
              {"--backend=headless-backend.so", "--width=" + std::to_string(width),
               "--height=" + std::to_string(height), "--scale=" + std::to_string(scale)});
  Start(argv, {});
}

WestonCompositor::~WestonCompositor() = default;

void WestonCompositor::Start(std::vector<std::string> argv,
                             const EnvironmentOverrides& environment) {
  // Wayland clients and weston refuse a runtime folder others may enter.
  runtime_dir_ = temp_.path() / "runtime";
  std::filesystem::create_directory(runtime_dir_);
  std::filesystem::permissions(runtime_dir_, std::filesystem::perms::owner_all);
  sanitizer_options_ = SanitizerOptions(temp_.path(), {WAYLAND_LSAN_SUPPRESSIONS});
  // Qt's Wayland plugins are unloaded before the leak check, and the
  // allocations they made are then of no module; only a whole stack, read
  // without frame pointers, reaches the library frames beneath them.
  sanitizer_options_["LSAN_OPTIONS"] += ":fast_unwind_on_malloc=0";
  // The shell loads its cursors as it starts and warns of each one the
  // theme lacks; the system's default theme may lack some (Debian 13's
  // Adwaita has no dnd-copy or dnd-none), so the shell is given one that has
  // them all, whatever the system chose.
  const std::filesystem::path config = temp_.path() / "weston.ini";
  std::ofstream(config) << "[shell]\ncursor-theme=" << kCursorTheme << "\n";
  argv.push_back("--config=" + config.string());
  EnvironmentOverrides server_environment = environment;
  server_environment["XDG_RUNTIME_DIR"] = runtime_dir_.string();
  server_ = std::make_unique<ChildProcess>(argv, server_environment,
                                           (temp_.path() / "weston.log").string());
  // Ready once its shell has put up the background: clients then map at once.
  const bool ready = WaitFor(
      [&] {
        if (!server_->IsRunning()) return true;
        if (!std::filesystem::exists(runtime_dir_ / kSocket)) return false;
        const ToolResult graph =
            RunTool({"weston-debug", "scene-graph"}, ClientEnvironment(), kAnswer);
        return graph.Succeeded() && graph.out.find("background for output") != std::string::npos;
      },
      kServerStart);
  if (!ready || !server_->IsRunning()) {
    throw base::Error("weston did not come up; its output:\n" + Log());
  }
}

EnvironmentOverrides WestonCompositor::ClientEnvironment() const {
  EnvironmentOverrides environment =
      display_ != nullptr ? display_->Environment() : EnvironmentOverrides{{"LC_ALL", "C.UTF-8"}};
  environment.insert_or_assign("QT_QPA_PLATFORM", "wayland");
  environment.insert_or_assign("WAYLAND_DISPLAY", kSocket);
  environment.insert_or_assign("XDG_RUNTIME_DIR", runtime_dir_.string());
  for (const auto& [name, value] : sanitizer_options_) environment.insert_or_assign(name, value);
  return environment;
}

std::vector<View> WestonCompositor::ShellViews() const {
  const ToolResult graph = RunTool({"weston-debug", "scene-graph"}, ClientEnvironment(), kAnswer);
  if (!graph.Succeeded()) throw base::Error("weston-debug failed: " + graph.err);
  return ParseShellViews(graph.out);
}

XwdImage WestonCompositor::Screenshot() const {
  // weston-screenshooter writes the output into the current folder.
  const std::filesystem::path folder = temp_.path() / "screenshot";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directory(folder);
  const ToolResult shot =
      RunTool({"sh", "-c", "cd \"$1\" && exec weston-screenshooter", "sh", folder.string()},
              ClientEnvironment(), kAnswer);
  if (!shot.Succeeded()) throw base::Error("weston-screenshooter failed: " + shot.err);
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const QImage image(QString::fromStdString(entry.path().string()));
    if (!image.isNull()) return FromQImage(image);
  }
  throw base::Error("weston-screenshooter wrote no picture: " + shot.out + shot.err);
}

std::string WestonWarnings(const std::string& log) {
  std::istringstream lines(log);
  std::string warnings;
  std::string line;
  bool after_repaint_delay = false;
  while (std::getline(lines, line)) {
    // A request or event may name anything (a window's title, say); only
    // an error weston sends a client says that something went wrong.
    if (IsProtocolLine(line)) {
      if (line.find(kProtocolError) != std::string::npos) warnings += line + "\n";
      continue;
    }
    // Weston's log lines begin with the time in brackets.
    const std::string_view text = line.starts_with('[') && line.find("] ") != std::string::npos
                                      ? std::string_view(line).substr(line.find("] ") + 2)
                                      : std::string_view(line);
    const bool repaint_delay = text.starts_with(kRepaintDelayWarning);
    const bool allowed = text.starts_with(kDebugNotice) || repaint_delay ||
                         (after_repaint_delay && text.starts_with(kRepaintDelayOnce));
    after_repaint_delay = repaint_delay;
    if (!allowed && Warns(line)) warnings += line + "\n";
  }
  return warnings;
}

std::string WestonCompositor::Warnings() const { return WestonWarnings(Log()); }

std::string WestonCompositor::Log() const {
  return FileText((temp_.path() / "weston.log").string());
}

size_t WestonCompositor::LogLength() const {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(temp_.path() / "weston.log", error);
  return error ? 0 : static_cast<size_t>(size);
}

std::string WestonCompositor::LogAfter(size_t length) const {
  std::ifstream file(temp_.path() / "weston.log", std::ios::binary);
  file.seekg(static_cast<std::streamoff>(length));
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace xvfb
