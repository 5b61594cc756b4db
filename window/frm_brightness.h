// frmBrightness: the program's only window, built from its stored
// description, holding the DIB change's PixelData and the last
// BrightnessFactor, with the three click handlers. The handlers catch
// nothing; the forms layer reports what they throw. Every change of the
// picture can be taken back: Undo, Redo and Revert are offered in the
// picture's context menu and by the keys Ctrl+Z and Ctrl+Shift+Z, and the
// window keeps what the picture box held and showed before each change.
// Each method's button tells what its last change and the other method's
// cost, and a screen reader is told what each change, undo, redo and revert
// did, where the focus is.
#ifndef WINDOW_FRM_BRIGHTNESS_H_
#define WINDOW_FRM_BRIGHTNESS_H_

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "bitmap/change_cost.h"
#include "brightness/pixel_array.h"
#include "platform/forms/form.h"
#include "platform/forms/picture_box_widget.h"
#include "platform/surface/picture_box.h"
#include "window/details_window.h"
#include "window/trace_writer.h"
#include "window/undo_history.h"

namespace window {

// The window's memory budget: what the undo history keeps of the picture
// box's states (the start included), the device layer's spare buffers and
// the storage PixelData keeps, counted together. The history alone could
// keep 68 steps of the 400 x 300 picture at 32 bits per pixel, each one
// picture's bytes, or 34 that also keep what was drawn onto the screen; when
// the three together pass the budget, the spare buffers go first, then the
// oldest steps.
inline constexpr int64_t kMemoryBudgetBytes = int64_t{32} << 20;
inline constexpr int64_t kUndoHistoryBytes = kMemoryBudgetBytes;

// Named as the window's description names it.
class frmBrightness final : public forms::Form {
 public:
  explicit frmBrightness(forms::ErrorReporter reporter = forms::ShowErrorBox,
                         forms::Announcer announcer = forms::Announce);
  // Writes the trace a last time, when there is one.
  ~frmBrightness() override;

  // Switches Picture1's auto-redraw on for Value 1 exactly, off otherwise.
  void ChkAutoRedraw_Click();
  // Reads the factor from the text box, keeps it, and changes the picture's
  // brightness through a 24-bit DIB copy.
  void CmdBrightness_Click();
  // The same through the picture's own device bits.
  void CmdBrightnessBB_Click();

  // What the history keeps of the picture: what the box held and showed,
  // the image description that said what it shows, and the name of the
  // change that made it (empty for the start).
  struct PictureState {
    surface::PictureBox::Snapshot snapshot;
    QString description;
    QString change;
    int64_t Bytes() const {
      return snapshot.Bytes() +
             (description.size() + change.size()) * static_cast<int64_t>(sizeof(QChar));
    }
  };

  // Take back the last change of the picture, make the one last taken back
  // again, and go back to the starting picture in one step (which Undo takes
  // back in turn). Each brings back what the picture box held and showed,
  // whatever the auto-redraw mode, and its image description, draws once
  // and tells a screen reader what it did ("Undone: Brightness 150 % by DIB
  // Sections", "Redone: ...", "Reverted to the starting picture"); with
  // nothing to take back or make again, or the start already shown, they do
  // nothing.
  void Undo();
  void Redo();
  void Revert();
  const UndoHistory<PictureState>& History() const { return history_; }

  // The two variables of the window's description, for reading; their
  // accessors are named Get and the name, which a member function cannot share.
  const brightness::PixelArray& GetPixelData() const { return PixelData; }
  float GetBrightnessFactor() const { return BrightnessFactor; }

  // What the last change of each method (as FrmBrightnessMethods orders
  // them) cost, which the buttons' tooltips and descriptions show; empty
  // until that method has changed the picture to its end.
  std::span<const std::optional<bitmap::ChangeCost>, 2> LastCosts() const { return last_costs_; }

  // Opens the Details window, made at its first opening, beside this one.
  void ShowDetails();
  // The Details window; null until it was first opened.
  DetailsWindow* Details() const { return details_.get(); }

  // From now on each change that ran to its end is added to `trace`, which
  // is written after it and when the window goes.
  void SetTrace(TraceWriter trace) { trace_.emplace(std::move(trace)); }
  // "... - change refused": every error that ends a handler stops a change.
  QString ErrorTitle() const override;

 protected:
  // A brightness that cannot be used is told with the text box's text, which
  // still holds what the handler read: nothing runs between the handler's
  // end and its report.
  QString DescribeError(const std::exception_ptr& error) const override;

 private:
  // The change of one method's button, through its handler: recorded as a
  // step, and once done, the picture's description, the buttons' costs and
  // what a screen reader is told follow it.
  void ChangeBy(size_t method, void (frmBrightness::*handler)());

  forms::PictureBoxWidget& Picture1;
  QLineEdit& TxtBrightness;
  QCheckBox& ChkAutoRedraw;

  // Runs a change of the picture by `method` and keeps the box's state
  // before it as a step. A change that fails before it drew leaves no step;
  // one that drew part of its result leaves one, so that it too can be
  // taken back.
  void RecordChange(size_t method, void (frmBrightness::*handler)());
  // Enables what there is to do.
  void UpdateCommands();
  // Brings the history, the spare buffers and PixelData's storage within
  // kMemoryBudgetBytes together.
  void KeepWithinMemoryBudget();
  PictureState CurrentState() const;
  void ShowState(const PictureState& state);
  // Shows `target`, one of the history's states, and then tells the history
  // by `went` that it went there from the state shown before.
  void GoTo(const PictureState& target, void (UndoHistory<PictureState>::*went)(PictureState));
  // Gives each method's button the tooltip and description of LastCosts.
  void ShowCosts();
  // Shows the picture's levels and the last changes in the Details window,
  // when it was opened.
  void ShowDetailsOfPicture();
  // Adds the change just made by `method` to the trace and writes it.
  void TraceChange(size_t method);

  brightness::PixelArray PixelData;
  float BrightnessFactor = 0;
  std::array<std::optional<bitmap::ChangeCost>, 2> last_costs_;

  // The name of the change that made what the picture shows.
  QString shown_change_;
  UndoHistory<PictureState> history_;
  QAction& undo_;
  QAction& redo_;
  QAction& revert_;

  std::unique_ptr<DetailsWindow> details_;
  std::optional<TraceWriter> trace_;
};

}  // namespace window

#endif  // WINDOW_FRM_BRIGHTNESS_H_
