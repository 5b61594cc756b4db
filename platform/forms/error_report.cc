#include "platform/forms/error_report.h"

#include <unistd.h>
#include <QLabel>
#include <QMessageBox>

#include <cerrno>
#include <new>
#include <utility>

#include "base/errors.h"
#include "platform/forms/form.h"
#include "platform/forms/memory_reserve.h"

namespace forms {
namespace {

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The texts of the messages that are not a base::Error's own; an
// unexpected error's detail goes between its two halves.
constexpr std::string_view kOutOfMemoryText =
    "There was not enough memory to finish the operation. Nothing more was changed.";
constexpr std::string_view kInternalErrorOpening =
    "The operation stopped because of an unexpected internal error (";
constexpr std::string_view kInternalErrorClosing = "). Nothing more was changed.";
constexpr std::string_view kUnknownErrorText =
    "The operation stopped because of an unknown internal error. Nothing more was changed.";

}  // namespace

void WriteAll(std::string_view text) noexcept {
  while (!text.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<size_t>(written));
  }
}

void WriteErrorToStandardError(std::string_view who, const std::exception_ptr& error) noexcept {
  WriteAll(who);
  WriteAll(": ");
  try {
    std::rethrow_exception(error);
  } catch (const base::Error& e) {
    WriteAll(e.what());
  } catch (const std::bad_alloc&) {
    WriteAll(kOutOfMemoryText);
  } catch (const std::exception& e) {
    WriteAll(kInternalErrorOpening);
    WriteAll(e.what());
    WriteAll(kInternalErrorClosing);
  } catch (...) {
    WriteAll(kUnknownErrorText);
  }
  WriteAll("\n");
}

void ShowErrorBox(QWidget& form, const QString& message) {
  // A dialog is a window of its own and does not take the form's font.
  const auto* titled = qobject_cast<const Form*>(&form);
  QMessageBox box(QMessageBox::Critical,
                  titled != nullptr ? titled->ErrorTitle() : form.windowTitle(), message,
                  QMessageBox::Ok, &form);
  box.setFont(form.font());
  // Qt's own name for the box's icon label.
  if (auto* icon = box.findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"))) {
    icon->setAccessibleName(QStringLiteral("Error"));
  }
  box.exec();
}

QString ErrorMessage(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const base::Error& e) {
    return QString::fromUtf8(e.what());
  } catch (const std::bad_alloc&) {
    return FromUtf8(kOutOfMemoryText);
  } catch (const std::exception& e) {
    return FromUtf8(kInternalErrorOpening) + QString::fromUtf8(e.what()) +
           FromUtf8(kInternalErrorClosing);
  } catch (...) {
    return FromUtf8(kUnknownErrorText);
  }
}

ErrorReport::ErrorReport(ErrorReporter reporter, std::string_view who)
    : reporter_(std::move(reporter)),
      who_(who),
      out_of_memory_message_(FromUtf8(kOutOfMemoryText)) {
  ReportReserve();  // made ready before anything can fail
}

void ErrorReport::Report(
    QWidget& form, const std::exception_ptr& error,
    const std::function<QString(const std::exception_ptr&)>& describe) const noexcept {
  bool out_of_memory = false;
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    out_of_memory = true;
  } catch (...) {
  }
  {
    const OutOfMemoryGuard guard;
    // Room for what does not go through operator new: Qt's own buffers and
    // the message box's window.
    if (out_of_memory) ReportReserve().Release(MemoryReserve::kBlocks / 2);
    try {
      reporter_(form, out_of_memory ? out_of_memory_message_ : describe(error));
    } catch (...) {
      WriteErrorToStandardError(who_, error);
    }
  }
  ReportReserve().Refill();
}

}  // namespace forms
