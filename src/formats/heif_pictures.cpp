#include "formats/heif_pictures.h"

#include <cstring>
#include <utility>

#include "codec/exif_orientation.h"

namespace zelvane {
namespace {

// The major brands of HEIF files: HEVC pictures and sequences, the plain
// image-file brands (mif1, msf1) that AVIF and other HEIF files may carry
// first, and AVIF's own.
constexpr const char* kHeifBrands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx",
                                       "hevm", "hevs", "mif1", "msf1", "avif", "avis"};

}  // namespace

HeifPictures::HeifPictures(std::vector<std::string> moduleFolders)
    : module_({kHeifModuleFile, kHeifModuleEntry, "read HEIF pictures"}, std::move(moduleFolders)) {}

bool HeifPictures::recognises(std::span<const std::uint8_t> head) const {
  // A box size, "ftyp", then the major brand.
  if (head.size() < 12 || std::memcmp(head.data() + 4, "ftyp", 4) != 0) return false;
  for (const char* brand : kHeifBrands)
    if (std::memcmp(head.data() + 8, brand, 4) == 0) return true;
  return false;
}

Result<Picture> HeifPictures::decode(std::span<const std::uint8_t> bytes, const DecodeBudget& budget) const {
  const Result<const HeifModuleTable*> table = module_.table<HeifModuleTable>();
  if (!table) return table.failure();
  Result<Picture> picture = (*table)->decode(bytes, budget);
  if (picture && picture->metadata() && !picture->metadata()->exif.empty()) {
    PhotoMetadata metadata = *picture->metadata();
    setExifUpright(metadata.exif);
    picture->setMetadata(std::move(metadata));
  }
  return picture;
}

}  // namespace zelvane
