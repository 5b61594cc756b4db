#include "window/level_curve.h"

#include <cstddef>

#include "brightness/errors.h"

namespace window {
namespace {

// Where the flat end of the curve starts: the input levels from which every
// output is 255 when the table cuts off some product above 255 (255 times
// the factor, exact in double precision, is 256 or more), or 0 for a factor
// below 0, which cuts off every product but level 0's.
int ClippedFrom(float factor, const brightness::BrightnessTable& table) {
  if (factor < 0) return 1;
  if (255.0 * static_cast<double>(factor) < 256.0) return 256;
  int from = 256;
  while (from > 0 && table[static_cast<size_t>(from - 1)] == 255) --from;
  return from;
}

QString Factor(float factor) { return QString::number(static_cast<double>(factor), 'g', 9); }

}  // namespace

LevelCurve LevelCurveForText(std::string_view text) {
  LevelCurve curve;
  try {
    curve.factor = brightness::BrightnessFactorFromText(text);
    curve.table = brightness::BuildBrightnessTable(curve.factor);
    curve.clipped_from = ClippedFrom(curve.factor, *curve.table);
  } catch (const brightness::BrightnessRangeError& e) {
    curve.factor = 0;
    curve.table.reset();
    curve.refusal = QString::fromStdString(brightness::BrightnessRangeMessage(text, e.side()));
  }
  return curve;
}

QString DescribeLevelCurve(const LevelCurve& curve) {
  if (!curve.table) return QStringLiteral("No level table: ") + curve.refusal;
  const brightness::BrightnessTable& table = *curve.table;
  if (curve.factor == 0) {
    return QStringLiteral("The factor is 0: every level becomes 0, and the picture turns black.");
  }
  QString text = QStringLiteral(
                     "The factor is %1: level 0 becomes %2, level 128 becomes %3 and "
                     "level 255 becomes %4.")
                     .arg(Factor(curve.factor))
                     .arg(table[0])
                     .arg(table[128])
                     .arg(table[255]);
  const int clipped = 256 - curve.clipped_from;
  if (clipped == 0) return text + QStringLiteral(" No level is clipped.");
  const int percent = (clipped * 100 + 128) / 256;
  if (curve.factor < 0) {
    return text + QStringLiteral(" Levels 1 to 255 are all clipped to 0 (%1 % of the range).")
                      .arg(percent);
  }
  if (curve.clipped_from == 255) return text + QStringLiteral(" Level 255 is clipped.");
  return text + QStringLiteral(
                    " Levels %1 to 255 are all clipped to 255: %2 of the 256 levels "
                    "(%3 % of the range).")
                    .arg(curve.clipped_from)
                    .arg(clipped)
                    .arg(percent);
}

}  // namespace window
