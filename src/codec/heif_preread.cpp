#include "codec/heif_preread.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "codec/byte_reader.h"
#include "codec/heif_boxes.h"
#include "codec/heif_coded_size.h"
#include "core/working_memory.h"

namespace zelvane {
namespace {

constexpr FourCc kHevcItem = fourCc("hvc1");
constexpr FourCc kAv1Item = fourCc("av01");
constexpr FourCc kGridItem = fourCc("grid");
constexpr FourCc kIdentityItem = fourCc("iden");
constexpr FourCc kOverlayItem = fourCc("iovl");
constexpr FourCc kDerivedFrom = fourCc("dimg");
constexpr FourCc kAuxiliaryOf = fourCc("auxl");
constexpr FourCc kThumbnailOf = fourCc("thmb");

Failure damaged(const std::string& why) { return {FailureKind::Damaged, why}; }

std::string sizeText(std::uint64_t width, std::uint64_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

std::string typeText(FourCc type) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((type >> shift) & 0xFF);
    text += c >= 0x20 && c < 0x7F ? c : '?';
  }
  return text;
}

// The bytes an item's extents lie in: the file, or the idat box.
std::span<const std::uint8_t> sourceOf(const HeifBoxes& boxes, const HeifItem& item,
                                       std::span<const std::uint8_t> file) {
  return item.constructionMethod == 1 ? boxes.idat : file;
}

// Where an extent lies in its source, or nothing when it lies outside.
std::optional<std::pair<std::uint64_t, std::uint64_t>> extentRange(const HeifExtent& extent, std::size_t sourceSize) {
  if (extent.offset > sourceSize) return std::nullopt;
  const std::uint64_t length = extent.length == 0 ? sourceSize - extent.offset : extent.length;
  if (length > sourceSize - extent.offset) return std::nullopt;
  return std::pair{extent.offset, extent.offset + length};
}

// The item's data: its one extent in place, or its pieces joined in
// `joined`. Nothing when it lies outside its source (a file cut short) or in
// a place Zelvane does not read.
std::optional<std::span<const std::uint8_t>> itemData(const HeifBoxes& boxes, const HeifItem& item,
                                                      std::span<const std::uint8_t> file,
                                                      std::vector<std::uint8_t>& joined) {
  if (!item.located || item.constructionMethod > 1) return std::nullopt;
  const std::span<const std::uint8_t> source = sourceOf(boxes, item, file);
  joined.clear();
  for (const HeifExtent& extent : item.extents) {
    const auto range = extentRange(extent, source.size());
    if (!range) return std::nullopt;
    const auto piece = source.subspan(range->first, range->second - range->first);
    if (item.extents.size() == 1) return piece;
    // Pieces of one item do not overlap: together they fit in the source.
    if (piece.size() > source.size() - joined.size()) return std::nullopt;
    joined.insert(joined.end(), piece.begin(), piece.end());
  }
  return std::span<const std::uint8_t>(joined);
}

// No byte of the file may be the data of more than kMaxItemsSharingData
// items: the most extents that cover one byte, found by a sweep over their
// starts and ends.
std::optional<Failure> checkSharedData(const HeifBoxes& boxes, std::span<const std::uint8_t> file) {
  for (int method : {0, 1}) {
    std::vector<std::pair<std::uint64_t, int>> edges;  // (place, +1 at a start, -1 at an end)
    for (const HeifItem& item : boxes.items) {
      if (!item.located || item.constructionMethod != method) continue;
      for (const HeifExtent& extent : item.extents)
        if (const auto range = extentRange(extent, sourceOf(boxes, item, file).size());
            range && range->second > range->first) {
          edges.emplace_back(range->first, +1);
          edges.emplace_back(range->second, -1);
        }
    }
    std::sort(edges.begin(), edges.end());  // an end before a start at the same place
    int covering = 0;
    for (const auto& [place, change] : edges) {
      covering += change;
      if (covering > static_cast<int>(kMaxItemsSharingData))
        return damaged("more than " + std::to_string(kMaxItemsSharingData) +
                       " of its items share one piece of coded data");
    }
  }
  return std::nullopt;
}

// The references libheif follows from item to item (derived pictures to
// their inputs, alpha planes and thumbnails to their pictures) must end, and
// nest no deeper than kMaxReferenceDepth: the longest path, found in the
// order of a topological sort, which also finds a loop (what it cannot
// order). No recursion: a chain of any length costs no stack.
std::optional<Failure> checkReferenceDepth(const HeifBoxes& boxes) {
  const std::size_t count = boxes.items.size();
  std::vector<std::vector<std::size_t>> next(count);
  std::vector<int> incoming(count, 0);
  for (const HeifReference& reference : boxes.references) {
    if (reference.type != kDerivedFrom && reference.type != kAuxiliaryOf && reference.type != kThumbnailOf) continue;
    const auto from = boxes.itemIndex.find(reference.from);
    if (from == boxes.itemIndex.end())
      return damaged("it has a reference from item " + std::to_string(reference.from) + ", which it does not hold");
    for (std::uint32_t id : reference.to) {
      const auto to = boxes.itemIndex.find(id);
      if (to == boxes.itemIndex.end())
        return damaged("item " + std::to_string(reference.from) + " refers to item " + std::to_string(id) +
                       ", which it does not hold");
      next[from->second].push_back(to->second);
      ++incoming[to->second];
    }
  }
  std::vector<std::size_t> ready;
  for (std::size_t i = 0; i < count; ++i)
    if (incoming[i] == 0) ready.push_back(i);
  std::vector<int> depth(count, 0);
  std::size_t ordered = 0;
  while (!ready.empty()) {
    const std::size_t item = ready.back();
    ready.pop_back();
    ++ordered;
    for (std::size_t to : next[item]) {
      depth[to] = std::max(depth[to], depth[item] + 1);
      if (depth[to] > kMaxReferenceDepth)
        return damaged("its item references nest more than " + std::to_string(kMaxReferenceDepth) +
                       " deep; pictures nest a few");
      if (--incoming[to] == 0) ready.push_back(to);
    }
  }
  if (ordered < count) return damaged("its items refer to one another in a loop");
  return std::nullopt;
}

// Weighs the pictures the decode makes, item by item, each at most once.
// The references were checked first: recursion here is at most
// kMaxReferenceDepth deep.
class Weigher {
 public:
  Weigher(const HeifBoxes& boxes, std::span<const std::uint8_t> file) : boxes_(boxes), file_(file) {}

