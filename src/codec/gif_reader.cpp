// giflib reads the file from memory through a read function, record by
// record up to the first frame's header; then the frame a row at a time with
// DGifGetLine (DGifSlurp would read every frame). giflib prints nothing; its
// error codes become our reasons here.
#include "codec/gif_reader.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/working_memory.h"

namespace zelvane {
namespace {

// giflib's state while it decodes: its LZW tables (4096 codes), its block
// buffer, the file's description and palettes.
constexpr std::uint64_t kGiflibFixedBytes = std::uint64_t{48} * 1024;

// The rows of an interlaced frame come in four passes.
constexpr int kPassStart[4] = {0, 4, 2, 1};
// Paired with kPassStart, pass p holds rows start, start+step, and so on: first rows 0, 8, 16…,
// then 4, 12…, then 2, 6, 10…, then every odd row.
constexpr int kPassStep[4] = {8, 8, 4, 2};

// The data giflib reads through readMemory by way of UserData; `at` is how far it has read.
struct MemoryFile {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

// Copies at most `length` bytes and no more than are left, a negative length counting as none; at
// the end of the data it hands back fewer bytes than asked, down to 0, instead of failing itself.
int readMemory(GifFileType* gif, GifByteType* out, int length) {
  MemoryFile& file = *static_cast<MemoryFile*>(gif->UserData);
  const std::size_t count =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(length, 0)), file.bytes.size() - file.at);
  std::memcpy(out, file.bytes.data() + file.at, count);
  file.at += count;
  return static_cast<int>(count);
}

struct GifClose {
  void operator()(GifFileType* gif) const {
    int ignored = 0;
    DGifCloseFile(gif, &ignored);
  }
};
using Gif = std::unique_ptr<GifFileType, GifClose>;

// Trailing newlines, full stops and spaces are cut so the text can sit inside our own parentheses;
// a null text becomes "unknown error".
std::string giflibSays(int code) {
  const char* said = GifErrorString(code);
  std::string text = said ? said : "unknown error";
  while (!text.empty() && (text.back() == '\n' || text.back() == '.' || text.back() == ' ')) text.pop_back();
  return text;
}

bool endsEarly(int code) { return code == D_GIF_ERR_READ_FAILED || code == D_GIF_ERR_EOF_TOO_SOON; }

// Giflib's error code as one of our failures: not a GIF, out of memory as too large, a short read
// as an early end, anything else as damaged with giflib's words.
Failure failureOf(int code) {
  switch (code) {
    case D_GIF_ERR_NOT_GIF_FILE: return {FailureKind::NotAPicture, "it is not a GIF file"};
    case D_GIF_ERR_NOT_ENOUGH_MEM: return {FailureKind::TooLarge, "it is too large to hold in memory"};
    default:
      if (endsEarly(code)) return {FailureKind::Damaged, "its data ends before the picture does"};
      return {FailureKind::Damaged, "the GIF file is damaged (" + giflibSays(code) + ")"};
  }
}

// A file opened in giflib and read up to its first frame's header.
struct OpenedGif {
  MemoryFile file;  // read by giflib: declared before it, dropped after it
  Gif gif;
  int transparentIndex = NO_TRANSPARENT_COLOR;
  PictureSize size;  // the screen, grown to hold the frame
};

// Skips an extension's blocks; keeps a graphic control block's transparent
// color, as the last one before the frame decides it.
bool readExtension(OpenedGif& opened) {
  GifFileType* gif = opened.gif.get();
  int code = 0;
  GifByteType* block = nullptr;
  // The first data block comes with the extension code; block[0] is its length and the data
  // follows it, which is the form DGifExtensionToGCB takes.
  if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
  if (code == GRAPHICS_EXT_FUNC_CODE && block) {
    GraphicsControlBlock control{};
    if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) opened.transparentIndex = control.TransparentColor;
  }
  // Every sub-block is read until giflib gives null, so that the next record type is read from the
  // right place.
  while (block)
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
  return true;
}

