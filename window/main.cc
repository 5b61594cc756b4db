// brightness-example: shows frmBrightness and runs until it is closed;
// answers --help and --version without a window.
#include <memory>

#include "platform/forms/application.h"
#include "window/frm_brightness.h"
#include "window/frm_brightness_description.h"

int main(int argc, char* argv[]) {
  if (const auto answered = forms::AnswerCommandLine(
          argc, argv, QStringLiteral(BRIGHTNESS_DESCRIPTION), QStringLiteral(BRIGHTNESS_VERSION))) {
    return *answered;
  }
  return forms::Run(argc, argv, window::kIconFolder,
                    [] { return std::make_unique<window::frmBrightness>(); });
}
