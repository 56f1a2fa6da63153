#include "codec/picture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <limits>
#include <memory>
#include <new>

#include "codec/bmp_reader.h"
#include "codec/jpeg_decoder.h"

namespace zelvane {
namespace {

Failure readFailure(int error) { return {FailureKind::CannotRead, std::strerror(error)}; }

// Not value-initialised: read() fills every byte.
struct FileBytes {
  std::unique_ptr<std::uint8_t[]> data;
  std::size_t size = 0;
  std::span<const std::uint8_t> span() const { return {data.get(), size}; }
};

// Reads until `count` bytes are in or the file ends; the system's error, or 0.
int readUpTo(int fd, std::uint8_t* into, std::size_t count, std::size_t& done) {
  while (done < count) {  // read() may hand over a large file in parts
    const ssize_t got = ::read(fd, into + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    done += static_cast<std::size_t>(got);
  }
  return 0;
}

// The first bytes decide the format, so nothing is read past them when no
// reader would take the file.
bool someReaderTakes(std::span<const std::uint8_t> head, const OtherFormats* others) {
  return looksLikeBmp(head) || looksLikeJpeg(head) || (others && others->recognises(head));
}

Failure notAPicture(const OtherFormats* others) {
  return {FailureKind::NotAPicture,
          others ? "it is not a picture Zelvane reads (BMP, JPEG, " + others->names() + ")"
                 : "it is not a BMP or JPEG picture"};
}

// The whole file in one buffer, or why not. A file that is no picture, or
// larger than any picture within the budget could be, is refused from its
// first bytes and its size.
Result<FileBytes> readPictureFile(const std::string& path, const DecodeBudget& budget,
                                  const OtherFormats* others) {
  // Non-blocking so that a FIFO under the name cannot hang the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return readFailure(errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return readFailure(errno);
  if (S_ISDIR(info.st_mode)) return Failure{FailureKind::CannotRead, "it is a folder"};
  if (!S_ISREG(info.st_mode)) return Failure{FailureKind::NotAPicture, "it is not a file"};
  const auto size = static_cast<std::uint64_t>(info.st_size);
  std::uint8_t start[kFormatSniffBytes] = {};
  std::size_t done = 0;
  if (const int error = readUpTo(fd, start, kFormatSniffBytes, done)) return readFailure(error);
  if (!someReaderTakes({start, done}, others)) return notAPicture(others);
  if (size > budget.maxFileBytes()) return Failure{FailureKind::TooLarge, "it is too large"};

  FileBytes bytes;
  bytes.size = static_cast<std::size_t>(size);
  bytes.data.reset(new (std::nothrow) std::uint8_t[bytes.size > 0 ? bytes.size : 1]);
  if (!bytes.data) return Failure{FailureKind::TooLarge, "it is too large to hold in memory"};
  std::memcpy(bytes.data.get(), start, done);
  if (const int error = readUpTo(fd, bytes.data.get(), bytes.size, done)) return readFailure(error);
  bytes.size = done;  // a file that shrank while read is taken as it now is
  return bytes;
}

// What the kernel says a new allocation can have without swapping.
std::uint64_t availableMemory() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  std::uint64_t kilobytes = 0;
  while (meminfo >> key >> kilobytes) {
    if (key == "MemAvailable:") return kilobytes * 1024;
    meminfo.ignore(64, '\n');
  }
  return std::numeric_limits<std::uint64_t>::max();
}

}  // namespace

Result<Picture> decodePicture(std::span<const std::uint8_t> bytes, const DecodeBudget& budget,
                              const OtherFormats* others) {
  if (looksLikeBmp(bytes)) return readBmp(bytes, budget);
  if (looksLikeJpeg(bytes)) return decodeJpeg(bytes, budget);
  if (others && others->recognises(bytes.first(std::min(bytes.size(), kFormatSniffBytes))))
    return others->decode(bytes, budget);
  return notAPicture(others);
}

Result<Picture> loadPictureFile(const std::string& path, const OtherFormats* others) {
  const DecodeBudget budget = DecodeBudget::forAvailableMemory(availableMemory());
  const Result<FileBytes> bytes = readPictureFile(path, budget, others);
  if (!bytes) return bytes.failure();
  return decodePicture(bytes->span(), budget, others);
}

}  // namespace zelvane