  // The pixels the decoders make for the item and all it is made from.
  // NOLINTNEXTLINE(misc-no-recursion): no deeper than kMaxReferenceDepth
  Result<std::uint64_t> pixelsOf(const HeifItem& item) {
    if (const auto known = weighed_.find(item.id); known != weighed_.end()) return known->second;
    Result<std::uint64_t> pixels = weigh(item);
    if (pixels) weighed_.emplace(item.id, *pixels);
    return pixels;
  }

  int bitsPerSample() const { return bits_; }
  // The first coded picture found not of the size its ispe says.
  const std::optional<Failure>& fault() const { return fault_; }

  // The item's size as its ispe says, or nothing.
  std::optional<CodedSize> ispeOf(const HeifItem& item) const {
    const HeifProperty* ispe = boxes_.property(item, fourCc("ispe"));
    if (!ispe) return std::nullopt;
    ByteReader reader(ispe->body.data(), ispe->body.size());
    reader.u32be();  // version and flags
    CodedSize size{reader.u32be(), reader.u32be()};
    if (reader.isShort()) return CodedSize{};
    return size;
  }

 private:
  // NOLINTNEXTLINE(misc-no-recursion): no deeper than kMaxReferenceDepth
  Result<std::uint64_t> weigh(const HeifItem& item) {
    if (std::optional<Failure> failure = checkProperties(item)) return *failure;
    switch (item.type) {
      case kHevcItem:
      case kAv1Item: return weighCoded(item);
      case kGridItem: return weighGrid(item);
      case kIdentityItem: return weighIdentity(item);
      case kOverlayItem: return weighOverlay(item);
      default:
        return Failure{FailureKind::UnsupportedLayout,
                       "it is a HEIF layout Zelvane does not read (a picture of kind '" + typeText(item.type) + "')"};
    }
  }

  // The inputs a derived picture is made from, in order.
  std::vector<const HeifItem*> inputsOf(const HeifItem& item) const {
    std::vector<const HeifItem*> inputs;
    for (const HeifReference& reference : boxes_.references)
      if (reference.type == kDerivedFrom && reference.from == item.id)
        for (std::uint32_t id : reference.to) inputs.push_back(boxes_.item(id));  // all held: checked before
    return inputs;
  }

