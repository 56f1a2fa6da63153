#pragma once
// A TIFF file held in memory, opened with libtiff for reading: libtiff reads
// the bytes in place (mapped, never copied whole), and what it says (errors,
// warnings) is kept with this open file instead of going to standard error.
// Each open has its own handlers, so that threads may read files at once.
#include <tiffio.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zelvane {

// libtiff's messages for one open file, without its function names or line
// ends. Only the first few of each are kept: a broken file may say the same
// thing for every strip.
struct LibtiffMessages {
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
};

class TiffMemoryFile {
 public:
  // Opens the first directory; isOpen() is false when libtiff refused it
  // (errors() says why). libtiff may allocate at most `maxAllocation` bytes
  // at once.
  TiffMemoryFile(std::span<const std::uint8_t> bytes, std::uint64_t maxAllocation);
  ~TiffMemoryFile();
  TiffMemoryFile(const TiffMemoryFile&) = delete;
  TiffMemoryFile& operator=(const TiffMemoryFile&) = delete;

  bool isOpen() const { return tiff_ != nullptr; }
  TIFF* tiff() const { return tiff_; }
  const LibtiffMessages& messages() const { return messages_; }
  // The first error libtiff gave, or `otherwise` when it gave none.
  std::string firstError(const char* otherwise) const;

 private:
  struct Source {
    std::span<const std::uint8_t> bytes;
    std::uint64_t position = 0;
  };
  // Declared before the file, whose handlers point at them: dropped after it.
  LibtiffMessages messages_;
  Source source_;
  TIFF* tiff_ = nullptr;

  static tmsize_t read(thandle_t source, void* into, tmsize_t size);
  static tmsize_t write(thandle_t source, void* from, tmsize_t size);
  static toff_t seek(thandle_t source, toff_t offset, int whence);
  static int close(thandle_t source);
  static toff_t size(thandle_t source);
  static int map(thandle_t source, void** base, toff_t* size);
  static void unmap(thandle_t source, void* base, toff_t size);
};

}  // namespace zelvane
