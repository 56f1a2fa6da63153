// Any bytes through decodePicture with Qt's image readers as the other
// formats: recognition and QtImageFormats::decode (PNG, GIF, WebP, TIFF) must
// never read or write out of bounds, leak or hit undefined behaviour, and a
// picture they give must be as large as it says.
#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/picture_file.h"
#include "platform/qt/qt_image_formats.h"

namespace {

// A budget far below the program's: pictures larger than any fuzz input can
// describe in earnest are refused from their header, not filled.
zelvane::DecodeBudget fuzzBudget() {
  zelvane::DecodeBudget budget;
  budget.maxPixels = std::uint64_t{1} << 20;
  budget.maxBytes = std::uint64_t{64} << 20;
  budget.pixelsAlwaysAllowed = std::uint64_t{1} << 18;
  return budget;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Qt finds its image-format plugins through the application.
  static QCoreApplication application(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const zelvane::QtImageFormats formats;
  static const zelvane::DecodeBudget budget = fuzzBudget();
  const zelvane::Result<zelvane::Picture> picture = zelvane::decodePicture(std::span(data, size), budget, &formats);
  if (picture.ok()) {
    const zelvane::Picture& p = picture.value();
    volatile std::uint8_t first = p.row(0)[0];
    volatile std::uint8_t last = p.row(p.height() - 1)[p.stride() - 1];
    (void)first;
    (void)last;
  }
  return 0;
}
