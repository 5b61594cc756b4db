#include "window/method_costs.h"

#include <QFontMetrics>
#include <QToolTip>
#include <array>
#include <cmath>
#include <cstdint>

namespace window {
namespace {

QString FromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The timed figures, in the order both texts give them.
struct TimeRow {
  const char* label;
  std::chrono::nanoseconds (*of)(const bitmap::ChangeCost&);
};
constexpr std::array kTimeRows = {
    TimeRow{"reading", [](const bitmap::ChangeCost& c) { return c.read; }},
    TimeRow{"sweep", [](const bitmap::ChangeCost& c) { return c.sweep; }},
    TimeRow{"writing back", [](const bitmap::ChangeCost& c) { return c.write_back; }},
    TimeRow{"own time", [](const bitmap::ChangeCost& c) { return c.Own(); }},
    TimeRow{"drawing on the screen", [](const bitmap::ChangeCost& c) { return c.drawing; }},
};
// The row that sums the method's own parts, shown in bold.
constexpr size_t kOwnRow = 3;
constexpr char kNotYet[] = "not yet";
// The explanation's width, in widths of an 'x' of the tooltip's font: a
// comfortable line to read, and about the width of the figures' table.
constexpr int kExplanationWidth = 60;

QString Drawings(int64_t drawings) {
  return QStringLiteral("%1 %2").arg(drawings).arg(drawings == 1 ? QStringLiteral("drawing")
                                                                 : QStringLiteral("drawings"));
}

// "Its own time was 0.62 × that of BitmapBits." once both have a change.
QString Comparison(const MethodFigures& own, const MethodFigures& other) {
  if (!own.last || !other.last || other.last->Own().count() <= 0) return {};
  const double ratio =
      static_cast<double>(own.last->Own().count()) / static_cast<double>(other.last->Own().count());
  return QStringLiteral("Its own time was %1 × that of %2.")
      .arg(QString::number(ratio, 'f', 2), FromView(other.name));
}

QString Cell(const QString& text, bool bold) {
  return QStringLiteral("<td align='right'>%1</td>")
      .arg(bold ? QStringLiteral("<b>%1</b>").arg(text) : text);
}

QString Figure(const std::optional<bitmap::ChangeCost>& last, const TimeRow& row) {
  return last ? Milliseconds(row.of(*last)) : QString::fromLatin1(kNotYet);
}

QString Table(const MethodFigures& own, const MethodFigures& other) {
  QString table =
      QStringLiteral(
          "<table style='margin-top:6px' cellspacing='0' cellpadding='1'><tr><th align='left'>Last "
          "change</th><th align='right'>&nbsp;This button</th><th "
          "align='right'>&nbsp;%1</th></tr>")
          .arg(FromView(other.name).toHtmlEscaped());
  for (size_t i = 0; i < kTimeRows.size(); ++i) {
    const bool bold = i == kOwnRow;
    QString label = QString::fromLatin1(kTimeRows[i].label);
    label[0] = label[0].toUpper();
    table += QStringLiteral("<tr><td>%1</td>%2%3</tr>")
                 .arg(bold ? QStringLiteral("<b>%1</b>").arg(label) : label,
                      Cell(Figure(own.last, kTimeRows[i]), bold),
                      Cell(Figure(other.last, kTimeRows[i]), bold));
  }
  const auto count = [](const std::optional<bitmap::ChangeCost>& last) {
    return last ? QString::number(last->drawings) : QString::fromLatin1(kNotYet);
  };
  table += QStringLiteral("<tr><td>Drawings</td>%1%2</tr></table>")
               .arg(Cell(count(own.last), false), Cell(count(other.last), false));
  return table;
}

}  // namespace

QString Milliseconds(std::chrono::nanoseconds time) {
  const double milliseconds = std::chrono::duration<double, std::milli>(time).count();
  // Whole milliseconds from where one decimal would round to 100.0.
  if (milliseconds >= 99.95) return QStringLiteral("%1 ms").arg(std::llround(milliseconds));
  return QStringLiteral("%1 ms").arg(
      QString::number(milliseconds, 'f', milliseconds < 9.995 ? 2 : 1));
}

QString CostToolTip(const QKeySequence& help_key, std::string_view how_it_works,
                    const MethodFigures& own, const MethodFigures& other) {
  // Qt wraps a rich-text tooltip, but narrower than its font reads well
  // when the text is short; a table is the width that rich text keeps.
  const int width =
      QFontMetrics(QToolTip::font()).horizontalAdvance(QLatin1Char('x')) * kExplanationWidth;
  // Seen with the mouse, the first line tells that the keyboard shows it too.
  const QString keyboard_route = QStringLiteral("%1 shows this from the keyboard.")
                                     .arg(help_key.toString(QKeySequence::NativeText));
  QString text = QStringLiteral(
                     "<table width='%1' cellspacing='0' cellpadding='0'><tr><td>%2</td></tr>"
                     "<tr><td style='padding-top:3px'>%3</td></tr></table>")
                     .arg(width)
                     .arg(keyboard_route.toHtmlEscaped(), FromView(how_it_works).toHtmlEscaped());
  if (!own.last && !other.last) return text;
  text += Table(own, other);
  const QString comparison = Comparison(own, other);
  if (!comparison.isEmpty()) text += QStringLiteral("<p>%1</p>").arg(comparison.toHtmlEscaped());
  return text;
}

QString ChangeAnnouncement(const QString& change, const bitmap::ChangeCost& cost) {
  return QStringLiteral("%1: own time %2, %3")
      .arg(change, Milliseconds(cost.Own()), Drawings(cost.drawings));
}

}  // namespace window
