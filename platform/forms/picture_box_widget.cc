#include "platform/forms/picture_box_widget.h"

#include <QPainter>
#include <QRegion>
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
    : QWidget(parent),
      box_(width, height, bits_per_pixel, [this](const surface::Region&) { RepaintNow(); }) {
  // The picture is opaque and repainted whole; nothing below needs painting.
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

void PictureBoxWidget::RepaintNow() {
  paint_error_ = nullptr;
  bool ran_out = false;
  {
    // Qt's repaint does not expect an allocation to throw and would be left
    // half-done; it finishes on the reserve, and the change then ends here.
    const OutOfMemoryGuard guard;
    repaint();
    ran_out = guard.RanOut();
  }
  last_drawing_end_ = std::chrono::steady_clock::now();
  if (paint_error_) std::rethrow_exception(std::exchange(paint_error_, nullptr));
  if (ran_out) throw std::bad_alloc();
}

void PictureBoxWidget::paintEvent(QPaintEvent*) {
  ++drawing_count_;
  try {
    Paint();
  } catch (...) {
    paint_error_ = std::current_exception();
  }
}

void PictureBoxWidget::Paint() {
  QPainter painter(this);
  // Each picture pixel becomes a block of device pixels at any scale.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  // Filled rectangles, not a pen, so the frame is whole pixels at any scale.
  // Every pixel is painted once: the frame, the picture, and the back colour
  // only where the picture does not reach.
  const QRect inner = rect().adjusted(kFrameWidth, kFrameWidth, -kFrameWidth, -kFrameWidth);
  const QImage shown = ShownImage();
  const QRect picture = QRect(inner.topLeft(), shown.size()) & inner;
  // The frame shows the focus; the picture inside it stays as it is.
  const QColor frame = palette().color(hasFocus() ? QPalette::Highlight : QPalette::Shadow);
  for (const QRect& side : QRegion(rect()) - QRegion(inner)) painter.fillRect(side, frame);
  for (const QRect& uncovered : QRegion(inner) - QRegion(picture)) {
    painter.fillRect(uncovered, palette().color(backgroundRole()));
  }
  painter.drawImage(picture.topLeft(), shown, QRect(QPoint(0, 0), picture.size()));
  painter.end();
  last_drawing_end_ = std::chrono::steady_clock::now();
}

}  // namespace forms
