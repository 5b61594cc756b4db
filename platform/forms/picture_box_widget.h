// PictureBoxWidget: the picture box control on screen. It owns a
// surface::PictureBox, which holds the drawing rules, and offers the same
// bitmap::PictureSurface by forwarding to it; the widget adds only painting
// (what the box shows, inside a one-pixel frame), auto-sizing and loading a
// picture from Qt's image formats. Its frame shows the focus, and it counts
// its drawings. A drawing repaints only the region of the picture that the
// box says changed, in the widget's own coordinates; a paint event paints
// just the region it names, which covers everything after an expose.
#ifndef PLATFORM_FORMS_PICTURE_BOX_WIDGET_H_
#define PLATFORM_FORMS_PICTURE_BOX_WIDGET_H_

#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

#include "bitmap/surface/picture_surface.h"
#include "platform/surface/picture_box.h"

namespace forms {

// Device bitmaps follow the display: on a display of 15 or 16 bits per
// pixel they are 16-bit bitmaps in its own 5-5-5 or 5-6-5 format (the depth
// returned names it), otherwise 32 bits with 8 bits a channel. A 24-bit
// display keeps its pixels in 32 bits; a 30-bit one (10 bits a channel) is
// drawn from them too, each level widened by Qt, so both changes see 8-bit
// levels there as at 24 and 32.
[[nodiscard]] int32_t DeviceBitsPerPixel(int screen_depth);

// The image converted to a 24-bit bottom-up DIB with 4-byte-aligned lines
// (QImage lines are 4-byte aligned already): BGR888, mirrored vertically.
// An image passed in whole (moved, not shared) is converted in its own bytes.
[[nodiscard]] QImage ToBottomUpDib24(QImage image);

// Whether `image` holds, line for line, the bytes of a device bitmap of
// `bits_per_pixel`, so that the box can take them as they are.
[[nodiscard]] bool HoldsDevicePixels(const QImage& image, int32_t bits_per_pixel);

// A view of device bits as a QImage, sharing the bytes (no copy); valid while
// the bitmap lives and unchanged in size.
[[nodiscard]] QImage ImageOfDeviceBits(const gdi::DeviceBitmapView& view);

class PictureBoxWidget final : public QWidget, public bitmap::PictureSurface {
  Q_OBJECT

 public:
  // The frame around the inner area, on each side.
  static constexpr int kFrameWidth = 1;

  // Width and height are the inner area in pixels, at `bits_per_pixel`.
  PictureBoxWidget(int32_t width, int32_t height, int32_t bits_per_pixel, QWidget* parent);

  // Shows `picture` (any format) as the box's picture and persistent image;
  // with auto-size on, the widget fits the picture inside its frame. A
  // picture moved in is converted in its own bytes, with no copy beside it;
  // one that holds the device's pixels already is copied as it is.
  void LoadPicture(QImage picture);
  void SetAutoSize(bool auto_size) { auto_size_ = auto_size; }

  // What the box shows now, as a QImage sharing its bytes.
  QImage ShownImage() const { return ImageOfDeviceBits(box_.Shown()); }
  const surface::PictureBox& Box() const { return box_; }
  // Brings the box back to what it held and showed; repaints once, at once.
  void Restore(const surface::PictureBox::Snapshot& snapshot) { box_.Restore(snapshot); }

  // What the picture shows now, in words, for assistive tools (the Image
  // interface's description); it changes with the picture and sends no
  // event, unlike the accessible description, which a screen reader speaks
  // when it changes on the focused control. Empty: the accessible
  // description serves.
  const QString& ImageDescription() const { return image_description_; }
  // It is the box's tooltip too, as rich text, which Qt wraps alike in
  // every release (a plain tooltip is wrapped by each release's own rule).
  void SetImageDescription(QString description) {
    setToolTip(QStringLiteral("<p>%1</p>").arg(description.toHtmlEscaped()));
    image_description_ = std::move(description);
  }

  // Drawings so far: each Refresh and each drawing onto the screen, however
  // little of the picture it repainted.
  int64_t DrawingCount() const { return drawing_count_; }

  bitmap::PictureObject Image() override { return box_.Image(); }
  gdi::HDC hDC() override { return box_.hDC(); }
  float ScaleWidth() override { return box_.ScaleWidth(); }
  float ScaleHeight() override { return box_.ScaleHeight(); }
  int16_t AutoRedraw() override { return box_.AutoRedraw(); }
  void SetAutoRedraw(int16_t value) override { box_.SetAutoRedraw(value); }
  void SetPicture(const bitmap::PictureObject& picture) override { box_.SetPicture(picture); }
  void Refresh() override { box_.Refresh(); }
  bitmap::DrawingTally Drawings() const override { return box_.Drawings(); }
  // See surface::PictureBox::SetHold.
  void SetHold(std::function<void()> hold) { box_.SetHold(std::move(hold)); }

 signals:
  // Sent once, after the box's first paint and the choice of its drawing
  // kernels, queued ahead of what the user does next: where a caller makes
  // the other first-use choices of its changes, which then time none.
  void firstPainted();

 protected:
  // Paints what the box shows. Nothing it throws reaches Qt: a failure (out
  // of memory) leaves the old pixels on the screen, and when the paint was a
  // Refresh, the Refresh throws it.
  void paintEvent(QPaintEvent* event) override;

 private:
  // Repaints the changed region of the picture at once; throws what the
  // paint threw, or std::bad_alloc when memory ran out on the way (the paint
  // then finished on the reserve).
  void RepaintNow(const surface::Region& changed);
  // The widget's region showing these pixels of the picture, whole device
  // pixels at any scale.
  QRegion WidgetRegionOf(const surface::Region& changed) const;
  void Paint(const QRegion& region);

  surface::PictureBox box_;
  std::exception_ptr paint_error_;
  bool auto_size_ = false;
  int64_t drawing_count_ = 0;
  bool first_paint_noted_ = false;
  QString image_description_;
};

}  // namespace forms

#endif  // PLATFORM_FORMS_PICTURE_BOX_WIDGET_H_
