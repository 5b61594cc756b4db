// brightness-example: shows frmBrightness and runs until it is closed.
#include <memory>

#include "platform/forms/application.h"
#include "window/frm_brightness.h"
#include "window/frm_brightness_description.h"

int main(int argc, char* argv[]) {
  return forms::Run(argc, argv, window::kIconResource,
                    [] { return std::make_unique<window::frmBrightness>(); });
}
