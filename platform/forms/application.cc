#include "platform/forms/application.h"

#include <QApplication>
#include <QIcon>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

namespace forms {
namespace {

bool IsSet(const EnvironmentLookup& environment, const char* name) {
  const char* value = environment(name);
  return value != nullptr && *value != '\0';
}

// The program's name for messages while Qt starts up, set before it starts.
std::string_view start_up_program;
QtMessageHandler default_message_handler = nullptr;

// Qt ends the process with a fatal message when its platform cannot start,
// such as an X display that cannot be reached; say so plainly instead.
void StartUpMessageHandler(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
  if (type != QtFatalMsg) {
    if (default_message_handler != nullptr) default_message_handler(type, context, message);
    return;
  }
  const char* display = std::getenv("DISPLAY");
  std::cerr << start_up_program << ": the display"
            << (display != nullptr ? std::string(" \"") + display + "\"" : std::string())
            << " could not be opened, so there is nowhere to show the window.\n";
  std::_Exit(EXIT_FAILURE);
}

std::string_view ProgramName(int argc, char** argv) {
  if (argc < 1 || argv[0] == nullptr) return "program";
  const std::string_view path = argv[0];
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::optional<std::string> MissingDisplay(const EnvironmentLookup& environment) {
  if (IsSet(environment, "QT_QPA_PLATFORM") || IsSet(environment, "DISPLAY") ||
      IsSet(environment, "WAYLAND_DISPLAY")) {
    return std::nullopt;
  }
  return "there is no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is "
         "set). Run it inside a desktop session, or set QT_QPA_PLATFORM (for example "
         "QT_QPA_PLATFORM=offscreen).";
}

int Run(int argc, char** argv, const QString& icon,
        const std::function<std::unique_ptr<Form>()>& create_main_form) {
  const std::string_view program = ProgramName(argc, argv);
  if (const auto missing = MissingDisplay(std::getenv)) {
    std::cerr << program << ": " << *missing << '\n';
    return EXIT_FAILURE;
  }
  start_up_program = program;
  default_message_handler = qInstallMessageHandler(StartUpMessageHandler);
  QApplication application(argc, argv);
  qInstallMessageHandler(default_message_handler);
  QApplication::setWindowIcon(QIcon(icon));
  std::unique_ptr<Form> form;
  try {
    form = create_main_form();
  } catch (const std::exception& e) {
    std::cerr << program << ": the window could not be created: " << e.what() << '\n';
    return EXIT_FAILURE;
  }
  form->Show();
  return QApplication::exec();
}

}  // namespace forms
