// brightness-example: shows frmBrightness and runs until it is closed;
// answers --help and --version without a window, with --slow-motion holds
// each drawing of a change on the screen for a while, with --details opens
// the Details window at start, and with --trace=FILE writes the changes'
// trace there, refusing at once a file that cannot be written.
#include <QTimer>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <utility>

#include "platform/forms/application.h"
#include "platform/forms/command_line.h"
#include "window/frm_brightness.h"
#include "window/frm_brightness_description.h"
#include "window/trace_writer.h"

int main(int argc, char* argv[]) {
  const forms::CommandLine command_line = forms::AnswerCommandLine(
      argc, argv, QStringLiteral(BRIGHTNESS_DESCRIPTION), QStringLiteral(BRIGHTNESS_VERSION));
  if (command_line.answered) return *command_line.answered;
  std::optional<window::TraceWriter> trace;
  if (!command_line.trace.isEmpty()) {
    try {
      const auto methods = window::FrmBrightnessMethods();
      trace.emplace(command_line.trace, methods[0].name, methods[1].name);
    } catch (const window::TraceError& e) {
      std::cerr
          << std::filesystem::path(argc > 0 ? argv[0] : "brightness-example").filename().string()
          << ": " << e.what() << '\n';
      return 2;
    }
  }
  return forms::Run(argc, argv, window::kIconFolder, [&command_line, &trace] {
    auto form = std::make_unique<window::frmBrightness>();
    form->HoldDrawings(command_line.slow_motion);
    if (trace) form->SetTrace(std::move(*trace));
    // Once the main window shows, so that the Details window opens beside it.
    if (command_line.details) {
      QTimer::singleShot(0, form.get(), [form = form.get()] { form->ShowDetails(); });
    }
    return form;
  });
}
