// The HEIF module's one exported function: the reader of HEIC and AVIF
// files over libheif.
#include "codec/exif_orientation.h"
#include "codec/heif/heif_decoder.h"
#include "codec/reader_functions.h"
#include "platform/module_entry.h"

namespace zelvane {
namespace {

// libheif has applied the file's own rotation and mirroring, so the EXIF
// orientation says upright, and is never applied a second time.
Result<Picture> decodeUpright(std::span<const std::uint8_t> bytes, const DecodeBudget& budget) {
  Result<Picture> picture = decodeHeif(bytes, budget);
  if (picture && picture->metadata() && !picture->metadata()->exif.empty()) {
    PhotoMetadata metadata = *picture->metadata();
    setExifUpright(metadata.exif);
    picture->setMetadata(std::move(metadata));
  }
  return picture;
}

const ReaderModuleTable kTable{nullptr, decodeUpright};

}  // namespace
}  // namespace zelvane

extern "C" ZELVANE_MODULE_ENTRY const void* zelvane_heif_module(std::uint32_t version) {
  if (version != zelvane::ReaderModuleTable::kVersion) return nullptr;
  zelvane::startHeifDecoding();  // once: the program calls the entry point once
  return &zelvane::kTable;
}
