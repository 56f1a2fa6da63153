/*
 * Reads the boxes of an ISOBMFF file that describe its pictures into a HeifBoxes: the handler, the
 * primary item, the item list, where each item's data lies, the references between items and each
 * item's properties. Every walk over boxes goes through forEachBox, which checks each box's size
 * against what holds it before a visitor sees the body; the readers then read fields through
 * ByteReader and test its short flag afterwards. Order matters: iinf is read during the meta walk,
 * while iloc, iref and iprp are kept as spans and read after it, because locations and
 * associations look items up by id in itemIndex. Associations also index a property list that must
 * already be complete. Properties and idat are spans into the input bytes, so the result is usable
 * only while those bytes live.
 */
#include "codec/heif_boxes.h"

#include <optional>
#include <string>

#include "codec/byte_reader.h"

namespace zelvane {
namespace {

Failure damaged(const std::string& why) { return {FailureKind::Damaged, why}; }

// One box: its type and its body (after the header), or short when its size
// runs past what holds it.
struct Box {
  FourCc type = 0;
  std::span<const std::uint8_t> body;
};

// The boxes in `bytes`, one after another, each handed to `visit`; a
// failure from `visit` ends the walk. At the top of a file cut short, the
// last box (the coded data, most often) may run past its end: it is handed
// on as far as it goes, for libheif to judge.
template <typename Visit>
std::optional<Failure> forEachBox(std::span<const std::uint8_t> bytes, const char* where, Visit visit,
                                  bool lastMayBeCut = false) {
  ByteReader reader(bytes.data(), bytes.size());
  while (reader.remaining() > 0) {
    const std::size_t start = reader.position();
    // A size of 1 means a 64-bit size follows the type. A size of 0 means the box runs to the end
    // of its parent.
    std::uint64_t size = reader.u32be();
    const FourCc type = reader.u32be();
    if (size == 1) size = reader.u64be();
    else if (size == 0) size = bytes.size() - start;  // to the end of its parent
    // A uuid box has a 16-byte extended type after its header; reading it here counts it in
    // headerSize, so the body starts after it.
    if (type == fourCc("uuid")) reader.skip(16);
    // Set when the header fields themselves did not fit in the bytes that remain.
    if (reader.isShort()) return damaged(std::string("a box header in ") + where + " is cut short");
    const std::size_t headerSize = reader.position() - start;
    // A box that runs past the end must be the last one, since it reaches the end, so clamping it
    // here never hides a later box.
    if (lastMayBeCut && size > bytes.size() - start) size = bytes.size() - start;
    // Example: with 100 bytes and a box starting at 90, a size of 20 runs 10 bytes past the end. A
    // size of 4 is smaller than the 8-byte header.
    if (size < headerSize || size > bytes.size() - start)
      return damaged(std::string("it is cut short (a box in ") + where + " runs past the end of what holds it)");
    const Box box{type, bytes.subspan(reader.position(), static_cast<std::size_t>(size) - headerSize)};
    // The next box starts where this one ends, whatever the visitor reads of it.
    reader.seek(start + static_cast<std::size_t>(size));
    if (std::optional<Failure> failure = visit(box)) return failure;
  }
  return std::nullopt;
}

// A full box's version; its flags go to `flags` when asked for.
int fullBoxVersion(ByteReader& reader, std::uint32_t* flags = nullptr) {
  // The top byte is the version and the low 24 bits are the flags. For example, 0x01000001 gives
  // version 1 and flags 1.
  const std::uint32_t word = reader.u32be();
  if (flags) *flags = word & 0xFFFFFF;
  return static_cast<int>(word >> 24);
}

// Field widths in bytes, where 0 means the field is not written.
bool validOffsetSize(unsigned size) { return size == 0 || size == 4 || size == 8; }

Failure tooMany(const char* what, std::uint64_t count, std::uint64_t limit) {
  return {FailureKind::TooLarge,
          "it has " + std::to_string(count) + " " + what + "; pictures need at most " + std::to_string(limit)};
}

std::optional<Failure> readItemInfo(std::span<const std::uint8_t> body, HeifBoxes& boxes) {
  ByteReader reader(body.data(), body.size());
  const int version = fullBoxVersion(reader);
  // Version 0 has a 16-bit count; later versions have a 32-bit one.
  const std::uint32_t count = version == 0 ? reader.u16be() : reader.u32be();
  if (reader.isShort()) return damaged("its item list is cut short");
  // The declared count is checked first, but the walk also counts the infe boxes it finds, since
  // the two need not agree.
  if (count > kMaxHeifItems) return tooMany("items", count, kMaxHeifItems);
  return forEachBox(body.subspan(reader.position()), "the item list", [&](const Box& box) -> std::optional<Failure> {
    if (box.type != fourCc("infe")) return std::nullopt;
    if (boxes.items.size() >= kMaxHeifItems) return tooMany("items", boxes.items.size() + 1, kMaxHeifItems);
    ByteReader entry(box.body.data(), box.body.size());
    const int entryVersion = fullBoxVersion(entry);
    HeifItem item;
    // Item ids are 32-bit from infe version 3 on.
    item.id = entryVersion >= 3 ? entry.u32be() : entry.u16be();
    entry.u16be();  // protection index
    // Versions 0 and 1 carry no item type, so it stays 0.
    if (entryVersion >= 2) item.type = entry.u32be();
    if (entry.isShort()) return damaged("an item's description is cut short");
    // The item's position is items.size() before push_back. For example, with 3 items held, id 7
    // maps to index 3. A duplicate id fails the emplace.
    if (!boxes.itemIndex.emplace(item.id, boxes.items.size()).second)
      return damaged("two items have the number " + std::to_string(item.id));
    boxes.items.push_back(std::move(item));
    return std::nullopt;
  });
}

std::optional<Failure> readItemLocations(std::span<const std::uint8_t> body, HeifBoxes& boxes) {
  ByteReader reader(body.data(), body.size());
  const int version = fullBoxVersion(reader);
  if (version > 2)
    return Failure{FailureKind::UnsupportedLayout, "its item locations are of a version Zelvane does not read"};
  const unsigned sizes = reader.u16be();
  // One 16-bit word packs four 4-bit widths. For example, 0x4400 gives offset 4, length 4, base 0
  // and index 0.
  const unsigned offsetSize = sizes >> 12, lengthSize = (sizes >> 8) & 15, baseSize = (sizes >> 4) & 15;
  const unsigned indexSize = version >= 1 ? sizes & 15 : 0;
  if (!validOffsetSize(offsetSize) || !validOffsetSize(lengthSize) || !validOffsetSize(baseSize) ||
      !validOffsetSize(indexSize))
    return damaged("its item locations have numbers of a size they cannot have");
  const std::uint32_t count = version < 2 ? reader.u16be() : reader.u32be();
  if (count > kMaxHeifItems) return tooMany("item locations", count, kMaxHeifItems);
  std::uint64_t extentsSeen = 0;
  for (std::uint32_t i = 0; i < count && !reader.isShort(); ++i) {
    const std::uint32_t id = version < 2 ? reader.u16be() : reader.u32be();
    // The construction method is the low 4 bits of a field that exists only from version 1 on.
    const int method = version >= 1 ? reader.u16be() & 15 : 0;
    reader.u16be();  // data reference: the file itself
    const std::uint64_t base = reader.unsignedBe(static_cast<int>(baseSize));
    const unsigned extents = reader.u16be();
    // This is a running total over all items, checked before any of this item's extents are read.
    extentsSeen += extents;
    if (extentsSeen > kMaxHeifExtents) return tooMany("pieces of item data", extentsSeen, kMaxHeifExtents);
    const auto found = boxes.itemIndex.find(id);
    // A location for an id the item list lacks is read past and dropped.
    HeifItem* item = found == boxes.itemIndex.end() ? nullptr : &boxes.items[found->second];
    if (item && item->located) return damaged("item " + std::to_string(id) + " is located twice");
    for (unsigned e = 0; e < extents; ++e) {
      // The extent index is read only to step over it.
      reader.unsignedBe(static_cast<int>(indexSize));
      HeifExtent extent;
      extent.offset = reader.unsignedBe(static_cast<int>(offsetSize));
      extent.length = reader.unsignedBe(static_cast<int>(lengthSize));
      // If offset exceeded UINT64_MAX - base, the sum would wrap around.
      if (extent.offset > UINT64_MAX - base) return damaged("an item's data lies beyond any file");
      extent.offset += base;
      if (item) item->extents.push_back(extent);
    }
    if (item) {
      item->located = true;
      item->constructionMethod = method;
    }
  }
  if (reader.isShort()) return damaged("its item locations are cut short");
  return std::nullopt;
}

std::optional<Failure> readItemReferences(std::span<const std::uint8_t> body, HeifBoxes& boxes) {
  ByteReader header(body.data(), body.size());
  const int version = fullBoxVersion(header);
  // Being unshort guarantees at least 4 bytes, so body.subspan(4) below is in range.
  if (header.isShort()) return damaged("its item references are cut short");
  std::uint64_t referencesSeen = 0;
  // Each child box's type is the reference type. Its body holds the source id, a 16-bit count and
  // the target ids, each 16-bit in version 0 and 32-bit otherwise.
  return forEachBox(body.subspan(4), "the item references", [&](const Box& box) -> std::optional<Failure> {
    ByteReader reader(box.body.data(), box.body.size());
    HeifReference reference;
    reference.type = box.type;
    reference.from = version == 0 ? reader.u16be() : reader.u32be();
    const unsigned count = reader.u16be();
    referencesSeen += count;
    // The check comes before the ids are pushed, so all boxes together push at most
    // kMaxHeifReferences ids.
    if (referencesSeen > kMaxHeifReferences) return tooMany("item references", referencesSeen, kMaxHeifReferences);
    for (unsigned i = 0; i < count; ++i) reference.to.push_back(version == 0 ? reader.u16be() : reader.u32be());
    // Targets that run past the box body are caught here, after the loop.
    if (reader.isShort()) return damaged("an item reference is cut short");
    boxes.references.push_back(std::move(reference));
    return std::nullopt;
  });
}

std::optional<Failure> readPropertyAssociations(std::span<const std::uint8_t> body, HeifBoxes& boxes) {
  ByteReader reader(body.data(), body.size());
  std::uint32_t flags = 0;
  const int version = fullBoxVersion(reader, &flags);
  const std::uint32_t count = reader.u32be();
  if (count > kMaxHeifItems) return tooMany("items with properties", count, kMaxHeifItems);
  for (std::uint32_t i = 0; i < count && !reader.isShort(); ++i) {
    const std::uint32_t id = version < 1 ? reader.u16be() : reader.u32be();
    const unsigned associations = reader.u8();
    const auto found = boxes.itemIndex.find(id);
    HeifItem* item = found == boxes.itemIndex.end() ? nullptr : &boxes.items[found->second];
    for (unsigned a = 0; a < associations; ++a) {
      // Flag bit 0 selects 15-bit indices in 2 bytes over 7-bit ones in 1 byte, and the top bit is
      // masked off. For example, 0x8003 with the flag set gives index 3, stored as properties[2].
      const std::uint32_t index = (flags & 1) ? reader.u16be() & 0x7FFF : reader.u8() & 0x7F;
      if (index == 0) continue;  // no property
      // Indices are 1-based into the complete property list, which readItemProperties fills before
      // calling this.
      if (index > boxes.properties.size())
        return damaged("item " + std::to_string(id) + " has a property the file does not hold");
      // Associations of an unknown item are read and dropped.
      if (item) item->properties.push_back(index - 1);
    }
  }
  if (reader.isShort()) return damaged("its property associations are cut short");
  return std::nullopt;
}

std::optional<Failure> readItemProperties(std::span<const std::uint8_t> body, HeifBoxes& boxes) {
  // The properties (ipco) come before their associations (ipma) in the files
  // encoders write, but may follow them: the associations are read last.
  std::vector<std::span<const std::uint8_t>> associations;
  std::optional<Failure> failure =
      forEachBox(body, "the item properties", [&](const Box& box) -> std::optional<Failure> {
        if (box.type == fourCc("ipma")) {
          associations.push_back(box.body);
          return std::nullopt;
        }
        if (box.type != fourCc("ipco")) return std::nullopt;
        // Each child of ipco is one property; several ipco boxes append to the same list and
        // continue its numbering.
        return forEachBox(box.body, "the property list", [&](const Box& property) -> std::optional<Failure> {
          if (boxes.properties.size() >= kMaxHeifProperties)
            return tooMany("properties", boxes.properties.size() + 1, kMaxHeifProperties);
          boxes.properties.push_back({property.type, property.body});
          return std::nullopt;
        });
      });
  if (failure) return failure;
  // Every ipma box found is read, in the order it was found.
  for (std::span<const std::uint8_t> ipma : associations)
    if ((failure = readPropertyAssociations(ipma, boxes))) return failure;
  return std::nullopt;
}

std::optional<Failure> readMeta(std::span<const std::uint8_t> body, HeifBoxes& boxes) {
  // meta is a full box, and its 4 bytes of version and flags are skipped below.
  if (body.size() < 4) return damaged("its meta box is cut short");
  // The item list first: the locations and properties name its items.
  std::span<const std::uint8_t> locations, references, properties;
  bool pictureHandler = false;
  std::optional<Failure> failure =
      forEachBox(body.subspan(4), "the meta box", [&](const Box& box) -> std::optional<Failure> {
        ByteReader reader(box.body.data(), box.body.size());
        switch (box.type) {
          case fourCc("hdlr"):
            fullBoxVersion(reader);
            reader.u32be();  // pre-defined
            // Only the "pict" handler counts, and only if the field was read in full.
            pictureHandler = reader.u32be() == fourCc("pict") && !reader.isShort();
            return std::nullopt;
          case fourCc("pitm"): {
            const int version = fullBoxVersion(reader);
            boxes.primary = version == 0 ? reader.u16be() : reader.u32be();
            // hasPrimary is set only when the id field was read in full.
            boxes.hasPrimary = !reader.isShort();
            return std::nullopt;
          }
          case fourCc("iinf"): return readItemInfo(box.body, boxes);
          // A later box of the same type replaces the span kept from an earlier one.
          case fourCc("iloc"): locations = box.body; return std::nullopt;
          case fourCc("iref"): references = box.body; return std::nullopt;
          case fourCc("iprp"): properties = box.body; return std::nullopt;
          // Items with construction method 1 take their extents from this span.
          case fourCc("idat"): boxes.idat = box.body; return std::nullopt;
          default: return std::nullopt;
        }
      });
  if (failure) return failure;
  if (!pictureHandler) return damaged("it holds no picture (its meta box has no picture handler)");
  if (!boxes.hasPrimary) return damaged("it names no primary picture");
  // An absent box and an empty one are both skipped.
  if (!locations.empty() && (failure = readItemLocations(locations, boxes))) return failure;
  if (!references.empty() && (failure = readItemReferences(references, boxes))) return failure;
  if (!properties.empty() && (failure = readItemProperties(properties, boxes))) return failure;
  return std::nullopt;
}

}  // namespace

const HeifProperty* HeifBoxes::property(const HeifItem& item, FourCc type) const {
  // The first match in the item's association order; indices were bounds-checked when the
  // associations were read.
  for (std::uint32_t index : item.properties)
    if (properties[index].type == type) return &properties[index];
  return nullptr;
}

Result<HeifBoxes> readHeifBoxes(std::span<const std::uint8_t> bytes) {
  HeifBoxes boxes;
  bool first = true, typed = false, meta = false;
  std::optional<Failure> failure = forEachBox(
      bytes, "the file",
      [&](const Box& box) -> std::optional<Failure> {
        // Only the first box can set typed; an ftyp box found later does nothing.
        if (first && box.type == fourCc("ftyp")) typed = true;
        first = false;
        if (!typed)
          return Failure{FailureKind::NotAPicture, "it is not a HEIF or AVIF picture (it has no file type box)"};
        // Other top-level boxes, such as the coded data, are passed over.
        if (box.type != fourCc("meta")) return std::nullopt;
        if (meta) return damaged("it has two meta boxes");
        meta = true;
        return readMeta(box.body, boxes);
      },
      true);
  if (failure) return *failure;
  // Reached for empty input, where the walk never calls the visitor.
  if (!typed) return Failure{FailureKind::NotAPicture, "it is not a HEIF or AVIF picture (it has no file type box)"};
  if (!meta) return damaged("it has no meta box, which says what pictures it holds");
  return boxes;
}

}  // namespace zelvane
