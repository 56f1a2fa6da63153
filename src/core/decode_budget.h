#pragma once
// How much a picture file may make the program spend before it is refused:
// checked from the header, before any large allocation.
#include <cstdint>
#include <optional>
#include <stop_token>

#include "core/memory_pool.h"
#include "core/result.h"

namespace zelvane {

// What set a decode's most memory, for the message of a file too large for it.
enum class MemoryLimit : std::uint8_t {
  Available,     // the memory available (the window)
  RunDefault,    // a batch's budget, found from the memory the process may take
  MemoryOption,  // a batch's budget, given with --memory
};

// Whoever holds a file's bytes while they are decoded, told how far the
// reader has read them, so that it may give the memory of those behind back
// (a decoder child's mapped file gives back its pages). A byte behind may
// still be read: it is read again from the file, at the cost of a page fault.
class HeldBytes {
 public:
  // The reader reads on from `offset`: it is done with the bytes before.
  virtual void doneBefore(std::uint64_t offset) = 0;

 protected:
  ~HeldBytes() = default;
};

struct DecodeBudget {
  // 2^28 pixels (16384 x 16384, a 268-megapixel panorama) is more than any
  // camera makes; its raster alone is 768 MB.
  std::uint64_t maxPixels = std::uint64_t{1} << 28;
  // Everything one decode holds at once: the raster, libjpeg's buffers.
  std::uint64_t maxBytes = std::uint64_t{3} << 30;
  // Real progressive files have about ten scans.
  int maxScans = 500;
  // Each scan walks every block of its components, data or not, so the
  // blocks of all scans together are limited as well. A photo's scans walk
  // less than one block for each byte of its file, a flat picture's a few
  // dozen; the floor covers ten scans of a flat 2^25-pixel picture. At about
  // 20 ns a block here, 2^24 blocks take 0.35 s, those of a 1 MB file 0.7 s.
  std::uint64_t scanBlocksAlwaysAllowed = std::uint64_t{1} << 24;
  std::uint64_t scanBlocksPerFileByte = 32;
  // An arithmetic-coded scan walks every coefficient of its band in every
  // block, a decision or two at each, whatever the data: one whose blocks
  // each hold a coefficient at the band's end (zigzag 63) costs 63 decisions
  // a block, and such scans repeated cost seconds from under a kilobyte. So
  // these scans count coefficients (the band's width x blocks). A progressive
  // photo's scans walk about 128 coefficients a block of luma in all, a
  // sequential one 64: 36 and 18 million for 12 megapixels. The floor covers
  // a 2^25-pixel progressive picture (100 million); at about 4 ns a
  // coefficient here, 2^28 take 1.1 s, and a 1 MB file at 256 a byte as many.
  std::uint64_t arithmeticCoefficientsAlwaysAllowed = std::uint64_t{1} << 28;
  std::uint64_t arithmeticCoefficientsPerFileByte = 256;
  // A picture may claim this many pixels whatever its file's size; beyond
  // that, at most pixelsPerFileByte for each byte of the file, so that a
  // tiny file cannot claim a huge picture. Real photos hold one byte for at
  // most a few dozen pixels.
  std::uint64_t pixelsAlwaysAllowed = std::uint64_t{1} << 25;
  std::uint64_t pixelsPerFileByte = 64;
  // The same for the working memory of a decode (peakBytes): 512 MB whatever
  // the file's size, so that no file under a megabyte costs more than about
  // 600 MB with the program itself; beyond that 256 bytes for each byte of
  // the file. A 16-bit 24-megapixel PNG needs 288 MB, an 18-megapixel
  // progressive photo 170 MB; a float TIFF of 7992 x 8000 from 1 MB would
  // need 1.3 GB.
  std::uint64_t workingBytesAlwaysAllowed = std::uint64_t{1} << 29;
  std::uint64_t workingBytesPerFileByte = 256;

  // When pictures are opened side by side: this decode's share of the
  // memory they all may use, claimed once its needs are known (null: the
  // decode is alone).
  MemoryClaim* claim = nullptr;

  // A request to stop (Ctrl+C in a batch), or null: our own decoders look at
  // it between bands of rows and give up with FailureKind::Stopped. A
  // pointer, so that the budget's limits can be handed to a decoder child as
  // they are.
  const std::stop_token* stop = nullptr;

  // The holder of the file's bytes, or null: the readers that walk the file
  // in order (PNG, TIFF) tell it how far they have read, band by band. A
  // pointer, as the stop is.
  HeldBytes* held = nullptr;

  // What set maxBytes (and the claim's pool).
  MemoryLimit limit = MemoryLimit::Available;

  bool stopRequested() const { return stop && stop->stop_requested(); }
  void doneBefore(std::uint64_t offset) const {
    if (held) held->doneBefore(offset);
  }

  // A file that needs `neededBytes` where `mayUseBytes` are all it may have:
  // "it is too large: it needs 77 MB, the run may use 64 MB (--memory)".
  Failure tooLarge(std::uint64_t neededBytes, std::uint64_t mayUseBytes) const;

  // The budget on a machine with this much memory available: the decode may
  // use three quarters of it, leaving room for the preview and the encoder.
  static DecodeBudget forAvailableMemory(std::uint64_t availableBytes);

  // The largest file any picture within the budget could be: a file larger
  // than that is refused before it is read.
  std::uint64_t maxFileBytes() const { return maxPixels * 8 + (std::uint64_t{1} << 20); }

  // How many blocks the scans of a file of `fileBytes` may walk in all.
  std::uint64_t maxScanBlocks(std::uint64_t fileBytes) const;
  // How many coefficients its arithmetic-coded scans may walk in all.
  std::uint64_t maxArithmeticCoefficients(std::uint64_t fileBytes) const;

  // The most working memory a decode of a file of `fileBytes` may hold.
  std::uint64_t maxWorkingBytes(std::uint64_t fileBytes) const;

  // Why a picture of `pixels` that needs `workingBytes` in all (peakBytes),
  // claimed by a file of `fileBytes`, is refused; nothing when it may be
  // decoded. With a claim, waits until the working bytes and the file's
  // (which may be held beside them) are free in the shared budget; refused
  // only when they are more than all of it.
  std::optional<Failure> refusal(std::uint64_t pixels, std::uint64_t workingBytes, std::uint64_t fileBytes) const;
};

}  // namespace zelvane