// On the heap so that `file` keeps its address: giflib holds a pointer to it from DGifOpen until
// the close, and the result is moved out of here.
Result<std::unique_ptr<OpenedGif>> openGif(std::span<const std::uint8_t> bytes) {
  if (!looksLikeGif(bytes)) return Failure{FailureKind::NotAPicture, "it is not a GIF file"};
  auto opened = std::make_unique<OpenedGif>();
  opened->file.bytes = bytes;
  int error = 0;
  opened->gif.reset(DGifOpen(&opened->file, readMemory, &error));
  GifFileType* gif = opened->gif.get();
  if (!gif) return failureOf(error);
  // Extensions before the first frame are read, keeping the transparent color; reaching the end of
  // the file first means no picture, and any other record is a wrong record.
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) return failureOf(gif->Error);
    if (record == TERMINATE_RECORD_TYPE) return Failure{FailureKind::Damaged, "the GIF file holds no picture"};
    if (record == EXTENSION_RECORD_TYPE) {
      if (!readExtension(*opened)) return failureOf(gif->Error);
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) return failureOf(D_GIF_ERR_WRONG_RECORD);
    if (DGifGetImageDesc(gif) == GIF_ERROR) return failureOf(gif->Error);
    break;
  }
  const GifImageDesc& frame = gif->Image;
  if (frame.Width <= 0 || frame.Height <= 0 || frame.Left < 0 || frame.Top < 0)
    return Failure{FailureKind::Damaged, "the GIF file's first frame has no size"};
  // The screen grows to hold a frame that runs past it: a 100-wide screen with a frame at left 90,
  // 20 wide, gives width 110.
  const int width = std::max(gif->SWidth, frame.Left + frame.Width);
  const int height = std::max(gif->SHeight, frame.Top + frame.Height);
  if (width > kMaxPictureSide || height > kMaxPictureSide) return Failure{FailureKind::TooLarge, "it is too large"};
  opened->size = {width, height};
  return opened;
}

bool hasAlpha(const OpenedGif& opened) { return opened.transparentIndex != NO_TRANSPARENT_COLOR; }

// Our picture, a row of indices, giflib's state, the file.
DecodeParts decodeParts(const OpenedGif& opened, std::size_t fileBytes) {
  // Pixels count the whole grown screen; the other bytes are one row of frame indices, giflib's
  // fixed state and the file, added with plusSaturating so they cannot wrap.
  DecodeParts parts;
  parts.pixels = std::uint64_t(opened.size.width) * std::uint64_t(opened.size.height);
  parts.pictureBytesPerPixel = hasAlpha(opened) ? 4 : 3;
  parts.otherBytes = plusSaturating(std::uint64_t(opened.gif->Image.Width) + kGiflibFixedBytes, fileBytes);
  return parts;
}

using Palette = std::array<std::array<std::uint8_t, 4>, 256>;

// The frame's palette (its own, else the global one) as R,G,B,A; indices
// past it black, the transparent one 0,0,0,0.
Palette paletteOf(const OpenedGif& opened) {
  Palette palette;
  // Opaque black first, so indices past a short color map, or with no map at all, come out black.
  palette.fill({0, 0, 0, 255});
  const GifFileType* gif = opened.gif.get();
  const ColorMapObject* map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
  for (int i = 0; map && i < std::min(map->ColorCount, 256); ++i)
    palette[i] = {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue, 255};
  if (hasAlpha(opened) && opened.transparentIndex >= 0 && opened.transparentIndex < 256)
    palette[opened.transparentIndex] = {0, 0, 0, 0};
  return palette;
}

// What shows where the frame does not cover the screen.
std::array<std::uint8_t, 4> backgroundOf(const OpenedGif& opened) {
  // With a transparent color the uncovered screen is transparent; otherwise it takes the screen's
  // background color when the global map holds that index, else opaque black.
  if (hasAlpha(opened)) return {0, 0, 0, 0};
  const GifFileType* gif = opened.gif.get();
  const ColorMapObject* map = gif->SColorMap;
  if (!map || gif->SBackGroundColor < 0 || gif->SBackGroundColor >= map->ColorCount) return {0, 0, 0, 255};
  const GifColorType& color = map->Colors[gif->SBackGroundColor];
  return {color.Red, color.Green, color.Blue, 255};
}

void fill(std::uint8_t* out, int count, const std::array<std::uint8_t, 4>& color, int bytesPerPixel) {
  // Only the first bytesPerPixel bytes of color are copied, so for 3-byte pixels the alpha is left
  // out.
  for (int x = 0; x < count; ++x, out += bytesPerPixel) std::memcpy(out, color.data(), bytesPerPixel);
}

