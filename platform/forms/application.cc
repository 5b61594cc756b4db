#include "platform/forms/application.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QScreen>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/forms/command_line.h"
#include "platform/forms/start_up.h"
#include "platform/forms/teardown_bound.h"
#include "platform/forms/utf8_locale.h"

namespace forms {
namespace {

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
}  // namespace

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
  StartUpMessages start_up_messages(program, DisplayOption(argc, argv));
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
  start_up_messages.CreatingWindow();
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
  const int status = QApplication::exec();
  if (!bounded_teardown) return status;
  // The program's own objects go under the bound; Qt's platform teardown,
  // which can deadlock there, is left out.
  teardown.emplace(program, kTeardownBound);
  form.reset();
  EndBeforePlatformTeardown(status);
}

}  // namespace forms
