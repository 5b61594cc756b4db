// Draws the program's desktop icons into an icon theme tree, run at build
// time:
//   make-desktop-icons DIR NAME SIZE...
// writes DIR/hicolor/SIZExSIZE/apps/NAME.png for each size and
// DIR/hicolor/scalable/apps/NAME.svg.
#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QString>
#include <charconv>
#include <cstdint>
#include <exception>
#include <iostream>
#include <span>
#include <string>
#include <string_view>

#include "assets/desktop_icon.h"
#include "assets/file_bytes.h"
#include "assets/format_error.h"

namespace {

// The whole argument has to be the number: "48" gives 48, while "48px" is refused because parsing
// stops at the p, before the end of the text. A value too large for int comes back as an error,
// and 0 or 1025 fails the range test.
int SizeFrom(std::string_view text) {
  int size = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
  if (error != std::errc() || end != text.data() + text.size() || size < 1 || size > 1024) {
    throw assets::FormatError("not an icon size: " + std::string(text));
  }
  return size;
}

// DIR/hicolor/FOLDER/apps/, made when missing.
std::string AppsFolder(const std::string& dir, const std::string& folder) {
  // The path keeps its trailing slash, so callers append the file name directly. mkpath also
  // succeeds when the folder already exists, which lets a rerun pass.
  const std::string path = dir + "/hicolor/" + folder + "/apps/";
  if (!QDir().mkpath(QString::fromStdString(path))) {
    throw assets::FormatError("cannot make " + path);
  }
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: make-desktop-icons DIR NAME SIZE...\n";
    return 2;
  }
  try {
    const std::string dir = argv[1];
    const std::string name = argv[2];
    for (const char* argument : std::span(argv + 3, argv + argc)) {
      // Sizes are parsed one by one as they are drawn, so a bad third size ends the run with the
      // first two PNG files already written and no SVG.
      const int size = SizeFrom(argument);
      const std::string side = std::to_string(size);
      const std::string path = AppsFolder(dir, side + "x" + side) + name + ".png";
      if (!assets::DrawDesktopIcon(size).save(QString::fromStdString(path), "PNG")) {
        throw assets::FormatError("cannot write " + path);
      }
    }
    const std::string svg = assets::DesktopIconSvg();
    // The span views the bytes of svg without copying them, so svg must outlive this call.
    assets::WriteFileBytes(AppsFolder(dir, "scalable") + name + ".svg",
                           std::span(reinterpret_cast<const uint8_t*>(svg.data()), svg.size()));
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "make-desktop-icons: " << error.what() << '\n';
    return 1;
  }
}
