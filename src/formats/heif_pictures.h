#pragma once
// HEIC, HEIF and AVIF pictures, known by the brands of their ftyp box and
// read by the HEIF module (codec/heif/, over libheif), which is opened the
// first time such a file is decoded.
#include "formats/heif_module_table.h"
#include "platform/on_demand_module.h"
#include "formats/other_formats.h"

namespace zelvane {

class HeifPictures final : public OtherFormats {
 public:
  // The module is looked for in `moduleFolders` (by default, where the
  // program's modules are).
  explicit HeifPictures(std::vector<std::string> moduleFolders = programModuleFolders());

  bool recognises(std::span<const std::uint8_t> head) const override;
  // The picture upright, its EXIF saying orientation 1: libheif has applied
  // the file's own rotation and mirroring, and an EXIF orientation is not
  // applied a second time.
  Result<Picture> decode(std::span<const std::uint8_t> bytes, const DecodeBudget& budget) const override;
  std::string patterns() const override { return "*.heic *.heif *.avif"; }
  std::string names() const override { return "HEIC, AVIF"; }

  // Whether the module, and so libheif, has been loaded.
  bool moduleLoaded() const { return module_.isOpen(); }

 private:
  OnDemandModule module_;
};

}  // namespace zelvane
