#pragma once
// The image view: shows one picture unscaled, one picture pixel to one device
// pixel, a 32-bit picture composited over the window background by its alpha.
#include <QWidget>
#include <optional>

#include "core/picture.h"

namespace zelvane {

class ImageView final : public QWidget {
 public:
  explicit ImageView(QWidget* parent);

  // Shows the picture (sharing its pixels) at its own size; null keeps the
  // size and shows nothing. Repaints at once.
  void setPicture(const Picture* picture);
  const Picture* picture() const { return picture_ ? &*picture_ : nullptr; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<Picture> picture_;
};

}  // namespace zelvane
