// What the Details window's charts share: their colours, each kind of step's
// colour on the timeline, the frame and ticks of a plot of levels, and the
// focus frame that shows which chart has the keyboard.
#ifndef WINDOW_CHART_STYLE_H_
#define WINDOW_CHART_STYLE_H_

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QWidget>

#include "bitmap/change_cost.h"

namespace window {

inline const QColor kCurveLine{0x1f, 0x4e, 0x9a};
inline const QColor kIdentityLine{0x88, 0x88, 0x88};
inline const QColor kClippedFill{0xf4, 0xc7, 0xc3};
inline const QColor kClippedText{0xa0, 0x2a, 0x1e};
inline const QColor kGridLine{0xe2, 0xe2, 0xe2};
inline const QColor kBeforeFill{0xc8, 0xc8, 0xc8};
inline const QColor kAxisText{0x30, 0x30, 0x30};

// Red, green and blue as the histogram draws a channel.
[[nodiscard]] QColor ChannelColor(int channel);
// A step's colour on the timeline.
[[nodiscard]] QColor StepColor(bitmap::ChangeStep::Kind kind);

// The frame of a plot of levels 0..255 across (`plot`'s width), with ticks
// and numbers at 0, 64, 128, 192 and 255 below it and the axes' names. With
// a `vertical` name, levels 0..255 go up too, with their ticks and the grid
// inside the frame; without, only the frame and the ticks below are drawn.
void DrawLevelAxes(QPainter& painter, const QRectF& plot, const QString& horizontal,
                   const QString& vertical);

// The frame a focused chart shows, inside its edge.
void DrawFocus(QPainter& painter, const QWidget& widget);

}  // namespace window

#endif  // WINDOW_CHART_STYLE_H_
