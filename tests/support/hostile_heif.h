#pragma once
// HEIF files written box by box: tiles coded by libheif's HEVC encoder
// (x265), put together here in the ways a hostile sender would (a chain of
// 10,000 derived pictures, a grid whose tiles all point at one payload, a
// huge grid cropped to a small picture, tiles whose ispe lies, thousands of
// items) and in the ways real files are (a grid of distinct tiles).
#include <libheif/heif.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/heif_fixtures.h"

namespace zelvane {

using HeifFile = std::vector<std::uint8_t>;

inline void putBigEndian16(HeifFile& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

inline void putType(HeifFile& out, const char* type) { out.insert(out.end(), type, type + 4); }

inline HeifFile box(const char* type, const HeifFile& body) {
  HeifFile out;
  putBigEndian32(out, static_cast<std::uint32_t>(8 + body.size()));
  putType(out, type);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

inline HeifFile fullBox(const char* type, int version, std::uint32_t flags, const HeifFile& body) {
  HeifFile withVersion;
  putBigEndian32(withVersion, static_cast<std::uint32_t>(version) << 24 | flags);
  withVersion.insert(withVersion.end(), body.begin(), body.end());
  return box(type, withVersion);
}

// A picture coded by x265: its decoder configuration (hvcC's body) and its
// data, as libheif's encoder writes them for a flat gray picture.
struct CodedTile {
  HeifFile hvcC;
  HeifFile data;
};

// The body of the first box of `type` found by walking `boxes` and the
// children of the containers named in `into`.
inline HeifFile findBox(const HeifFile& file, std::size_t begin, std::size_t end, const std::string& type) {
  static const std::string containers[] = {"meta", "iprp", "ipco"};
  for (std::size_t at = begin; at + 8 <= end;) {
    const std::size_t size =
        std::size_t{file[at]} << 24 | std::size_t{file[at + 1]} << 16 | std::size_t{file[at + 2]} << 8 | file[at + 3];
    const std::string name(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           file.begin() + static_cast<std::ptrdiff_t>(at + 8));
    if (size < 8 || at + size > end) return {};
    if (name == type)
      return HeifFile(file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                      file.begin() + static_cast<std::ptrdiff_t>(at + size));
    for (const std::string& container : containers)
      if (name == container) {
        const std::size_t children = at + 8 + (name == "meta" ? 4 : 0);
        if (HeifFile found = findBox(file, children, at + size, type); !found.empty()) return found;
      }
    at += size;
  }
  return {};
}

inline CodedTile hevcTile(int width, int height) {
  const HeifFile samples(static_cast<std::size_t>(width) * height * 3, 0x80);
  const HeifFile file = heifWithOrientation(width, height, false, samples, 1, false, 50);
  return {findBox(file, 0, file.size(), "hvcC"), findBox(file, 0, file.size(), "mdat")};
}

inline HeifFile ispeBody(std::uint32_t width, std::uint32_t height) {
  HeifFile body;
  putBigEndian32(body, width);
  putBigEndian32(body, height);
  return fullBox("ispe", 0, 0, body);
}

// A grid's description: its tiles' rows and columns and the canvas size.
inline HeifFile gridDescription(int rows, int columns, std::uint32_t width, std::uint32_t height) {
  HeifFile body{0, 1, static_cast<std::uint8_t>(rows - 1), static_cast<std::uint8_t>(columns - 1)};
  putBigEndian32(body, width);
  putBigEndian32(body, height);
  return body;
}

// A crop to width x height about the center.
inline HeifFile clapBody(std::uint32_t width, std::uint32_t height) {
  HeifFile body;
  for (std::uint32_t value : {width, 1u, height, 1u, 0u, 1u, 0u, 1u}) putBigEndian32(body, value);
  return box("clap", body);
}

// One item of a hand-made file.
struct HandItem {
  std::uint32_t id;
  const char* type;
  int data = -1;                         // the index of its payload in HandHeif::payloads, or -1: no data
  std::vector<std::uint8_t> properties;  // 1-based indexes into HandHeif::properties
};

struct HandReference {
  const char* type;
  std::uint32_t from;
  std::vector<std::uint32_t> to;
};

struct HandHeif {
  std::uint32_t primary = 1;
  std::vector<HandItem> items;
  std::vector<HeifFile> properties;  // whole boxes
  std::vector<HandReference> references;
  std::vector<HeifFile> payloads;  // each written once in mdat
};

inline HeifFile metaOf(const HandHeif& heif, std::uint32_t mdatData, const std::vector<std::uint32_t>& offsets) {
  HeifFile handler;
  putBigEndian32(handler, 0);
  putType(handler, "pict");
  handler.insert(handler.end(), 13, 0);  // reserved, and an empty name
  HeifFile primary;
  putBigEndian16(primary, heif.primary);
  HeifFile infos;
  putBigEndian16(infos, static_cast<std::uint32_t>(heif.items.size()));
  HeifFile locations{0x44, 0x00};  // 4-byte offsets and lengths, no base offset
  std::uint32_t located = 0;
  HeifFile locationEntries;
  HeifFile associations;
  std::uint32_t associated = 0;
  for (const HandItem& item : heif.items) {
    HeifFile info;
    putBigEndian16(info, item.id);
    putBigEndian16(info, 0);
    putType(info, item.type);
    info.push_back(0);  // no name
    const HeifFile infe = fullBox("infe", 2, 0, info);
    infos.insert(infos.end(), infe.begin(), infe.end());
    if (item.data >= 0) {
      ++located;
      putBigEndian16(locationEntries, item.id);
      putBigEndian16(locationEntries, 0);
      putBigEndian16(locationEntries, 1);
      putBigEndian32(locationEntries, mdatData + offsets[static_cast<std::size_t>(item.data)]);
      putBigEndian32(locationEntries,
                     static_cast<std::uint32_t>(heif.payloads[static_cast<std::size_t>(item.data)].size()));
    }
    if (!item.properties.empty()) {
      ++associated;
      putBigEndian16(associations, item.id);
      associations.push_back(static_cast<std::uint8_t>(item.properties.size()));
      for (std::uint8_t index : item.properties) associations.push_back(index);
    }
  }
  putBigEndian16(locations, located);
  locations.insert(locations.end(), locationEntries.begin(), locationEntries.end());
  HeifFile references;
  for (const HandReference& reference : heif.references) {
    HeifFile body;
    putBigEndian16(body, reference.from);
    putBigEndian16(body, static_cast<std::uint32_t>(reference.to.size()));
    for (std::uint32_t to : reference.to) putBigEndian16(body, to);
    const HeifFile one = box(reference.type, body);
    references.insert(references.end(), one.begin(), one.end());
  }
  HeifFile propertyList;
  for (const HeifFile& property : heif.properties)
    propertyList.insert(propertyList.end(), property.begin(), property.end());
  HeifFile associationList;
  putBigEndian32(associationList, associated);
  associationList.insert(associationList.end(), associations.begin(), associations.end());
  HeifFile properties = box("ipco", propertyList);
  const HeifFile ipma = fullBox("ipma", 0, 0, associationList);
  properties.insert(properties.end(), ipma.begin(), ipma.end());

  HeifFile meta;
  for (const HeifFile& part :
       {fullBox("hdlr", 0, 0, handler), fullBox("pitm", 0, 0, primary), fullBox("iinf", 0, 0, infos),
        fullBox("iloc", 0, 0, locations), fullBox("iref", 0, 0, references), box("iprp", properties)})
    meta.insert(meta.end(), part.begin(), part.end());
  return fullBox("meta", 0, 0, meta);
}

inline HeifFile writeHeif(const HandHeif& heif) {
  HeifFile ftyp;
  putType(ftyp, "heic");
  putBigEndian32(ftyp, 0);
  putType(ftyp, "mif1");
  putType(ftyp, "heic");
  HeifFile file = box("ftyp", ftyp);
  std::vector<std::uint32_t> offsets;
  HeifFile data;
  for (const HeifFile& payload : heif.payloads) {
    offsets.push_back(static_cast<std::uint32_t>(data.size()));
    data.insert(data.end(), payload.begin(), payload.end());
  }
  // The meta box's size does not depend on the offsets it holds.
  const std::size_t metaSize = metaOf(heif, 0, offsets).size();
  const HeifFile meta = metaOf(heif, static_cast<std::uint32_t>(file.size() + metaSize + 8), offsets);
  file.insert(file.end(), meta.begin(), meta.end());
  const HeifFile mdat = box("mdat", data);
  file.insert(file.end(), mdat.begin(), mdat.end());
  return file;
}

// Properties 1 and 2 of every hand-made file: a tile's configuration and size.
inline HandHeif withTileProperties(const CodedTile& tile, std::uint32_t width, std::uint32_t height) {
  HandHeif heif;
  heif.properties = {box("hvcC", tile.hvcC), ispeBody(width, height)};
  return heif;
}

// `count` derived pictures (iden), each made from the next, the last made
// from a coded 64 x 64 picture; with `loop`, the last derived one is made
// from the first instead.
inline HeifFile idenChain(const CodedTile& tile64, int count, bool loop = false) {
  HandHeif heif = withTileProperties(tile64, 64, 64);
  heif.payloads = {tile64.data};
  for (int i = 1; i <= count; ++i) {
    heif.items.push_back({static_cast<std::uint32_t>(i), "iden", -1, {2}});
    const std::uint32_t next = loop && i == count ? 1 : static_cast<std::uint32_t>(i + 1);
    heif.references.push_back({"dimg", static_cast<std::uint32_t>(i), {next}});
  }
  heif.items.push_back({static_cast<std::uint32_t>(count + 1), "hvc1", 0, {1, 2}});
  return writeHeif(heif);
}

// A grid of rows x columns tiles of tileWidth x tileHeight (as their ispe
// says), each coded as `tile`; `shared`: every tile's location is the one
// payload, else each has a copy of its own. The grid may be cropped (clap).
struct GridRecipe {
  int rows = 2, columns = 2;
  std::uint32_t tileWidth = 64, tileHeight = 64;
  bool shared = false;
  std::uint32_t cropWidth = 0, cropHeight = 0;  // 0: no crop
  bool oneTile = false;                         // every place is the one tile item
};

inline HeifFile gridOf(const CodedTile& tile, const GridRecipe& recipe) {
  const std::uint32_t width = recipe.tileWidth * static_cast<std::uint32_t>(recipe.columns);
  const std::uint32_t height = recipe.tileHeight * static_cast<std::uint32_t>(recipe.rows);
  HandHeif heif = withTileProperties(tile, recipe.tileWidth, recipe.tileHeight);
  heif.properties.push_back(ispeBody(width, height));  // 3: the grid's size
  std::vector<std::uint8_t> gridProperties{3};
  if (recipe.cropWidth) {
    heif.properties.push_back(clapBody(recipe.cropWidth, recipe.cropHeight));
    gridProperties.push_back(4);
  }
  heif.payloads.push_back(gridDescription(recipe.rows, recipe.columns, width, height));
  heif.items.push_back({1, "grid", 0, gridProperties});
  HandReference tiles{"dimg", 1, {}};
  const int count = recipe.rows * recipe.columns;
  for (int i = 0; i < count; ++i) {
    const std::uint32_t id = static_cast<std::uint32_t>(i + 2);
    tiles.to.push_back(recipe.oneTile ? 2 : id);
    if (recipe.oneTile && i > 0) continue;
    if (!recipe.shared || i == 0) heif.payloads.push_back(tile.data);
    heif.items.push_back({id, "hvc1", recipe.shared ? 1 : static_cast<int>(heif.payloads.size() - 1), {1, 2}});
  }
  heif.references.push_back(tiles);
  return writeHeif(heif);
}

// A grid of outerRows x outerColumns places, each an inner grid of
// innerRows x innerColumns places, every one of which is the same coded
// tile: one leaf shared by all places of all grids. libheif once waited for
// ever on such a file when it decoded tiles on threads.
struct GridOfGridsRecipe {
  int outerRows = 2, outerColumns = 2;
  int innerRows = 2, innerColumns = 2;
  std::uint32_t tileSide = 64;
};

inline HeifFile gridOfGrids(const CodedTile& tile, const GridOfGridsRecipe& recipe) {
  const std::uint32_t innerWidth = recipe.tileSide * static_cast<std::uint32_t>(recipe.innerColumns);
  const std::uint32_t innerHeight = recipe.tileSide * static_cast<std::uint32_t>(recipe.innerRows);
  const std::uint32_t width = innerWidth * static_cast<std::uint32_t>(recipe.outerColumns);
  const std::uint32_t height = innerHeight * static_cast<std::uint32_t>(recipe.outerRows);
  HandHeif heif = withTileProperties(tile, recipe.tileSide, recipe.tileSide);
  heif.properties.push_back(ispeBody(innerWidth, innerHeight));  // 3: an inner grid's size
  heif.properties.push_back(ispeBody(width, height));            // 4: the outer grid's size
  heif.payloads = {tile.data, gridDescription(recipe.innerRows, recipe.innerColumns, innerWidth, innerHeight),
                   gridDescription(recipe.outerRows, recipe.outerColumns, width, height)};
  const int inner = recipe.outerRows * recipe.outerColumns;
  const auto leaf = static_cast<std::uint32_t>(inner + 2);
  heif.items.push_back({1, "grid", 2, {4}});
  HandReference outer{"dimg", 1, {}};
  for (int i = 0; i < inner; ++i) {
    const auto id = static_cast<std::uint32_t>(i + 2);
    heif.items.push_back({id, "grid", 1, {3}});
    outer.to.push_back(id);
    heif.references.push_back(
        {"dimg", id,
         std::vector<std::uint32_t>(static_cast<std::size_t>(recipe.innerRows * recipe.innerColumns), leaf)});
  }
  heif.references.push_back(outer);
  heif.items.push_back({leaf, "hvc1", 0, {1, 2}});
  return writeHeif(heif);
}

// `count` coded pictures, one of them primary, none with data of its own
// but the first.
inline HeifFile plainItems(const CodedTile& tile64, int count) {
  HandHeif heif = withTileProperties(tile64, 64, 64);
  heif.payloads = {tile64.data};
  for (int i = 1; i <= count; ++i)
    heif.items.push_back({static_cast<std::uint32_t>(i), "hvc1", i == 1 ? 0 : -1, {1, 2}});
  return writeHeif(heif);
}

}  // namespace zelvane
