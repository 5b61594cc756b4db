/*
 * Tallies a picture's red, green and blue levels row by row and puts the tallies into English
 * words. CountLevels starts from zeroed counts, lets CountRow add each row and then sets the pixel
 * total that Mean divides by. DescribeLevels formats one or two such tallies through Channels.
 */
#include "window/level_histogram.h"

#include <QLocale>
#include <QRgb>
#include <cstddef>

namespace window {
namespace {

constexpr std::array<const char*, 3> kChannelNames = {"red", "green", "blue"};

// One row's pixels; 32-bit rows are read as they lie, any other through Qt.
void CountRow(const QImage& picture, int y, LevelCounts& levels) {
  // Only these two formats hold a QRgb in each 32-bit word, so row may be indexed for them alone;
  // pixel() converts the others.
  const bool words =
      picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32;
  const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
  for (int x = 0; x < picture.width(); ++x) {
    const QRgb pixel = words ? row[x] : picture.pixel(x, y);
    ++levels.counts[0][static_cast<size_t>(qRed(pixel))];
    ++levels.counts[1][static_cast<size_t>(qGreen(pixel))];
    ++levels.counts[2][static_cast<size_t>(qBlue(pixel))];
  }
}

QString Channels(const LevelCounts& levels) {
  const QLocale english(QLocale::English);
  QString text;
  for (int channel = 0; channel < 3; ++channel) {
    const auto& counts = levels.counts[static_cast<size_t>(channel)];
    if (channel > 0) text += QStringLiteral("; ");
    text += QStringLiteral("%1 mean %2, %3 at 0 and %4 at 255")
                .arg(QLatin1String(kChannelNames[static_cast<size_t>(channel)]))
                .arg(QString::number(levels.Mean(channel), 'f', 1))
                .arg(english.toString(counts[0]))
                .arg(english.toString(counts[255]));
  }
  return text;
}

}  // namespace

double LevelCounts::Mean(int channel) const {
  // Keeps an empty picture from dividing by zero. Otherwise two pixels at 10 and one at 40 give 60
  // / 3 = 20.
  if (pixels == 0) return 0;
  const auto& levels = counts[static_cast<size_t>(channel)];
  double sum = 0;
  for (size_t level = 0; level < levels.size(); ++level) {
    sum += static_cast<double>(level) * static_cast<double>(levels[level]);
  }
  return sum / static_cast<double>(pixels);
}

LevelCounts CountLevels(const QImage& picture) {
  LevelCounts levels;
  for (int y = 0; y < picture.height(); ++y) CountRow(picture, y, levels);
  // Widened before multiplying: 50,000 by 50,000 is 2,500,000,000, more than a 32-bit int holds.
  levels.pixels = int64_t{picture.width()} * picture.height();
  return levels;
}

QString DescribeLevels(const LevelCounts& now, const std::optional<LevelCounts>& before) {
  QString text = QStringLiteral("Levels of the %1 pixels now: %2.")
                     .arg(QLocale(QLocale::English).toString(now.pixels), Channels(now));
  if (before) text += QStringLiteral(" Before the last change: %1.").arg(Channels(*before));
  return text;
}

}  // namespace window
