#include "platform/qt/image_view.h"

#include <QImage>
#include <QPainter>

namespace zelvane {

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
  // Transparent parts of a 32-bit picture show the window behind the view.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void ImageView::setPicture(const Picture* picture) {
  if (picture) {
    picture_ = *picture;
    resize(picture->width(), picture->height());
  } else {
    picture_.reset();
  }
  repaint();
}

void ImageView::paintEvent(QPaintEvent*) {
  if (!picture_) return;
  // The view holds its own reference to the pixels: they stay while drawn.
  const QImage::Format format = picture_->hasAlpha() ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
  const QImage wrapped(picture_->row(0), picture_->width(), picture_->height(),
                       static_cast<qsizetype>(picture_->stride()), format);
  QPainter painter(this);
  painter.drawImage(0, 0, wrapped);
}

}  // namespace zelvane
