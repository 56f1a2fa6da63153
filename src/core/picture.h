#pragma once
// A picture as a value: rows of R,G,B (24-bit) or R,G,B,A (32-bit) bytes, top
// row first, packed without padding. Copies share their pixels, which are
// never changed while shared: the first write through a copy gives that copy
// pixels of its own.
//
// Threads: one Picture object is used by one thread at a time, as any value,
// and copies on several threads may read their shared pixels at once. A write
// tells "still shared" from the count of copies (use_count), which is not
// ordered with a copy dropped on another thread: before writing, make sure
// every copy another thread used was dropped before something that orders
// the two (a join, a lock). The program keeps to that: the encoder's helper
// thread and the batch's jobs only read the pictures they are handed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/photo_metadata.h"
#include "core/pixel_memory.h"
#include "core/result.h"

namespace zelvane {

inline constexpr int kMaxPictureSide = 32767;

enum class PixelFormat { Rgb, Rgba };

struct PictureSize {
  int width = 0;
  int height = 0;
  friend bool operator==(PictureSize, PictureSize) = default;
};

// What a reader said about the file while it made the picture. `damage`: the
// data was cut short or corrupt, and the picture holds what could be read
// ("its data ends before the picture does (...)"); `warnings`: remarks that
// leave the picture whole (a color profile dropped). Empty for a sound file.
struct ReadNotes {
  std::string damage;
  std::vector<std::string> warnings;
  bool empty() const { return damage.empty() && warnings.empty(); }
};

class Picture {
 public:
  // A picture of that size with unset pixels; TooLarge when a side is out of
  // 1..kMaxPictureSide or memory runs out.
  [[nodiscard]] static Result<Picture> make(int width, int height, PixelFormat format);
  // A picture over pixel memory made elsewhere (the mapped memory a decoder
  // child handed its picture back in), `bytes` long. TooLarge as make() for
  // a side out of range; Damaged when the memory is shorter than the rows.
  [[nodiscard]] static Result<Picture> over(int width, int height, PixelFormat format, PixelMemory pixels,
                                            std::size_t bytes);

  int width() const { return width_; }
  int height() const { return height_; }
  PictureSize size() const { return {width_, height_}; }
  PixelFormat format() const { return format_; }
  bool hasAlpha() const { return format_ == PixelFormat::Rgba; }
  int bytesPerPixel() const { return hasAlpha() ? 4 : 3; }
  std::size_t stride() const { return static_cast<std::size_t>(width_) * bytesPerPixel(); }
  std::size_t byteCount() const { return stride() * static_cast<std::size_t>(height_); }

  const std::uint8_t* row(int y) const { return pixels_.get() + stride() * static_cast<std::size_t>(y); }
  // For writing: pixels shared with another copy are copied first (and
  // std::bad_alloc is thrown when that copy cannot be made).
  std::uint8_t* writableRow(int y) {
    ownPixels();
    return pixels_.get() + stride() * static_cast<std::size_t>(y);
  }
  void ownPixels();
  // Whether both pictures read the same pixel memory.
  bool sharesPixelsWith(const Picture& other) const { return pixels_ == other.pixels_; }

  // What the file the picture came from said about it (EXIF, XMP, ICC), or
  // null. Copies share it; a resampled picture has none.
  const PhotoMetadata* metadata() const { return metadata_.get(); }
  void setMetadata(PhotoMetadata metadata) {
    metadata_ = metadata.empty() ? nullptr : std::make_shared<const PhotoMetadata>(std::move(metadata));
  }

  // What the reader said about the file, or null when nothing. Copies share
  // it; a resampled picture has none.
  const ReadNotes* readNotes() const { return readNotes_.get(); }
  void setReadNotes(ReadNotes notes) {
    readNotes_ = notes.empty() ? nullptr : std::make_shared<const ReadNotes>(std::move(notes));
  }

 private:
  Picture(int width, int height, PixelFormat format, std::shared_ptr<std::uint8_t[]> pixels)
      : width_(width), height_(height), format_(format), pixels_(std::move(pixels)) {}

  int width_;
  int height_;
  PixelFormat format_;
  std::shared_ptr<std::uint8_t[]> pixels_;
  std::shared_ptr<const PhotoMetadata> metadata_;
  std::shared_ptr<const ReadNotes> readNotes_;
};

// One R,G,B,A row as R,G,B: each of red, green, blue becomes
// (65025 - a * (255 - c)) / 255, the pixel composited over white.
void flattenRowOverWhite(const std::uint8_t* rgba, std::uint8_t* rgb, int width);

// Whether any pixel of the picture is less than opaque: what a save draws
// over white then differs from the picture shown over anything else.
bool hasTransparentPixels(const Picture& picture);

// What a reader's notes say of a picture whose transparent parts are drawn
// over white.
inline constexpr const char* kDrawnOverWhite = "transparent parts are drawn over white";

}  // namespace zelvane
