#include "window/frm_brightness.h"

#include <QLocale>
#include <exception>
#include <utility>

#include "bitmap/bitmap_bits.h"
#include "bitmap/dib_transfer.h"
#include "bitmap/surface/picture_surface.h"
#include "brightness/errors.h"
#include "brightness/level_table.h"
#include "brightness/sweep.h"
#include "platform/gdi/gdi.h"
#include "window/frm_brightness_description.h"
#include "window/method_costs.h"

namespace window {
namespace {

// Shows the tooltip of the control with the focus.
constexpr QKeyCombination kHelpKey = Qt::SHIFT | Qt::Key_F1;

}  // namespace

frmBrightness::frmBrightness(forms::ErrorReporter reporter, forms::Announcer announcer)
    : forms::Form(FrmBrightnessDescription(), std::move(reporter), std::move(announcer)),
      Picture1(ControlAs<forms::PictureBoxWidget>("Picture1")),
      TxtBrightness(ControlAs<QLineEdit>("TxtBrightness")),
      ChkAutoRedraw(ControlAs<QCheckBox>("ChkAutoRedraw")),
      history_(CurrentState(), kUndoHistoryBytes),
      undo_(AddCommand("Picture1", QStringLiteral("&Undo"), {QKeySequence(Qt::CTRL | Qt::Key_Z)},
                       [this] { Undo(); })),
      redo_(AddCommand("Picture1", QStringLiteral("&Redo"),
                       {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}, [this] { Redo(); })),
      revert_(AddCommand("Picture1", QStringLiteral("Re&vert to the starting picture"), {},
                         [this] { Revert(); })) {
  AddCommand("Picture1", QStringLiteral("&Details…"), {QKeySequence(Qt::CTRL | Qt::Key_D)},
             [this] { ShowDetails(); });
  // The tooltip of the control with the focus, from the keyboard.
  AddCommand("Picture1", QStringLiteral("What's &This?"), {QKeySequence(kHelpKey)},
             [this] { ShowHelp(); });
  // The window's texts are in British English; assistive tools read the
  // language from the controls.
  setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
  SetHelp(FrmBrightnessHelp());
  Picture1.SetImageDescription(QString::fromStdString(StartingPictureDescription()));
  // The start again, now that the picture has its description.
  history_ = UndoHistory<PictureState>(CurrentState(), kUndoHistoryBytes);
  BindClick("ChkAutoRedraw", [this] { ChkAutoRedraw_Click(); });
  // The handlers know nothing of what follows a change.
  BindClick("CmdBrightness", [this] { ChangeBy(kDibMethod, &frmBrightness::CmdBrightness_Click); });
  BindClick("CmdBrightnessBB",
            [this] { ChangeBy(kBitmapBitsMethod, &frmBrightness::CmdBrightnessBB_Click); });
  // The buttons' accessible descriptions say how each method works and do
  // not change: a screen reader speaks a change of the focused control's
  // description whole, and the figures are told once, when a change is done.
  for (const MethodHelp& method : FrmBrightnessMethods()) {
    Control(method.button)
        .setAccessibleDescription(QString::fromUtf8(
            method.how_it_works.data(), static_cast<qsizetype>(method.how_it_works.size())));
  }
  UpdateCommands();
  ShowCosts();
  // The sweep's kernels, chosen before the first change, which would time
  // their choice.
  connect(&Picture1, &forms::PictureBoxWidget::firstPainted, this,
          [] { brightness::ChooseSweepKernels(); });
}

frmBrightness::~frmBrightness() {
  if (!trace_) return;
  try {
    trace_->Write();
  } catch (...) {
    forms::WriteErrorToStandardError("brightness-example", std::current_exception());
  }
}

void frmBrightness::ShowDetails() {
  if (!details_) {
    const std::span<const MethodHelp, 2> methods = FrmBrightnessMethods();
    details_ = std::make_unique<DetailsWindow>(
        std::array<std::string_view, 2>{methods[0].name, methods[1].name}, this);
    connect(&TxtBrightness, &QLineEdit::textChanged, details_.get(),
            [this] { details_->ShowLevelTable(forms::Text(TxtBrightness)); });
    details_->ShowLevelTable(forms::Text(TxtBrightness));
    ShowDetailsOfPicture();
  }
  details_->Open();
}

void frmBrightness::ShowDetailsOfPicture() {
  if (!details_) return;
  std::optional<QImage> before;
  if (history_.CanUndo()) {
    before = forms::ImageOfDeviceBits(history_.UndoTarget().snapshot.Shown());
  }
  details_->ShowPictures(Picture1.ShownImage(), before);
  details_->ShowChanges(last_costs_);
}

void frmBrightness::TraceChange(size_t method) {
  if (!trace_ || !last_costs_[method]) return;
  const QImage shown = Picture1.ShownImage();
  trace_->Add({.method_index = method,
               .method = std::string(FrmBrightnessMethods()[method].name),
               .percentage = forms::Text(TxtBrightness),
               .factor = BrightnessFactor,
               .auto_redraw = Picture1.AutoRedraw() == bitmap::kTrue,
               .width = shown.width(),
               .height = shown.height(),
               .cost = *last_costs_[method]});
  trace_->Write();
}

void frmBrightness::ChangeBy(size_t method, void (frmBrightness::*handler)()) {
  RecordChange(method, handler);
  // Only a change that ran to its end gets here.
  Picture1.SetImageDescription(QString::fromStdString(
      ChangedPictureDescription(BrightnessFactor, FrmBrightnessMethods()[method].name)));
  ShowCosts();
  ShowDetailsOfPicture();
  TraceChange(method);
  Announce(ChangeAnnouncement(shown_change_, *last_costs_[method]));
}

void frmBrightness::ShowCosts() {
  const std::span<const MethodHelp, 2> methods = FrmBrightnessMethods();
  for (size_t own = 0; own < methods.size(); ++own) {
    const size_t other = 1 - own;
    const MethodFigures own_figures{methods[own].name, last_costs_[own]};
    const MethodFigures other_figures{methods[other].name, last_costs_[other]};
    QWidget& button = Control(methods[own].button);
    button.setToolTip(
        CostToolTip(QKeySequence(kHelpKey), methods[own].how_it_works, own_figures, other_figures));
  }
}

QString frmBrightness::ErrorTitle() const {
  return windowTitle() + QStringLiteral(" - change refused");
}

QString frmBrightness::DescribeError(const std::exception_ptr& error) const {
  try {
    std::rethrow_exception(error);
  } catch (const brightness::BrightnessRangeError& e) {
    return QString::fromStdString(
        brightness::BrightnessRangeMessage(forms::Text(TxtBrightness), e.side()));
  } catch (...) {
    return forms::Form::DescribeError(error);
  }
}

frmBrightness::PictureState frmBrightness::CurrentState() const {
  return {Picture1.Box().TakeSnapshot(), Picture1.ImageDescription(), shown_change_};
}

void frmBrightness::ShowState(const PictureState& state) {
  Picture1.Restore(state.snapshot);
  Picture1.SetImageDescription(state.description);
  shown_change_ = state.change;
}

void frmBrightness::Undo() {
  if (!history_.CanUndo()) return;
  const QString undone = shown_change_;
  GoTo(history_.UndoTarget(), &UndoHistory<PictureState>::Undone);
  Announce(QStringLiteral("Undone: ") + undone);
}

void frmBrightness::Redo() {
  if (!history_.CanRedo()) return;
  GoTo(history_.RedoTarget(), &UndoHistory<PictureState>::Redone);
  Announce(QStringLiteral("Redone: ") + shown_change_);
}

void frmBrightness::Revert() {
  if (Picture1.Box().Holds(history_.Start().snapshot)) return;
  GoTo(history_.Start(), &UndoHistory<PictureState>::Record);
  shown_change_ = QStringLiteral("Revert to the starting picture");
  Announce(QStringLiteral("Reverted to the starting picture"));
}

void frmBrightness::GoTo(const PictureState& target,
                         void (UndoHistory<PictureState>::*went)(PictureState)) {
  PictureState current = CurrentState();
  ShowState(target);
  (history_.*went)(std::move(current));
  UpdateCommands();
  ShowDetailsOfPicture();
}

void frmBrightness::RecordChange(size_t method, void (frmBrightness::*handler)()) {
  PictureState before = CurrentState();
  const auto record = [&] {
    history_.Record(std::move(before));
    // The factor the handler stored before it drew.
    shown_change_ =
        QString::fromStdString(ChangeName(BrightnessFactor, FrmBrightnessMethods()[method].name));
    UpdateCommands();
  };
  try {
    (this->*handler)();
  } catch (...) {
    if (!Picture1.Box().Holds(before.snapshot)) {
      record();
      ShowDetailsOfPicture();
    }
    throw;
  }
  record();
}

void frmBrightness::KeepWithinMemoryBudget() {
  const auto others = [this] {
    return static_cast<int64_t>(gdi::SpareBufferBytes() + PixelData.KeptBytes());
  };
  if (history_.Bytes() + others() <= kMemoryBudgetBytes) return;
  gdi::ReleaseSpareBuffers();
  history_.TrimTo(kMemoryBudgetBytes - others());
}

void frmBrightness::UpdateCommands() {
  KeepWithinMemoryBudget();
  undo_.setEnabled(history_.CanUndo());
  redo_.setEnabled(history_.CanRedo());
  revert_.setEnabled(!Picture1.Box().Holds(history_.Start().snapshot));
}

void frmBrightness::ChkAutoRedraw_Click() {
  Picture1.SetAutoRedraw(forms::Value(ChkAutoRedraw) == 1 ? bitmap::kTrue : bitmap::kFalse);
}

void frmBrightness::CmdBrightness_Click() {
  BrightnessFactor = brightness::BrightnessFactorFromText(forms::Text(TxtBrightness));
  last_costs_[kDibMethod] =
      bitmap::DrawDIBSectionBrightness(Picture1, Picture1, BrightnessFactor, PixelData);
}

void frmBrightness::CmdBrightnessBB_Click() {
  BrightnessFactor = brightness::BrightnessFactorFromText(forms::Text(TxtBrightness));
  last_costs_[kBitmapBitsMethod] = bitmap::DrawBitmapBitsBrightness(Picture1, BrightnessFactor);
}

}  // namespace window