  void noteFault(const std::string& what) {
    if (!fault_) fault_ = damaged("its picture data is not of the size its header says (" + what + ")");
  }

  // The properties libheif applies that can be broken in themselves.
  std::optional<Failure> checkProperties(const HeifItem& item) {
    if (const HeifProperty* clap = boxes_.property(item, fourCc("clap"))) {
      ByteReader reader(clap->body.data(), clap->body.size());
      for (int i = 0; i < 4; ++i) {
        reader.u32be();  // numerator
        if (reader.u32be() == 0 && !reader.isShort()) return damaged("its crop (clap) divides by zero");
      }
      if (reader.isShort()) return damaged("its crop (clap) is cut short");
    }
    for (FourCc type : {fourCc("irot"), fourCc("imir")})
      if (const HeifProperty* turn = boxes_.property(item, type); turn && turn->body.empty())
        return damaged("its turn or mirror box is empty");
    if (const HeifProperty* pixi = boxes_.property(item, fourCc("pixi"))) {
      ByteReader reader(pixi->body.data(), pixi->body.size());
      reader.u32be();  // version and flags
      const unsigned channels = reader.u8();
      for (unsigned c = 0; c < channels; ++c) bits_ = std::max<int>(bits_, reader.u8());
      if (reader.isShort()) return damaged("its bit depths (pixi) are cut short");
    }
    return std::nullopt;
  }

  // A coded picture: the decoder makes it at the size its sequence headers
  // declare, which must be the size of its ispe box (up to the encoder's
  // padding to its block size).
  Result<std::uint64_t> weighCoded(const HeifItem& item) {
    const std::optional<CodedSize> ispe = ispeOf(item);
    if (!ispe || ispe->width == 0 || ispe->height == 0) return damaged("a coded picture in it has no size (ispe)");
    const bool hevc = item.type == kHevcItem;
    const HeifProperty* configBox = boxes_.property(item, hevc ? fourCc("hvcC") : fourCc("av1C"));
    if (!configBox)
      return damaged(std::string("a coded picture in it has no decoder configuration (") + (hevc ? "hvcC" : "av1C") +
                     ")");
    std::optional<DecoderConfig> config = hevc ? readHevcConfig(configBox->body) : readAv1Config(configBox->body);
    if (!config) return damaged("a decoder configuration in it is broken");
    bits_ = std::max(bits_, config->bitsPerSample);
    std::vector<std::uint8_t> joined;
    if (const std::optional<std::span<const std::uint8_t>> data = itemData(boxes_, item, file_, joined)) {
      if (hevc) addHevcDataSizes(*data, config->nalLengthBytes, config->sizes);
      else addAv1DataSizes(*data, config->sizes);
    }
    // Weighed at the larger of the two, so that a claim too large is refused
    // as such; a size that differs is the file's fault all the same.
    // libheif's encoder writes the ispe of a picture it turns sideways
    // (irot) turned: either way round is the picture's size.
    const auto fits = [](CodedSize coded, CodedSize said) {
      return coded.width >= said.width && coded.height >= said.height && coded.width - said.width <= kMaxCodedPadding &&
             coded.height - said.height <= kMaxCodedPadding;
    };
    CodedSize largest = *ispe;
    for (const CodedSize& coded : config->sizes) {
      if (!fits(coded, *ispe) && !fits(coded, {ispe->height, ispe->width}))
        noteFault("a coded picture of " + sizeText(coded.width, coded.height) + " where its header says " +
                  sizeText(ispe->width, ispe->height));
      largest.width = std::max(largest.width, coded.width);
      largest.height = std::max(largest.height, coded.height);
    }
    return std::uint64_t{largest.width} * largest.height;
  }

