#include "window/frm_brightness.h"

#include <exception>
#include <utility>

#include "bitmap/bitmap_bits.h"
#include "bitmap/dib_transfer.h"
#include "bitmap/surface/picture_surface.h"
#include "brightness/errors.h"
#include "brightness/level_table.h"
#include "window/frm_brightness_description.h"

namespace window {

frmBrightness::frmBrightness(forms::ErrorReporter reporter)
    : forms::Form(FrmBrightnessDescription(), std::move(reporter)),
      Picture1(ControlAs<forms::PictureBoxWidget>("Picture1")),
      TxtBrightness(ControlAs<QLineEdit>("TxtBrightness")),
      ChkAutoRedraw(ControlAs<QCheckBox>("ChkAutoRedraw")) {
  SetHelp(FrmBrightnessHelp());
  BindClick("ChkAutoRedraw", [this] { ChkAutoRedraw_Click(); });
  // After a change that ran to its end, the picture's accessible
  // description says what the change did; the handlers know nothing of it.
  BindClick("CmdBrightness", [this] {
    CmdBrightness_Click();
    DescribeChange("DIB Sections");
  });
  BindClick("CmdBrightnessBB", [this] {
    CmdBrightnessBB_Click();
    DescribeChange("BitmapBits");
  });
}

void frmBrightness::DescribeChange(std::string_view method) {
  Picture1.setAccessibleDescription(
      QString::fromStdString(ChangedPictureDescription(BrightnessFactor, method)));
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

void frmBrightness::ChkAutoRedraw_Click() {
  Picture1.SetAutoRedraw(forms::Value(ChkAutoRedraw) == 1 ? bitmap::kTrue : bitmap::kFalse);
}

void frmBrightness::CmdBrightness_Click() {
  BrightnessFactor = brightness::BrightnessFactorFromText(forms::Text(TxtBrightness));
  bitmap::DrawDIBSectionBrightness(Picture1, Picture1, BrightnessFactor, PixelData);
}

void frmBrightness::CmdBrightnessBB_Click() {
  BrightnessFactor = brightness::BrightnessFactorFromText(forms::Text(TxtBrightness));
  bitmap::DrawBitmapBitsBrightness(Picture1, BrightnessFactor);
}

}  // namespace window
