#pragma once
// The boxes of a HEIF (ISOBMFF) file that say which pictures it holds and
// how they are made: its items, where their data lies, how they refer to one
// another and the properties each has. Read with bounds checked in one
// reader, counts limited before anything is made for them, so that a file of
// a few bytes cannot make the walk itself large.
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "core/result.h"

namespace zelvane {

// A box or item type, its four characters big-endian ('grid' = 0x67726964).
using FourCc = std::uint32_t;
constexpr FourCc fourCc(const char (&name)[5]) {
  return FourCc(std::uint8_t(name[0])) << 24 | FourCc(std::uint8_t(name[1])) << 16 |
         FourCc(std::uint8_t(name[2])) << 8 | FourCc(std::uint8_t(name[3]));
}

// Real files hold a picture, its tiles (up to the 1,024 a grid may have, see
// heif_preread.h), an alpha plane and a depth map tiled alike, thumbnails and
// metadata: about 2,100 items at the most. libheif's own walk of the boxes
// costs about 0.8 ms an item (19,000 items took 15.8 s), so 4,096 items keep
// the walk near 3 s at worst.
inline constexpr std::uint32_t kMaxHeifItems = 4096;
// Each item's data is one extent in the files encoders write (two or three
// for a large EXIF block); an extent written with no offset and no length
// takes no byte of the file, so their number is limited by itself.
inline constexpr std::uint32_t kMaxHeifExtents = 4 * kMaxHeifItems;
// Every item refers to at most a few others, but a grid to each of its tiles:
// 2 references an item on average is plenty.
inline constexpr std::uint32_t kMaxHeifReferences = 2 * kMaxHeifItems;
// A picture's properties are shared between its items; a tiled picture with
// alpha has a few dozen.
inline constexpr std::uint32_t kMaxHeifProperties = kMaxHeifItems;

struct HeifExtent {
  std::uint64_t offset = 0;  // from the start of the file, or of idat
  std::uint64_t length = 0;  // 0: to the end of the file (or of idat)
};

struct HeifItem {
  std::uint32_t id = 0;
  FourCc type = 0;  // 0 when its infe box names none (versions 0 and 1)
  bool located = false;
  int constructionMethod = 0;  // 0: in the file, 1: in idat
  std::vector<HeifExtent> extents;
  std::vector<std::uint32_t> properties;  // indexes into HeifBoxes::properties
};

struct HeifProperty {
  FourCc type = 0;
  std::span<const std::uint8_t> body;  // after the box header (with a full box's version and flags)
};

struct HeifReference {
  FourCc type = 0;  // dimg, auxl, thmb, cdsc, ...
  std::uint32_t from = 0;
  std::vector<std::uint32_t> to;
};

struct HeifBoxes {
  std::uint32_t primary = 0;
  bool hasPrimary = false;
  std::vector<HeifItem> items;
  std::unordered_map<std::uint32_t, std::size_t> itemIndex;  // by id
  std::vector<HeifProperty> properties;
  std::vector<HeifReference> references;
  std::span<const std::uint8_t> idat;

  const HeifItem* item(std::uint32_t id) const {
    const auto found = itemIndex.find(id);
    return found == itemIndex.end() ? nullptr : &items[found->second];
  }
  // The first property of `type` the item has, or null.
  const HeifProperty* property(const HeifItem& item, FourCc type) const;
};

// The boxes of the file's meta box, or why they cannot be read: NotAPicture
// without an ftyp box first, Damaged when a box runs past its parent or a
// field says what cannot be, TooLarge when a count passes the limits above.
Result<HeifBoxes> readHeifBoxes(std::span<const std::uint8_t> bytes);

}  // namespace zelvane