  // A grid: libheif makes its canvas and decodes every tile into it, each
  // at its coded size. Weighed by its tiles, not by its canvas nor by a crop
  // (clap) of it: a 62 x 62 grid of 512 x 512 tiles cropped to 64 x 64 is a
  // billion pixels of decoding.
  // NOLINTNEXTLINE(misc-no-recursion): no deeper than kMaxReferenceDepth
  Result<std::uint64_t> weighGrid(const HeifItem& item) {
    std::vector<std::uint8_t> joined;
    const std::optional<std::span<const std::uint8_t>> data = itemData(boxes_, item, file_, joined);
    if (!data) return damaged("its grid's description lies outside the file");
    ByteReader reader(data->data(), data->size());
    if (reader.u8() != 0)
      return Failure{FailureKind::UnsupportedLayout, "its grid is of a version Zelvane does not read"};
    const bool wide = reader.u8() & 1;
    const std::uint32_t rows = reader.u8() + 1u, columns = reader.u8() + 1u;
    const std::uint64_t width = wide ? reader.u32be() : reader.u16be();
    const std::uint64_t height = wide ? reader.u32be() : reader.u16be();
    if (reader.isShort()) return damaged("its grid's description is cut short");
    const std::uint32_t tiles = rows * columns;
    if (tiles > kMaxGridTiles)
      return Failure{FailureKind::TooLarge, "its grid has " + std::to_string(tiles) + " tiles; pictures need at most " +
                                                std::to_string(kMaxGridTiles)};
    const std::vector<const HeifItem*> inputs = inputsOf(item);
    if (inputs.size() != tiles)
      return damaged("its grid has " + std::to_string(tiles) + " places but " + std::to_string(inputs.size()) +
                     " tiles");
    // A canvas of another size than its ispe says is weighed at the larger.
    std::uint64_t claimed = width * height;
    // Either way round, as for a coded picture.
    if (const std::optional<CodedSize> ispe = ispeOf(item); ispe && !(ispe->width == width && ispe->height == height) &&
                                                            !(ispe->width == height && ispe->height == width)) {
      noteFault("a grid of " + sizeText(width, height) + " where its header says " +
                sizeText(ispe->width, ispe->height));
      claimed = std::max(claimed, std::uint64_t{ispe->width} * ispe->height);
    }
    // Tiles are coded pictures, each in one place: a grid of grids, or one
    // tile in many places, makes a small file decode many times over (and
    // once made libheif wait for ever).
    for (const HeifItem* tile : inputs) {
      if (tile->type != kHevcItem && tile->type != kAv1Item)
        return Failure{
            FailureKind::UnsupportedLayout,
            "it is a HEIF layout Zelvane does not read (a grid whose tiles are " +
                (tile->type == kGridItem ? std::string("grids") : "'" + typeText(tile->type) + "' pictures") + ")"};
      if (!placedTiles_.insert(tile->id).second)
        return damaged("its tile " + std::to_string(tile->id) + " fills more than one place of its grids");
    }
    const std::optional<CodedSize> tileSize = ispeOf(*inputs[0]);
    std::uint64_t pixels = 0;
    for (const HeifItem* tile : inputs) {
      // libheif places every tile at the first one's size.
      if (ispeOf(*tile) != tileSize) return damaged("its grid's tiles are not all of one size");
      Result<std::uint64_t> tilePixels = pixelsOf(*tile);
      if (!tilePixels) return tilePixels;
      pixels = plusSaturating(pixels, *tilePixels);
    }
    return std::max(pixels, claimed);
  }

  // A turned, mirrored or cropped copy of its one input.
  // NOLINTNEXTLINE(misc-no-recursion): no deeper than kMaxReferenceDepth
  Result<std::uint64_t> weighIdentity(const HeifItem& item) {
    const std::vector<const HeifItem*> inputs = inputsOf(item);
    if (inputs.size() != 1)
      return damaged("a derived picture in it has " + std::to_string(inputs.size()) + " inputs, not 1");
    Result<std::uint64_t> input = pixelsOf(*inputs[0]);
    if (!input) return input;
    return timesSaturating(*input, 2);
  }

