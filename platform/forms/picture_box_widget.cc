#include "platform/forms/picture_box_widget.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <cmath>
#include <new>
#include <span>
#include <utility>

#include "base/errors.h"
#include "platform/forms/memory_reserve.h"

namespace forms {

int32_t DeviceBitsPerPixel(int screen_depth) {
  return screen_depth == 15 || screen_depth == 16 ? screen_depth : 32;
}

QImage ToBottomUpDib24(const QImage& image) {
  return image.convertToFormat(QImage::Format_BGR888).mirrored(false, true);
}

QImage ImageOfDeviceBits(const gdi::DeviceBitmapView& view) {
  QImage::Format format = QImage::Format_RGB32;
  if (view.depth == 16) format = QImage::Format_RGB16;
  if (view.depth == 15) format = QImage::Format_RGB555;
  if (view.bits_per_pixel == 24) format = QImage::Format_BGR888;
  return QImage(view.bits.data(), view.width, view.height, view.width_bytes, format);
}

PictureBoxWidget::PictureBoxWidget(int32_t width, int32_t height, int32_t bits_per_pixel,
                                   QWidget* parent)
    : QWidget(parent), box_(width, height, bits_per_pixel, [this](const surface::Region& changed) {
        RepaintNow(changed);
      }) {
  // The picture box paints every pixel it covers; nothing below needs painting.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureBoxWidget::LoadPicture(const QImage& picture) {
  if (picture.isNull()) throw base::Error("The picture could not be read.");
  const QImage dib = ToBottomUpDib24(picture);
  box_.LoadPicture(dib.width(), dib.height(),
                   std::span(dib.constBits(), static_cast<size_t>(dib.sizeInBytes())));
  if (auto_size_) resize(dib.width() + 2 * kFrameWidth, dib.height() + 2 * kFrameWidth);
  update();
}

QRegion PictureBoxWidget::WidgetRegionOf(const surface::Region& changed) const {
  const QRect inner = rect().adjusted(kFrameWidth, kFrameWidth, -kFrameWidth, -kFrameWidth);
  // At a scale that is not a whole number, a picture pixel's edges fall
  // inside device pixels, which a region of whole widget pixels may leave
  // out, depending on how it is rounded to device pixels; one widget pixel
  // more on each side (the frame's, at the picture's edge) takes them in.
  // They are painted as every paint paints them, so what shows stays the same.
  const qreal ratio = devicePixelRatio();
  const int grow = ratio == std::floor(ratio) ? 0 : 1;
  QRegion region;
  for (const gdi::PixelRect& r : changed.Rects()) {
    region += QRect(inner.left() + r.left, inner.top() + r.top, r.right - r.left, r.bottom - r.top)
                  .adjusted(-grow, -grow, grow, grow) &
              rect();
  }
  return region;
}

void PictureBoxWidget::RepaintNow(const surface::Region& changed) {
  ++drawing_count_;
  paint_error_ = nullptr;
  bool ran_out = false;
  {
    // Qt's repaint does not expect an allocation to throw and would be left
    // half-done; it finishes on the reserve, and the change then ends here.
    const OutOfMemoryGuard guard;
    repaint(WidgetRegionOf(changed));
    ran_out = guard.RanOut();
  }
  if (paint_error_) std::rethrow_exception(std::exchange(paint_error_, nullptr));
  if (ran_out) throw std::bad_alloc();
}

void PictureBoxWidget::paintEvent(QPaintEvent* event) {
  try {
    Paint(event->region());
  } catch (...) {
    paint_error_ = std::current_exception();
  }
}

void PictureBoxWidget::Paint(const QRegion& region) {
  QPainter painter(this);
  // Qt clips the painting to the region already; drawing only the picture
  // inside its bounds spares converting and clipping the rest.
  const QRect bounds = region.boundingRect();
  // Each picture pixel becomes a block of device pixels at any scale.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  // Filled rectangles, not a pen, so the frame is whole pixels at any scale.
  // Every pixel is painted once: the frame, the picture, and the back colour
  // only where the picture does not reach.
  const QRect inner = rect().adjusted(kFrameWidth, kFrameWidth, -kFrameWidth, -kFrameWidth);
  const QImage shown = ShownImage();
  const QRect picture = QRect(inner.topLeft(), shown.size()) & inner;
  const QRect drawn = picture & bounds;
  // The frame shows the focus; the picture inside it stays as it is.
  const QColor frame = palette().color(hasFocus() ? QPalette::Highlight : QPalette::Shadow);
  for (const QRect& side : QRegion(rect()) - QRegion(inner)) painter.fillRect(side, frame);
  for (const QRect& uncovered : QRegion(inner) - QRegion(picture)) {
    painter.fillRect(uncovered, palette().color(backgroundRole()));
  }
  if (!drawn.isEmpty()) {
    painter.drawImage(drawn.topLeft(), shown, drawn.translated(-inner.topLeft()));
  }
  painter.end();
}

}  // namespace forms