// The frame row that the `i`th row giflib gives lands on.
int frameRowOf(int i, int height, bool interlaced) {
  // Counts off each pass's rows in turn. For height 10 the passes hold 2, 1, 2 and 5 rows, so i =
  // 3 passes over pass 0 and pass 1 and lands on row 2.
  if (!interlaced) return i;
  for (int pass = 0; pass < 4; ++pass) {
    const int rows =
        height > kPassStart[pass] ? (height - kPassStart[pass] + kPassStep[pass] - 1) / kPassStep[pass] : 0;
    if (i < rows) return kPassStart[pass] + i * kPassStep[pass];
    i -= rows;
  }
  return height;  // not reached for i < height
}

}  // namespace

bool looksLikeGif(std::span<const std::uint8_t> head) {
  return head.size() >= 6 && (std::memcmp(head.data(), "GIF87a", 6) == 0 || std::memcmp(head.data(), "GIF89a", 6) == 0);
}

// Opens the file only as far as the first frame's header, decoding no pixels; peakBytes comes from
// the same parts decodeGif checks against the budget.
Result<PictureHeader> readGifHeader(std::span<const std::uint8_t> bytes) {
  Result<std::unique_ptr<OpenedGif>> opened = openGif(bytes);
  if (!opened) return opened.failure();
  PictureHeader header;
  header.size = (*opened)->size;
  header.alpha = hasAlpha(**opened);
  header.bitsPerSample = 8;
  header.peakBytes = peakBytes(decodeParts(**opened, bytes.size()));
  return header;
}

Result<Picture> decodeGif(std::span<const std::uint8_t> bytes, const DecodeBudget& budget) {
  Result<std::unique_ptr<OpenedGif>> opened = openGif(bytes);
  if (!opened) return opened.failure();
  const OpenedGif& gifFile = **opened;
  GifFileType* gif = gifFile.gif.get();
  const DecodeParts parts = decodeParts(gifFile, bytes.size());
  // Checked before the picture is made, so a refused file allocates nothing for pixels.
  if (std::optional<Failure> refused = budget.refusal(parts.pixels, peakBytes(parts), bytes.size())) return *refused;

  Result<Picture> picture =
      Picture::make(gifFile.size.width, gifFile.size.height, hasAlpha(gifFile) ? PixelFormat::Rgba : PixelFormat::Rgb);
  if (!picture) return picture;
  const int bytesPerPixel = picture->bytesPerPixel();
  const std::array<std::uint8_t, 4> background = backgroundOf(gifFile);
  // Every row gets the background first, so whatever the frame does not cover is already set.
  for (int y = 0; y < picture->height(); ++y)
    fill(picture->writableRow(y), picture->width(), background, bytesPerPixel);

  const GifImageDesc frame = gif->Image;
  const Palette palette = paletteOf(gifFile);
  std::vector<GifPixelType> indices(static_cast<std::size_t>(frame.Width));
  int done = 0;
  for (; done < frame.Height; ++done) {
    // Stops at the first row giflib cannot give; `done` is then how many rows arrived.
    if (DGifGetLine(gif, indices.data(), frame.Width) == GIF_ERROR) break;
    std::uint8_t* out = picture->writableRow(frame.Top + frameRowOf(done, frame.Height, frame.Interlace)) +
                        static_cast<std::size_t>(frame.Left) * bytesPerPixel;
    for (int x = 0; x < frame.Width; ++x, out += bytesPerPixel)
      std::memcpy(out, palette[indices[static_cast<std::size_t>(x)]].data(), bytesPerPixel);
  }
  if (done < frame.Height) {
    // A frame that gives no row at all is a failure; one that is cut short is kept.
    if (done == 0) return failureOf(gif->Error);
    const std::array<std::uint8_t, 4> gray{128, 128, 128, 255};
    // The missing rows go through frameRowOf too, so in an interlaced frame the gray rows lie
    // between rows already drawn.
    for (int i = done; i < frame.Height; ++i)
      fill(picture->writableRow(frame.Top + frameRowOf(i, frame.Height, frame.Interlace)) +
               static_cast<std::size_t>(frame.Left) * bytesPerPixel,
           frame.Width, gray, bytesPerPixel);
    const std::string where = "after " + std::to_string(done) + " of " + std::to_string(frame.Height) + " rows";
    picture->setReadNotes({endsEarly(gif->Error)
                               ? "its data ends before the picture does, " + where + "; the rest is gray"
                               : "its data is corrupt " + where + " (" + giflibSays(gif->Error) + "); the rest is gray",
                           {}});
  }
  return picture;
}

}  // namespace zelvane