  // A canvas with its inputs drawn on it.
  // NOLINTNEXTLINE(misc-no-recursion): no deeper than kMaxReferenceDepth
  Result<std::uint64_t> weighOverlay(const HeifItem& item) {
    std::vector<std::uint8_t> joined;
    const std::optional<std::span<const std::uint8_t>> data = itemData(boxes_, item, file_, joined);
    if (!data) return damaged("its overlay's description lies outside the file");
    ByteReader reader(data->data(), data->size());
    reader.u8();  // version
    const bool wide = reader.u8() & 1;
    reader.skip(8);  // fill color
    const std::uint64_t width = wide ? reader.u32be() : reader.u16be();
    const std::uint64_t height = wide ? reader.u32be() : reader.u16be();
    if (reader.isShort()) return damaged("its overlay's description is cut short");
    std::uint64_t pixels = width * height;
    for (const HeifItem* input : inputsOf(item)) {
      Result<std::uint64_t> inputPixels = pixelsOf(*input);
      if (!inputPixels) return inputPixels;
      pixels = plusSaturating(pixels, *inputPixels);
    }
    return pixels;
  }
  const HeifBoxes& boxes_;
  std::span<const std::uint8_t> file_;
  std::unordered_map<std::uint32_t, std::uint64_t> weighed_;
  std::unordered_set<std::uint32_t> placedTiles_;  // the tiles of the grids weighed so far
  int bits_ = 8;
  std::optional<Failure> fault_;
};

// libheif decodes an alpha plane with its picture: an auxiliary item of the
// primary whose type names alpha.
bool isAlphaOf(const HeifBoxes& boxes, const HeifItem& item) {
  const HeifProperty* auxC = boxes.property(item, fourCc("auxC"));
  if (!auxC || auxC->body.size() < 5) return false;
  const std::string type(reinterpret_cast<const char*>(auxC->body.data()) + 4,
                         strnlen(reinterpret_cast<const char*>(auxC->body.data()) + 4, auxC->body.size() - 4));
  return type == "urn:mpeg:mpegB:cicp:systems:auxiliary:alpha" || type == "urn:mpeg:hevc:2015:auxid:1";
}

}  // namespace

std::uint64_t libheifBytesPerPixel(int bitsPerSample) {
  const std::uint64_t sampleBytes = bitsPerSample > 8 ? 2 : 1;
  return 4 * sampleBytes + 4 * sampleBytes;
}

Result<HeifWeight> preReadHeif(std::span<const std::uint8_t> bytes) {
  Result<HeifBoxes> read = readHeifBoxes(bytes);
  if (!read) return read.failure();
  const HeifBoxes& boxes = *read;
  if (std::optional<Failure> failure = checkReferenceDepth(boxes)) return *failure;
  if (std::optional<Failure> failure = checkSharedData(boxes, bytes)) return *failure;
  const HeifItem* primary = boxes.item(boxes.primary);
  if (!primary) return damaged("its primary picture is missing");

  Weigher weigher(boxes, bytes);
  Result<std::uint64_t> pixels = weigher.pixelsOf(*primary);
  if (!pixels) return pixels.failure();
  HeifWeight weight;
  weight.decodedPixels = *pixels;
  for (const HeifReference& reference : boxes.references) {
    if (reference.type != kAuxiliaryOf ||
        std::find(reference.to.begin(), reference.to.end(), primary->id) == reference.to.end())
      continue;
    // An alpha plane is decoded with its picture; any other auxiliary
    // picture (a depth map) is weighed too, as libheif may.
    const HeifItem* auxiliary = boxes.item(reference.from);
    if (!auxiliary) continue;
    Result<std::uint64_t> auxiliaryPixels = weigher.pixelsOf(*auxiliary);
    if (!auxiliaryPixels) return auxiliaryPixels.failure();
    weight.decodedPixels = plusSaturating(weight.decodedPixels, *auxiliaryPixels);
    weight.header.alpha = weight.header.alpha || isAlphaOf(boxes, *auxiliary);
  }

  std::optional<CodedSize> size = weigher.ispeOf(*primary);
  if (!size || size->width == 0 || size->height == 0) return damaged("its primary picture has no size (ispe)");
  if (size->width > static_cast<std::uint32_t>(kMaxPictureSide) ||
      size->height > static_cast<std::uint32_t>(kMaxPictureSide))
    return Failure{FailureKind::TooLarge, "it is too large"};
  weight.header.size = {static_cast<int>(size->width), static_cast<int>(size->height)};
  weight.header.bitsPerSample = weigher.bitsPerSample();
  // libheif's planes and RGB(A) conversion for every pixel decoded, and our
  // 24- or 32-bit picture beside them (counted for every pixel decoded too:
  // at least the primary's size); the file's bytes are held throughout.
  DecodeParts parts;
  parts.pixels = weight.decodedPixels;
  parts.readerBytesPerPixel = libheifBytesPerPixel(weight.header.bitsPerSample);
  parts.pictureBytesPerPixel = weight.header.alpha ? 4 : 3;
  parts.otherBytes = bytes.size();
  weight.header.peakBytes = peakBytes(parts);
  weight.fault = weigher.fault();
  return weight;
}

Result<PictureHeader> readHeifHeader(std::span<const std::uint8_t> bytes) {
  Result<HeifWeight> weight = preReadHeif(bytes);
  if (!weight) return weight.failure();
  if (weight->fault) return *weight->fault;
  return weight->header;
}

}  // namespace zelvane
