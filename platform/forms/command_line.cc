#include "platform/forms/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <iostream>

#include "platform/forms/utf8_locale.h"

namespace forms {
namespace {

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

std::string_view ProgramName(int argc, char** argv) {
  if (argc < 1 || argv[0] == nullptr) return "program";
  const std::string_view path = argv[0];
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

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

}  // namespace forms
