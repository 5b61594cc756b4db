#include "platform/forms/application.h"

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QScreen>
#include <QStringList>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/forms/start_up_failure.h"
#include "platform/forms/teardown_bound.h"
#include "platform/forms/utf8_locale.h"

namespace forms {
namespace {

bool IsSet(const EnvironmentLookup& environment, const char* name) {
  const char* value = environment(name);
  return value != nullptr && *value != '\0';
}

// The program's name for messages while Qt starts up, set before it starts;
// what fails when Qt gives up at the step now being taken, given Qt's fatal
// message; and the warnings Qt logged on its way, which say what it tried.
std::string_view start_up_program;
std::function<std::string(std::string_view fatal)> start_up_failure;
std::vector<QtMessage> start_up_warnings;
QtMessageHandler default_message_handler = nullptr;

// Qt ends the process with a fatal message when its platform cannot start,
// such as an X display that cannot be reached, or when it cannot make a
// window; say what failed instead, and end with status 1.
void StartUpMessageHandler(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
  if (type != QtFatalMsg) {
    start_up_warnings.push_back(
        {context.category != nullptr ? context.category : "", message.toStdString()});
    if (default_message_handler != nullptr) default_message_handler(type, context, message);
    return;
  }
  std::cerr << start_up_program << ": " << start_up_failure(message.toStdString()) << "\n";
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

constexpr char kSlowMotionName[] = "slow-motion";

// The parser lists an option that takes a value as "--name <MS>"; this one's
// value is optional and follows '=', which is as long to write.
QString HelpText(const QCommandLineParser& parser) {
  return parser.helpText().replace(QStringLiteral("--%1 <MS>").arg(QLatin1String(kSlowMotionName)),
                                   QStringLiteral("--%1[=MS]").arg(QLatin1String(kSlowMotionName)));
}

// Digits only, from 0 to kLongestSlowMotion; leading zeros are allowed.
std::optional<std::chrono::milliseconds> SlowMotionFromText(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  int64_t milliseconds = 0;
  for (const QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    // Past the longest it stays just past it, so that it cannot overflow.
    milliseconds =
        std::min(milliseconds * 10 + (c.unicode() - u'0'), kLongestSlowMotion.count() + 1);
  }
  if (milliseconds > kLongestSlowMotion.count()) return std::nullopt;
  return std::chrono::milliseconds(milliseconds);
}

}  // namespace

CommandLine AnswerCommandLine(int argc, char** argv, const QString& description,
                              const QString& version) {
  ChooseUtf8CharacterType();
  if (argc <= 1) return {};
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
  const QCommandLineOption slow_motion(
      QString::fromLatin1(kSlowMotionName),
      QStringLiteral("Keeps each drawing of a change on the screen for MS milliseconds (%1 when "
                     "no value is given) before the change goes on, so that its sweep can be "
                     "watched. The times the buttons' tooltips give leave these pauses out.")
          .arg(kDefaultSlowMotion.count()),
      QStringLiteral("MS"));
  parser.addOption(slow_motion);
  const QCommandLineOption details(
      QStringLiteral("details"),
      QStringLiteral("Opens the Details window beside the main one at start: the level table, "
                     "the picture's levels and each method's last change, drawn (also in the "
                     "picture's context menu, Ctrl+D)."));
  parser.addOption(details);
  const QCommandLineOption trace(
      QStringLiteral("trace"),
      QStringLiteral("Writes each change to FILE as a trace in the Trace Event Format (for "
                     "Perfetto or chrome://tracing), after each change and at exit."),
      QStringLiteral("FILE"));
  parser.addOption(trace);
  for (const QtOption& qt : kQtOptions) {
    QCommandLineOption option(QString::fromLatin1(qt.name), QString(),
                              qt.takes_value ? QStringLiteral("value") : QString());
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }
  // The option's value is optional, which the parser does not know: the
  // option alone stands for its default, and a value comes only after '='.
  // A number after the bare option was meant as its value, which the
  // refusal says.
  QStringList arguments = QCoreApplication::arguments();
  std::optional<QString> meant_value;
  for (qsizetype i = 1; i < arguments.size() && arguments[i] != QLatin1String("--"); ++i) {
    if (arguments[i] != QLatin1String("--") + QLatin1String(kSlowMotionName) &&
        arguments[i] != QLatin1String("-") + QLatin1String(kSlowMotionName)) {
      continue;
    }
    if (!meant_value && i + 1 < arguments.size() && SlowMotionFromText(arguments[i + 1])) {
      meant_value = arguments[i + 1];
    }
    arguments[i] += QStringLiteral("=%1").arg(kDefaultSlowMotion.count());
  }
  QString refused;
  CommandLine command_line;
  if (!parser.parse(arguments)) {
    refused = parser.errorText();
  } else if (!parser.positionalArguments().isEmpty()) {
    const QString first = parser.positionalArguments().constFirst();
    refused = first == meant_value
                  ? QStringLiteral("--%1 takes its value after '=', as in --%1=%2.")
                        .arg(QLatin1String(kSlowMotionName), first)
                  : QStringLiteral("Unexpected argument '%1': the program takes no arguments.")
                        .arg(first);
  } else if (parser.isSet(slow_motion)) {
    const QString value = parser.value(slow_motion);
    const std::optional<std::chrono::milliseconds> hold = SlowMotionFromText(value);
    if (hold) {
      command_line.slow_motion = *hold;
    } else {
      refused = QStringLiteral(
                    "The value of --%1 is a whole number of milliseconds from 0 to %2, not '%3'.")
                    .arg(QLatin1String(kSlowMotionName))
                    .arg(kLongestSlowMotion.count())
                    .arg(value);
    }
  }
  if (refused.isEmpty() && parser.isSet(trace)) {
    command_line.trace = parser.value(trace);
    if (command_line.trace.isEmpty()) refused = QStringLiteral("--trace needs a file name.");
  }
  command_line.details = parser.isSet(details);
  if (!refused.isEmpty()) {
    std::cerr << ProgramName(argc, argv) << ": " << refused.toStdString() << "\n\n"
              << HelpText(parser).toStdString();
    command_line.answered = 2;
  } else if (parser.isSet(help)) {
    std::cout << HelpText(parser).toStdString();
    command_line.answered = EXIT_SUCCESS;
  } else if (parser.isSet(version_option)) {
    std::cout << QCoreApplication::applicationName().toStdString() << ' ' << version.toStdString()
              << '\n';
    command_line.answered = EXIT_SUCCESS;
  }
  return command_line;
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
  for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
    // Read in the format its suffix names: left to guess, Qt first asks
    // every image plugin whether it reads the file, loading each of them.
    QImageReader reader(dir.filePath(name), QFileInfo(name).suffix().toLatin1());
    reader.setAutoDetectImageFormat(false);
    QImage image = reader.read();
    // Moved, so that the pixels are premultiplied in place. A file that
    // cannot be read is left out.
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(std::move(image)));
  }
  return icon;
}

