#include "platform/forms/picture_box_widget.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QTransform>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "platform/forms/memory_reserve.h"

namespace forms {
namespace {

// For each device pixel from `first` on, `count` of them, along one axis: the
// picture pixel under its centre, where the picture's pixel 0 begins at
// widget pixel `origin` and widget pixel w lies at device w * scale + offset.
// Clamped to the picture's `size` pixels: a device pixel at the picture's
// edge may have its centre just outside.
std::vector<int> SourcesAlong(int first, int count, int origin, qreal scale, qreal offset,
                              int size) {
  std::vector<int> sources(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const qreal widget = (first + i + 0.5 - offset) / scale;
    sources[static_cast<size_t>(i)] =
        std::clamp(static_cast<int>(std::floor(widget)) - origin, 0, size - 1);
  }
  return sources;
}

template <size_t kBytes>
void SampleLine(const uchar* source, std::span<const int> columns, uchar* line) {
  for (const int column : columns) {
    std::memcpy(line, source + static_cast<size_t>(column) * kBytes, kBytes);
    line += kBytes;
  }
}

// Device pixels to draw one to one, from device pixel `at`.
struct DevicePart {
  QImage image;
  QPoint at;
};

// The device pixels of `part` (widget pixels, inside the picture) as
// `to_device` places them, each the picture pixel under its centre (the
// right or lower one where the centre lies on their boundary).
DevicePart PointSampled(const QImage& picture, const QPoint& origin, const QRect& part,
                        const QTransform& to_device) {
  // Every device pixel that the part covers, even in part: a paint's clip
  // takes in the device pixels its region touches, and a pixel shared with
  // the frame shows the picture, at every paint alike.
  const qreal sx = to_device.m11(), sy = to_device.m22();
  const qreal dx = to_device.dx(), dy = to_device.dy();
  const auto device = [](qreal edge, qreal scale, qreal offset) { return edge * scale + offset; };
  const int left = static_cast<int>(std::floor(device(part.left(), sx, dx)));
  const int top = static_cast<int>(std::floor(device(part.top(), sy, dy)));
  const int width = static_cast<int>(std::ceil(device(part.left() + part.width(), sx, dx))) - left;
  const int height = static_cast<int>(std::ceil(device(part.top() + part.height(), sy, dy))) - top;
  if (width <= 0 || height <= 0) return {};
  const std::vector<int> columns = SourcesAlong(left, width, origin.x(), sx, dx, picture.width());
  const std::vector<int> rows = SourcesAlong(top, height, origin.y(), sy, dy, picture.height());
  QImage image(width, height, picture.format());
  if (image.isNull()) throw std::bad_alloc();
  const auto bytes = static_cast<size_t>(picture.depth() / 8);
  for (int y = 0; y < height; ++y) {
    uchar* line = image.scanLine(y);
    if (y > 0 && rows[static_cast<size_t>(y)] == rows[static_cast<size_t>(y) - 1]) {
      std::memcpy(line, image.constScanLine(y - 1), static_cast<size_t>(width) * bytes);
      continue;
    }
    const uchar* source = picture.constScanLine(rows[static_cast<size_t>(y)]);
    if (bytes == 4) SampleLine<4>(source, columns, line);
    if (bytes == 3) SampleLine<3>(source, columns, line);
    if (bytes == 2) SampleLine<2>(source, columns, line);
  }
  return {std::move(image), QPoint(left, top)};
}

// Draws the `drawn` part (widget pixels) of the picture whose pixel (0, 0)
// lies at widget pixel `origin`. Where each widget pixel is a whole block of
// device pixels, Qt's own scaling draws it. Otherwise it cannot: Qt 6.8
// rounds a scaled image's corner to a whole device pixel before sampling
// (6.4 does not), which at 1.5 moves the picture half a device pixel and
// every third column and row of device pixels onto the neighbouring picture
// pixel; so there each device pixel is given the picture pixel under its
// centre here, and the result is drawn one to one in device pixels.
void DrawPicture(QPainter& painter, const QImage& picture, const QPoint& origin,
                 const QRect& drawn) {
  const QTransform to_device = painter.deviceTransform();
  const auto whole = [](qreal v) { return v == std::floor(v); };
  if (to_device.type() <= QTransform::TxScale && whole(to_device.m11()) && whole(to_device.m22()) &&
      whole(to_device.dx()) && whole(to_device.dy())) {
    painter.drawImage(drawn.topLeft(), picture, drawn.translated(-origin));
    return;
  }
  const DevicePart part = PointSampled(picture, origin, drawn, to_device);
  if (part.image.isNull()) return;
  painter.save();
  painter.setWorldTransform(to_device.inverted());
  painter.drawImage(part.at, part.image);
  painter.restore();
}

}  // namespace

int32_t DeviceBitsPerPixel(int screen_depth) {
  return screen_depth == 15 || screen_depth == 16 ? screen_depth : 32;
}

QImage ToBottomUpDib24(QImage image) {
  // Both steps on an rvalue: Qt converts 32-bit pixels to 24-bit ones and
  // mirrors them in place when it holds the only reference to the bytes.
  return std::move(image).convertToFormat(QImage::Format_BGR888).mirrored(false, true);
}

bool HoldsDevicePixels(const QImage& image, int32_t bits_per_pixel) {
  // On a little-endian machine a 32-bit RGB image's pixel is blue, green,
  // red, 0xFF in memory, as a 32-bit device pixel is, and its lines have no
  // padding, as the device's 32-bit lines have none.
  return bits_per_pixel == 32 && std::endian::native == std::endian::little &&
         image.format() == QImage::Format_RGB32 &&
         image.bytesPerLine() == qsizetype{4} * image.width();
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

void PictureBoxWidget::LoadPicture(QImage picture) {
  if (picture.isNull()) throw base::Error("The picture could not be read.");
  const int width = picture.width();
  const int height = picture.height();
  if (HoldsDevicePixels(picture, box_.BitsPerPixel())) {
    box_.LoadDevicePicture(
        width, height, std::span(picture.constBits(), static_cast<size_t>(picture.sizeInBytes())));
  } else {
    const QImage dib = ToBottomUpDib24(std::move(picture));
    box_.LoadPicture(width, height,
                     std::span(dib.constBits(), static_cast<size_t>(dib.sizeInBytes())));
  }
  if (auto_size_) resize(width + 2 * kFrameWidth, height + 2 * kFrameWidth);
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
  if (!first_paint_noted_) {
    // Chosen once the box has first shown, queued ahead of what the user
    // does next: the first paint does not wait for it, and a change that
    // follows does not time it.
    first_paint_noted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          box_.ChooseDrawingKernels();
          emit firstPainted();
        },
        Qt::QueuedConnection);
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
  // only where the picture does not reach (at a fractional scale, a device
  // pixel that the picture shares with them is painted again, as picture).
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
  if (!drawn.isEmpty()) DrawPicture(painter, shown, inner.topLeft(), drawn);
  painter.end();
}

}  // namespace forms
