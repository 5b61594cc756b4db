// What a method's button tells of its cost: how the method works, and once
// a change has been made, the last change of this method and of the other
// one side by side, in the parts a change is timed by (reading, sweep,
// writing back, their sum as the method's own time, and apart from it the
// drawing on the screen and the number of drawings). The tooltip is rich
// text, which Qt wraps to a readable width; its first line names the key
// that shows it from the keyboard. What a screen reader says when
// a change is done is one short sentence of its own time and drawings.
#ifndef WINDOW_METHOD_COSTS_H_
#define WINDOW_METHOD_COSTS_H_

#include <QKeySequence>
#include <QString>
#include <chrono>
#include <optional>
#include <string_view>

#include "bitmap/change_cost.h"

namespace window {

// A method as its button's caption names it, and its last change, if any.
struct MethodFigures {
  std::string_view name;
  std::optional<bitmap::ChangeCost> last;
};

// The tooltip of `own`'s button, which works as `how_it_works` says, and
// which `help_key` shows from the keyboard.
[[nodiscard]] QString CostToolTip(const QKeySequence& help_key, std::string_view how_it_works,
                                  const MethodFigures& own, const MethodFigures& other);
// What is said when the change named `change` ("Brightness 150 % by DIB
// Sections") is done: "Brightness 150 % by DIB Sections: own time 0.70 ms,
// 17 drawings".
[[nodiscard]] QString ChangeAnnouncement(const QString& change, const bitmap::ChangeCost& cost);

// A time as the texts give it: "0.42 ms", "12.3 ms", "140 ms" (two decimals
// below 10 ms, one below 100 ms).
[[nodiscard]] QString Milliseconds(std::chrono::nanoseconds time);

}  // namespace window

#endif  // WINDOW_METHOD_COSTS_H_