int Run(int argc, char** argv, const QString& icon_folder,
        const std::function<std::unique_ptr<Form>()>& create_main_form) {
  ChooseUtf8CharacterType();
  const std::string_view program = ProgramName(argc, argv);
  if (const auto missing = MissingDisplay(std::getenv)) {
    std::cerr << program << ": " << *missing << '\n';
    return EXIT_FAILURE;
  }
  start_up_program = program;
  const std::optional<std::string_view> display_option = DisplayOption(argc, argv);
  start_up_failure = [display_option](std::string_view fatal) {
    return DescribeStartUpFailure(start_up_warnings, fatal, std::getenv, display_option);
  };
  StartUpMessages start_up_messages;
  std::optional<TeardownBound> teardown;
  Application application(argc, argv, program);
  const bool bounded_teardown = TeardownNeedsBound(QGuiApplication::platformName().toStdString());
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (const auto unusable =
          UnusableScreen(screen != nullptr ? std::optional(screen->depth()) : std::nullopt)) {
    std::cerr << program << ": " << *unusable << '\n';
    return EXIT_FAILURE;
  }
  QApplication::setWindowIcon(IconFromFolder(icon_folder));
  start_up_failure = [](std::string_view fatal) {
    return "the window could not be created (" + std::string(fatal) + ")";
  };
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
  start_up_warnings.clear();
  const int status = QApplication::exec();
  if (!bounded_teardown) return status;
  // The program's own objects go under the bound; Qt's platform teardown,
  // which can deadlock there, is left out.
  teardown.emplace(program, kTeardownBound);
  form.reset();
  EndBeforePlatformTeardown(status);
}

}  // namespace forms
