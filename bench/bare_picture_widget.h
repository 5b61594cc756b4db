// BarePictureWidget: the least a Qt widget showing a picture paints, the
// baseline the window's figures are measured against: one QImage drawn at
// the widget's own size, opaque, nothing else.
#ifndef BENCH_BARE_PICTURE_WIDGET_H_
#define BENCH_BARE_PICTURE_WIDGET_H_

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <utility>

class BarePictureWidget final : public QWidget {
 public:
  explicit BarePictureWidget(QImage image) : image_(std::move(image)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(image_.size());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.drawImage(0, 0, image_);
  }

 private:
  QImage image_;
};

#endif  // BENCH_BARE_PICTURE_WIDGET_H_
