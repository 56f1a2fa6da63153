#pragma once
// The picture the window has open, as one of two kinds. A JPEG stored upright
// is held as its file's bytes, never as its raster: its rows are decoded
// again whenever they are needed (its preview at open, each Save), a band at
// a time, so a 48-megapixel photo takes its file's size, not 137 MB. The
// bytes are read whole at open, so a file replaced, cut short or removed on
// disk afterwards cannot change what Save writes, and no check of the file is
// needed. Any other picture (turned upright, or of a format whose rows do not
// stream) is held whole as its raster.
#include <optional>
#include <string>
#include <variant>

#include "color/filter_pass.h"
#include "core/picture.h"
#include "core/spare_cores.h"
#include "formats/picture_file.h"

namespace zelvane {

// An upright JPEG as its file's bytes.
struct HeldJpeg {
  FileBytes bytes;
  PictureSize size;
  ReadNotes notes;  // what libjpeg said while the rows were read at open
};

class OpenedPicture {
 public:
  explicit OpenedPicture(Picture whole) : held_(std::move(whole)) {}
  explicit OpenedPicture(HeldJpeg file) : held_(std::move(file)) {}

  PictureSize size() const;
  // The picture held whole, or null for a held file.
  const Picture* whole() const { return std::get_if<Picture>(&held_); }
  // The held file, or null for a picture held whole.
  const HeldJpeg* file() const { return std::get_if<HeldJpeg>(&held_); }
  // What the reader said about the file, or null when nothing.
  const ReadNotes* readNotes() const;

 private:
  std::variant<Picture, HeldJpeg> held_;
};

// The picture filtered on its way to the encoder, as the batch writes the same
// file: a held file's rows decoded again, a band at a time, the decoding and
// filtering on a second thread when one of `cores` is spare.
[[nodiscard]] Outcome writeFilteredPicture(const std::string& target, const OpenedPicture& picture,
                                           const FilterSettings& settings, SpareCores* cores);

}  // namespace zelvane
