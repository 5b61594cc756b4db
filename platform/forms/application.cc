#include "platform/forms/application.h"

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QIcon>
#include <QScreen>
#include <QStringList>
#include <array>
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

// The program's name for messages while Qt starts up, set before it starts,
// and what fails when Qt gives up at the step now being taken.
std::string_view start_up_program;
std::string start_up_failure;
QtMessageHandler default_message_handler = nullptr;

// Qt ends the process with a fatal message when its platform cannot start,
// such as an X display that cannot be reached, or when it cannot make a
// window; say so plainly instead, and end with status 1.
void StartUpMessageHandler(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
  if (type != QtFatalMsg) {
    if (default_message_handler != nullptr) default_message_handler(type, context, message);
    return;
  }
  std::cerr << start_up_program << ": " << start_up_failure << " (" << message.toStdString()
            << ")\n";
  std::_Exit(EXIT_FAILURE);
}

// Qt's messages go through StartUpMessageHandler until End, or until it goes.
class StartUpMessages {
 public:
  StartUpMessages() { default_message_handler = qInstallMessageHandler(StartUpMessageHandler); }
  ~StartUpMessages() { End(); }
  StartUpMessages(const StartUpMessages&) = delete;
  StartUpMessages& operator=(const StartUpMessages&) = delete;

  void End() {
    if (ended_) return;
    qInstallMessageHandler(default_message_handler);
    ended_ = true;
  }

 private:
  bool ended_ = false;
};

std::string DisplayNotOpened() {
  const char* display = std::getenv("DISPLAY");
  return std::string("the display") +
         (display != nullptr ? std::string(" \"") + display + "\"" : std::string()) +
         " could not be opened, so there is nowhere to show the window";
}

// The application, which lets no exception out of an event handler into Qt:
// what one throws is written to the standard error stream, and the program
// goes on with the next event.
class Application final : public QApplication {
 public:
  Application(int& argc, char** argv, std::string_view program)
      : QApplication(argc, argv), program_(program) {}

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (...) {
      WriteErrorToStandardError(program_, std::current_exception());
      return false;
    }
  }

 private:
  std::string_view program_;
};

std::string_view ProgramName(int argc, char** argv) {
  if (argc < 1 || argv[0] == nullptr) return "program";
  const std::string_view path = argv[0];
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The options QGuiApplication and QApplication take for themselves, with
// whether each takes a value; the parser accepts them and passes them on.
struct QtOption {
  const char* name;
  bool takes_value;
};
constexpr std::array kQtOptions = {
    QtOption{"platform", true},        QtOption{"platformpluginpath", true},
    QtOption{"platformtheme", true},   QtOption{"plugin", true},
    QtOption{"qwindowgeometry", true}, QtOption{"qwindowicon", true},
    QtOption{"qwindowtitle", true},    QtOption{"qmljsdebugger", true},
    QtOption{"session", true},         QtOption{"display", true},
    QtOption{"geometry", true},        QtOption{"style", true},
    QtOption{"stylesheet", true},      QtOption{"reverse", false},
    QtOption{"widgetcount", false},
};

}  // namespace

std::optional<int> AnswerCommandLine(int argc, char** argv, const QString& description,
                                     const QString& version) {
  if (argc <= 1) return std::nullopt;
  int count = argc;
  const QCoreApplication core(count, argv);
  QCoreApplication::setApplicationVersion(version);
  QCommandLineParser parser;
  parser.setApplicationDescription(description);
  // Qt's options are written with one dash: -platform, not -p -l -a ...
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption help({"?", "h", "help"},
                                QStringLiteral("Displays help on commandline options."));
  parser.addOption(help);
  const QCommandLineOption version_option = parser.addVersionOption();
  for (const QtOption& qt : kQtOptions) {
    QCommandLineOption option(QString::fromLatin1(qt.name), QString(),
                              qt.takes_value ? QStringLiteral("value") : QString());
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }
  QString refused;
  if (!parser.parse(QCoreApplication::arguments())) {
    refused = parser.errorText();
  } else if (!parser.positionalArguments().isEmpty()) {
    refused = QStringLiteral("Unexpected argument '%1': the program takes no arguments.")
                  .arg(parser.positionalArguments().constFirst());
  }
  if (!refused.isEmpty()) {
    std::cerr << ProgramName(argc, argv) << ": " << refused.toStdString() << "\n\n"
              << parser.helpText().toStdString();
    return 2;
  }
  if (parser.isSet(help)) {
    std::cout << parser.helpText().toStdString();
    return EXIT_SUCCESS;
  }
  if (parser.isSet(version_option)) {
    std::cout << QCoreApplication::applicationName().toStdString() << ' ' << version.toStdString()
              << '\n';
    return EXIT_SUCCESS;
  }
  return std::nullopt;
}

std::optional<std::string> MissingDisplay(const EnvironmentLookup& environment) {
  if (IsSet(environment, "QT_QPA_PLATFORM") || IsSet(environment, "DISPLAY") ||
      IsSet(environment, "WAYLAND_DISPLAY")) {
    return std::nullopt;
  }
  return "there is no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is "
         "set). Run it inside a desktop session, or set QT_QPA_PLATFORM (for example "
         "QT_QPA_PLATFORM=offscreen).";
}

std::optional<std::string> UnusableScreen(std::optional<int> depth) {
  if (!depth) return "there is no screen to show the window on.";
  if (*depth < kLeastScreenDepth) {
    return "the display shows " + std::to_string(*depth) +
           " bits per pixel, too few for this program's colour pictures; it needs at least " +
           std::to_string(kLeastScreenDepth) + ". Switch the display to thousands of colours " +
           "(15 or 16 bits) or more.";
  }
  return std::nullopt;
}

QIcon IconFromFolder(const QString& folder) {
  QIcon icon;
  const QDir dir(folder);
  for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
    icon.addFile(dir.filePath(name));
  return icon;
}

int Run(int argc, char** argv, const QString& icon_folder,
        const std::function<std::unique_ptr<Form>()>& create_main_form) {
  const std::string_view program = ProgramName(argc, argv);
  if (const auto missing = MissingDisplay(std::getenv)) {
    std::cerr << program << ": " << *missing << '\n';
    return EXIT_FAILURE;
  }
  start_up_program = program;
  start_up_failure = DisplayNotOpened();
  StartUpMessages start_up_messages;
  Application application(argc, argv, program);
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (const auto unusable =
          UnusableScreen(screen != nullptr ? std::optional(screen->depth()) : std::nullopt)) {
    std::cerr << program << ": " << *unusable << '\n';
    return EXIT_FAILURE;
  }
  QApplication::setWindowIcon(IconFromFolder(icon_folder));
  start_up_failure = "the window could not be created";
  std::unique_ptr<Form> form;
  try {
    form = create_main_form();
    form->Show();
  } catch (...) {
    std::cerr << program << ": the window could not be created: "
              << ErrorMessage(std::current_exception()).toStdString() << '\n';
    return EXIT_FAILURE;
  }
  start_up_messages.End();
  return QApplication::exec();
}

}  // namespace forms
