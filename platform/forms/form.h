// Form: a top-level window built from a stored FormDescription (settings and
// controls, positions converted from twips), with Click events bound to
// handlers through one dispatch that catches whatever a handler throws and
// reports it, so the handlers catch nothing and the program goes on, also
// when memory runs out. Commands that are no control of the stored window
// (taking a change back) are offered in a control's context menu and by
// their shortcuts. The control with the focus is ringed (FocusRing). The
// picture boxes' drawings can be held on the screen for a while each, so
// that a change can be watched.
#ifndef PLATFORM_FORMS_FORM_H_
#define PLATFORM_FORMS_FORM_H_

#include <QAction>
#include <QCheckBox>
#include <QColor>
#include <QKeySequence>
#include <QLineEdit>
#include <QList>
#include <QMenu>
#include <QPalette>
#include <QString>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "platform/forms/accessibility.h"
#include "platform/forms/error_report.h"
#include "platform/forms/form_description.h"

namespace forms {

class HelpPopup;
class PictureBoxWidget;

// Has a screen reader say a message about what an operation of the form
// has just done, where the focus (`where`) is.
using Announcer = std::function<void(QWidget& where, const QString& message)>;

// A stored colour as Qt shows it; system colours come from `palette`.
// Throws base::Error for a system colour number it does not know.
[[nodiscard]] QColor ColorFromOle(OleColor color, const QPalette& palette);

// A check box's Value: 0 unchecked, 1 checked, 2 greyed.
[[nodiscard]] int16_t Value(const QCheckBox& check_box);
// Sets the Value; anything but 0, 1 or 2 throws base::Error.
void SetValue(QCheckBox& check_box, int16_t value);

// A text box's Text, in UTF-8.
[[nodiscard]] std::string Text(const QLineEdit& text_box);

class Form : public QWidget {
  Q_OBJECT

 public:
  // Builds the window and its controls. Throws base::Error when a
  // stored value cannot be shown (an unreadable picture, an unknown colour).
  explicit Form(const FormDescription& description, ErrorReporter reporter = ShowErrorBox,
                Announcer announcer = forms::Announce);

  // The control stored under `name`; throws base::Error when there is
  // none or it is not a T.
  template <typename T>
  T& ControlAs(std::string_view name) const {
    T* control = qobject_cast<T*>(&Control(name));
    if (control == nullptr) {
      throw base::Error("The control " + std::string(name) + " is not of that kind.");
    }
    return *control;
  }
  QWidget& Control(std::string_view name) const;
  // The controls in their stored tab order, the order in which the keyboard
  // and a screen reader go through the window.
  std::vector<QWidget*> ControlsInTabOrder() const;

  // Gives the named controls their help texts; throws base::Error for
  // a name the form does not have.
  void SetHelp(std::span<const ControlHelp> help);

  // Calls `handler` on the Click of the named button or check box (by mouse,
  // by Space, on a command button also by Return or Enter), through
  // Dispatch.
  void BindClick(std::string_view name, std::function<void()> handler);

  // Offers a command in the named control's context menu, which the right
  // button, the Menu key and Shift+F10 open on it, with `shortcuts` (the
  // first shown in the menu) working anywhere in the form; a text box with
  // the focus keeps the editing keys it knows (its own undo) for itself. The
  // handler runs through Dispatch. The form owns the action returned, which
  // the caller enables and disables. Throws base::Error for a name the form
  // does not have.
  QAction& AddCommand(std::string_view name, const QString& text,
                      const QList<QKeySequence>& shortcuts, std::function<void()> handler);

  // Runs `handler`; an exception leaving it is reported and goes no further.
  // One handler runs at a time: one that is dispatched while another runs
  // (a click or shortcut that reaches the form from inside a change, as
  // when the platform delivers events while a drawing is held) is queued,
  // and runs after the running one ends, in the order they came, as the
  // event loop would have delivered them. Returns whether the handler ran
  // to its end (false too when it was queued). The report cannot end the
  // program (ErrorReport::Report).
  bool Dispatch(const std::function<void()>& handler) noexcept;

  // Shows the help of the control with the focus: its tooltip, laid out as
  // the tooltip is, until a key or a click closes it (HelpPopup); nothing
  // for a control without one.
  void ShowHelp();

  // Has a screen reader say `message` once, where the focus is, without
  // moving it: what an operation of the form has just done (through the
  // announcer, forms::Announce unless the form was given another).
  void Announce(const QString& message);

  // The title of a message about an error that ended a handler: the
  // caption and what the message is about ("Caption - error", unless a form
  // says better), so that it is not taken for the window itself.
  virtual QString ErrorTitle() const;

  // Shows the window where its start-up position says.
  void Show();

  // From now on each drawing of each picture box stays on the screen for
  // `each` before the change that drew goes on, on this thread; a click
  // delivered meanwhile waits for the change (Dispatch); zero: nothing waits.
  void HoldDrawings(std::chrono::milliseconds each);

 protected:
  // What the user is told about an error that ended a handler: ErrorMessage,
  // unless a form words an error in the terms of its own controls.
  virtual QString DescribeError(const std::exception_ptr& error) const;

 private:
  QWidget* CreateControl(const ControlDescription& control);
  void ApplyColors(QWidget& widget, const ControlDescription& control) const;
  void SetTabOrder();
  std::vector<PictureBoxWidget*> PictureBoxes() const;
  QString AccessibleName(const ControlDescription& control) const;
  bool RunToItsEnd(const std::function<void()>& handler) noexcept;
  void Report(const std::exception_ptr& error) noexcept;

  // A copy; its strings and controls are static data that outlive the form.
  const FormDescription description_;
  ErrorReport report_;
  Announcer announcer_;
  HelpPopup* help_ = nullptr;  // owned by Qt as a child of this form
  // The receiver of the controls' clicks, which no assistive tool sees.
  QObject dispatcher_;
  // Owned by Qt as children of this form; in stored order.
  std::vector<std::pair<std::string_view, QWidget*>> controls_;
  // Whether a handler runs now, and those dispatched meanwhile, oldest first.
  bool dispatching_ = false;
  std::deque<std::function<void()>> queued_;
};

}  // namespace forms

#endif  // PLATFORM_FORMS_FORM_H_
