// Draws the program's icon and writes it as a .ico file:
//   make-icon window/resources/brightness.ico
// The file is written only once its directory has been checked.
#include <exception>
#include <iostream>

#include "assets/brightness_icon.h"
#include "assets/file_bytes.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make-icon OUTPUT.ico\n";
    return 2;
  }
  try {
    const auto file = assets::EncodeBrightnessIcon();
    assets::WriteFileBytes(argv[1], file);
    std::cout << "wrote " << file.size() << " bytes to " << argv[1] << '\n';
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "make-icon: " << error.what() << '\n';
    return 1;
  }
}
