// Draws the sample picture and writes it as the JPEG file the window embeds:
//   make-sample-picture window/resources/sample.jpg
// The file is written only once its facts have been checked; the same build
// writes the same bytes every time.
#include <exception>
#include <iostream>

#include "assets/file_bytes.h"
#include "assets/sample_picture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make-sample-picture OUTPUT.jpg\n";
    return 2;
  }
  try {
    const auto file = assets::EncodeSamplePicture(assets::DrawSamplePicture());
    assets::WriteFileBytes(argv[1], file);
    std::cout << "wrote " << file.size() << " bytes to " << argv[1] << '\n';
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "make-sample-picture: " << error.what() << '\n';
    return 1;
  }
}
