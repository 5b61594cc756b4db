// package-picture-check: whether a window dump of brightness-example, as xwd
// writes it on a display of 24 bits per pixel, shows the sample picture
// exactly, every pixel where the window shows the picture, and, given a
// second dump, whether the whole window is the one that dump shows:
//
//   package-picture-check WINDOW.xwd SAMPLE.jpg [REFERENCE.xwd]
//
// The package test takes the reference with only what the package depends
// on and the window with what it recommends as well: a window laid out in
// another font in one of them (its captions wrapped, its label cut short)
// differs from the other.
// The JPEG is decoded by the Qt of this system, as the program decodes it.
// Exits 0 when the pixels are the same; 1 with the first difference; 2 when
// a file cannot be read. It runs where the package is installed, with Qt's
// libraries only, so the package's check can run it next to the program.
#include <QCoreApplication>
#include <QImage>
#include <QString>
#include <cstdint>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "tests/xvfb/brightness_program.h"
#include "tests/xvfb/xwd_image.h"

namespace {

constexpr xvfb::ChannelMasks kRgb888{0xFF0000, 0x00FF00, 0x0000FF};

std::vector<uint8_t> ReadBytes(const char* path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw xvfb::XwdFormatError(std::string("cannot read ") + path);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The picture as a 24-bit window shows it: 0xRRGGBB values.
xvfb::XwdImage Expected(const QImage& picture) {
  xvfb::XwdImage image;
  image.width = picture.width();
  image.height = picture.height();
  image.masks = kRgb888;
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < rgb.height(); ++y) {
    for (int x = 0; x < rgb.width(); ++x) image.pixels.push_back(rgb.pixel(x, y) & 0xFFFFFFu);
  }
  return image;
}

}  // namespace

int main(int argc, char* argv[]) {
  const QCoreApplication application(argc, argv);  // Qt finds its image plugins through it
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: package-picture-check WINDOW.xwd SAMPLE.jpg [REFERENCE.xwd]\n";
    return 2;
  }
  xvfb::XwdImage window;
  xvfb::XwdImage reference;
  QImage sample;
  for (const int i : {1, 3}) {
    if (i >= argc) break;
    try {
      (i == 1 ? window : reference) = xvfb::ParseXwd(ReadBytes(argv[i]));
    } catch (const std::exception& error) {
      std::cerr << argv[i] << ": " << error.what() << '\n';
      return 2;
    }
  }
  if (!sample.load(QString::fromLocal8Bit(argv[2]))) {
    std::cerr << argv[2] << ": Qt cannot read it as a picture\n";
    return 2;
  }
  if (window.masks != kRgb888) {
    std::cout << "the window is not at 8 bits a channel (" << window.bits_per_pixel
              << " bits per pixel)\n";
    return 1;
  }
  if (window.width < xvfb::kPictureLeft + sample.width() ||
      window.height < xvfb::kPictureTop + sample.height()) {
    std::cout << "the window (" << window.width << " x " << window.height
              << ") is too small for the picture\n";
    return 1;
  }
  // The pixel values as 0xRRGGBB, without what the masks leave out (the
  // fourth byte of a 32-bit pixel).
  xvfb::XwdImage shown =
      window.Crop(xvfb::kPictureLeft, xvfb::kPictureTop, sample.width(), sample.height());
  for (uint32_t& pixel : shown.pixels) pixel = xvfb::ToRgb888(pixel, shown.masks);
  const xvfb::XwdImage expected = Expected(sample);
  if (const auto difference = xvfb::DescribeDifference(expected, shown)) {
    std::cout << "the window's picture is not the sample picture: " << *difference << '\n';
    return 1;
  }
  std::cout << "the window shows the sample picture exactly (" << sample.width() << " x "
            << sample.height() << ")";
  if (argc == 4) {
    if (const auto difference = xvfb::DescribeDifference(reference, window)) {
      std::cout << ",\nbut the window is not the reference window: " << *difference << '\n';
      return 1;
    }
    std::cout << ", and the whole window (" << window.width << " x " << window.height
              << ") is the reference window";
  }
  std::cout << '\n';
  return 0;
}
