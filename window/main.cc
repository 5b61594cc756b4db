// brightness-example: shows frmBrightness and runs until it is closed;
// answers --help and --version without a window, and with --slow-motion
// holds each drawing of a change on the screen for a while.
#include <memory>

#include "platform/forms/application.h"
#include "window/frm_brightness.h"
#include "window/frm_brightness_description.h"

int main(int argc, char* argv[]) {
  const forms::CommandLine command_line = forms::AnswerCommandLine(
      argc, argv, QStringLiteral(BRIGHTNESS_DESCRIPTION), QStringLiteral(BRIGHTNESS_VERSION));
  if (command_line.answered) return *command_line.answered;
  return forms::Run(argc, argv, window::kIconFolder, [&command_line] {
    auto form = std::make_unique<window::frmBrightness>();
    form->HoldDrawings(command_line.slow_motion);
    return form;
  });
}
