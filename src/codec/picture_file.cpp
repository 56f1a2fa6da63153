#include "codec/picture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

// The whole file in one buffer, or the system's reason.
Result<FileBytes> readWholeFile(const std::string& path) {
  // Non-blocking so that a FIFO under the name cannot hang the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return readFailure(errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    return readFailure(error);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    if (S_ISDIR(info.st_mode)) return Failure{FailureKind::CannotRead, "it is a folder"};
    return Failure{FailureKind::NotAPicture, "it is not a file"};
  }
  FileBytes bytes;
  bytes.size = static_cast<std::size_t>(info.st_size);
  bytes.data.reset(new (std::nothrow) std::uint8_t[bytes.size > 0 ? bytes.size : 1]);
  if (!bytes.data) {
    ::close(fd);
    return Failure{FailureKind::TooLarge, "it is too large to hold in memory"};
  }
  std::size_t done = 0;
  while (done < bytes.size) {  // read() may hand over a large file in parts
    const ssize_t got = ::read(fd, bytes.data.get() + done, bytes.size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      const int error = got < 0 ? errno : EIO;  // 0: the file shrank while read
      ::close(fd);
      return readFailure(error);
    }
    done += static_cast<std::size_t>(got);
  }
  ::close(fd);
  return bytes;
}

}  // namespace

Result<Picture> decodePicture(std::span<const std::uint8_t> bytes) {
  if (looksLikeBmp(bytes)) return readBmp(bytes);
  if (looksLikeJpeg(bytes)) return decodeJpeg(bytes);
  return Failure{FailureKind::NotAPicture, "it is not a BMP or JPEG picture"};
}

Result<Picture> loadPictureFile(const std::string& path) {
  const Result<FileBytes> bytes = readWholeFile(path);
  if (!bytes) return bytes.failure();
  return decodePicture(bytes->span());
}

}  // namespace zelvane
