// frmBrightness: the program's only window, built from its stored
// description, holding the DIB change's PixelData and the last
// BrightnessFactor, with the three click handlers. The handlers catch
// nothing; the forms layer reports what they throw.
#ifndef WINDOW_FRM_BRIGHTNESS_H_
#define WINDOW_FRM_BRIGHTNESS_H_

#include <QCheckBox>
#include <QLineEdit>
#include <string_view>

#include "brightness/pixel_array.h"
#include "platform/forms/form.h"
#include "platform/forms/picture_box_widget.h"

namespace window {

// Named as the window's description names it.
class frmBrightness final : public forms::Form {
 public:
  explicit frmBrightness(forms::ErrorReporter reporter = forms::ShowErrorBox);

  // Switches Picture1's auto-redraw on for Value 1 exactly, off otherwise.
  void ChkAutoRedraw_Click();
  // Reads the factor from the text box, keeps it, and changes the picture's
  // brightness through a 24-bit DIB copy.
  void CmdBrightness_Click();
  // The same through the picture's own device bits.
  void CmdBrightnessBB_Click();

  // The two variables of the window's description, for reading; their
  // accessors are named Get and the name, which a member function cannot share.
  const brightness::PixelArray& GetPixelData() const { return PixelData; }
  float GetBrightnessFactor() const { return BrightnessFactor; }

 protected:
  // A brightness that cannot be used is told with the text box's text, which
  // still holds what the handler read: nothing runs between the handler's
  // end and its report.
  QString DescribeError(const std::exception_ptr& error) const override;

 private:
  // Gives the picture the accessible description of a change of
  // BrightnessFactor by `method`.
  void DescribeChange(std::string_view method);

  forms::PictureBoxWidget& Picture1;
  QLineEdit& TxtBrightness;
  QCheckBox& ChkAutoRedraw;

  brightness::PixelArray PixelData;
  float BrightnessFactor = 0;
};

}  // namespace window

#endif  // WINDOW_FRM_BRIGHTNESS_H_
