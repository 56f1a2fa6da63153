// Any bytes through decodePicture with the HEIF reader as the other formats,
// linked in rather than opened as a module: recognition by the ftyp brands,
// the reader over libheif (libheif and its decoders are the system's, not
// instrumented), and the EXIF it keeps, set upright, must never read or write
// out of bounds, leak or hit undefined behaviour, and a picture it gives must
// be as large as it says.
#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/exif_orientation.h"
#include "codec/heif/heif_decoder.h"
#include "formats/heif_pictures.h"
#include "formats/picture_file.h"

namespace {

// A budget far below the program's: pictures larger than any fuzz input can
// describe in earnest are refused from their header, not filled. Smaller than
// the other targets' as HEVC and AV1 decoders clear every frame they make.
zelvane::DecodeBudget fuzzBudget() {
  zelvane::DecodeBudget budget;
  budget.maxPixels = std::uint64_t{1} << 16;
  budget.maxBytes = std::uint64_t{16} << 20;
  budget.pixelsAlwaysAllowed = std::uint64_t{1} << 14;
  return budget;
}

// HeifPictures' recognition, and its module's decode called directly.
class LinkedHeif final : public zelvane::OtherFormats {
 public:
  bool recognises(std::span<const std::uint8_t> head) const override { return pictures_.recognises(head); }
  zelvane::Result<zelvane::Picture> decode(std::span<const std::uint8_t> bytes,
                                           const zelvane::DecodeBudget& budget) const override {
    zelvane::Result<zelvane::Picture> picture = zelvane::decodeHeif(bytes, budget);
    if (picture && picture->metadata()) {
      zelvane::PhotoMetadata metadata = *picture->metadata();
      zelvane::setExifUpright(metadata.exif);
      picture->setMetadata(std::move(metadata));
    }
    return picture;
  }
  std::string patterns() const override { return pictures_.patterns(); }
  std::string names() const override { return pictures_.names(); }

 private:
  const zelvane::HeifPictures pictures_{std::vector<std::string>{}};
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zelvane::startHeifDecoding();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const LinkedHeif formats;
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
