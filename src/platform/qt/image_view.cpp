#include "platform/qt/image_view.h"

#include <QImage>
#include <QPainter>
#include <cmath>

#include "platform/qt/bench_marks.h"

namespace zelvane {

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
  // Transparent parts of a 32-bit picture show the window behind the view.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void ImageView::setPicture(const Picture* picture) {
  if (picture) {
    picture_ = *picture;
    // One picture pixel to one device pixel: the view's layout size is the
    // picture's size over the screen's scale.
    const double scale = devicePixelRatioF();
    resize(static_cast<int>(std::ceil(picture->width() / scale - 1e-9)),
           static_cast<int>(std::ceil(picture->height() / scale - 1e-9)));
  } else {
    picture_.reset();
  }
  repaint();
}

void ImageView::paintEvent(QPaintEvent*) {
  bench_marks::windowShown();
  if (!picture_) return;
  // The view holds its own reference to the pixels: they stay while drawn.
  const QImage::Format format = picture_->hasAlpha() ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
  QImage wrapped(picture_->row(0), picture_->width(), picture_->height(), static_cast<qsizetype>(picture_->stride()),
                 format);
  wrapped.setDevicePixelRatio(devicePixelRatioF());
  QPainter painter(this);
  painter.drawImage(QPointF(0, 0), wrapped);
  bench_marks::previewPainted();
}

}  // namespace zelvane
