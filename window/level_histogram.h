// The picture's levels as the Details window draws them: how many pixels
// hold each red, green and blue level, counted from the pixels shown; and
// in words, each channel's mean and how many of its levels sit at 0 and at
// 255, now and before the last change.
#ifndef WINDOW_LEVEL_HISTOGRAM_H_
#define WINDOW_LEVEL_HISTOGRAM_H_

#include <QImage>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace window {

struct LevelCounts {
  // counts[channel][level], channels red, green, blue.
  std::array<std::array<int64_t, 256>, 3> counts{};
  int64_t pixels = 0;

  // The mean level of a channel; 0 for no pixels.
  [[nodiscard]] double Mean(int channel) const;
};

// Counts every pixel of `picture`, in any format Qt reads pixels of; the
// device formats (32-bit, 16-bit 5-6-5 and 5-5-5) are read as the screen
// shows them.
[[nodiscard]] LevelCounts CountLevels(const QImage& picture);

// "Now: red mean 140.2, 3,120 at 0 and 15,870 at 255; green ... Before the
// last change: ..." The picture before is left out when there is none.
[[nodiscard]] QString DescribeLevels(const LevelCounts& now,
                                     const std::optional<LevelCounts>& before);

}  // namespace window

#endif  // WINDOW_LEVEL_HISTOGRAM_H_
