// How an error that ended a handler reaches the user: the message for each
// kind of error, a modal box over the form, and the report itself, made so
// that reporting cannot end the program, also when memory has run out.
#ifndef PLATFORM_FORMS_ERROR_REPORT_H_
#define PLATFORM_FORMS_ERROR_REPORT_H_

#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <string_view>

namespace forms {

// Shows a message to the user about an error that ended a handler.
using ErrorReporter = std::function<void(QWidget& form, const QString& message)>;

// A modal critical QMessageBox over the form, titled with what it is about
// (Form::ErrorTitle, or the window's caption for another widget), its icon
// named for assistive tools, written in the form's font.
void ShowErrorBox(QWidget& form, const QString& message);

// What the user is told: a base::Error's own message, written for
// them; for any other failure a plain statement that the operation stopped.
[[nodiscard]] QString ErrorMessage(const std::exception_ptr& error);

// Writes "who: " and the message ErrorMessage gives, and a new line, to the
// standard error stream without allocating memory; the report that is left
// when no message box can be made.
void WriteErrorToStandardError(std::string_view who, const std::exception_ptr& error) noexcept;

// Writes the whole text to the standard error stream with write(2), or as
// much as it takes: no stdio lock, no allocation.
void WriteAll(std::string_view text) noexcept;

// Reports the errors that end a form's handlers through its reporter.
class ErrorReport {
 public:
  // `who` names the program in a report to the standard error stream.
  ErrorReport(ErrorReporter reporter, std::string_view who);

  // Tells the user about `error`, in `describe(error)`'s words unless memory
  // ran out. Reporting cannot end the program: when memory ran out, the
  // report is made under an OutOfMemoryGuard with half of the reserve let go
  // first, in a message made in advance; when the reporter fails all the
  // same, the message goes to the standard error stream. The reserve is
  // refilled afterwards.
  void Report(QWidget& form, const std::exception_ptr& error,
              const std::function<QString(const std::exception_ptr&)>& describe) const noexcept;

 private:
  ErrorReporter reporter_;
  std::string_view who_;  // static text, as the form's description's
  // Made in advance: what the user is told when memory runs out.
  const QString out_of_memory_message_;
};

}  // namespace forms

#endif  // PLATFORM_FORMS_ERROR_REPORT_H_
