#include "formats/picture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <utility>

#include "codec/jpeg_decoder.h"
#include "core/errno_text.h"
#include "core/file_owners.h"
#include "core/pixel_memory.h"

namespace zelvane {
namespace {

Failure readFailure(int error) { return {FailureKind::CannotRead, errnoText(error)}; }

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

Failure notAPicture() {
  return {FailureKind::NotAPicture, "it is not a picture Zelvane reads (" + Readers::names() + ")"};
}

// An open picture file, checked from its first bytes and its size: a file
// that is no picture, or larger than any picture within the budget could be,
// is refused before the rest of it is read.
struct OpenedFile {
  FileDescriptor fd;
  std::uint64_t size = 0;
  std::uint8_t start[kFormatSniffBytes] = {};
  std::size_t startBytes = 0;

  const ReaderRow* reader = nullptr;  // the table's row that takes it

  std::span<const std::uint8_t> head() const { return {start, startBytes}; }
};

// The first bytes decide the format, so nothing is read past them when no
// reader would take the file.
Result<OpenedFile> openPictureFile(const std::string& path, const DecodeBudget& budget) {
  OpenedFile file;
  // Non-blocking so that a FIFO under the name cannot hang the open.
  file.fd.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file.fd.valid()) return readFailure(errno);
  struct stat info {};
  if (::fstat(file.fd.get(), &info) != 0) return readFailure(errno);
  if (S_ISDIR(info.st_mode)) return Failure{FailureKind::CannotRead, "it is a folder"};
  if (!S_ISREG(info.st_mode)) return Failure{FailureKind::NotAPicture, "it is not a file"};
  file.size = static_cast<std::uint64_t>(info.st_size);
  if (const int error = readUpTo(file.fd.get(), file.start, kFormatSniffBytes, file.startBytes))
    return readFailure(error);
  file.reader = Readers::taker(file.head());
  if (!file.reader) return notAPicture();
  if (file.size > budget.maxFileBytes()) return Failure{FailureKind::TooLarge, "it is too large"};
  return file;
}

// The whole file in one buffer, or why not. Not value-initialised: read()
// fills every byte. In large pages when large, as a picture is: the file is
// read into fresh memory once.
Result<FileBytes> readRest(OpenedFile& file) {
  FileBytes bytes;
  bytes.size = static_cast<std::size_t>(file.size);
  bytes.data = allocatePixelMemory(bytes.size);
  if (!bytes.data) return Failure{FailureKind::TooLarge, "it is too large to hold in memory"};
  std::size_t done = file.startBytes;
  std::memcpy(bytes.data.get(), file.start, done);
  if (const int error = readUpTo(file.fd.get(), bytes.data.get(), bytes.size, done)) return readFailure(error);
  bytes.size = done;  // a file that shrank while read is taken as it now is
  return bytes;
}

// A JPEG is decoded as libjpeg reads it, a buffer at a time: the file's bytes
// are never all held beside the picture and libjpeg's own buffers. A read the
// system refuses fails the decode with the system's reason.
Result<Picture> decodeJpegFrom(OpenedFile& file, const DecodeBudget& budget) {
  if (::lseek(file.fd.get(), 0, SEEK_SET) != 0) return readFailure(errno);
  const OwnedStream stream(file.fd.intoStream("rb"));
  if (!stream) return readFailure(errno);
  return decodeJpeg(JpegInput{{}, stream.get(), file.size}, budget);
}

}  // namespace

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

Result<Picture> decodePicture(std::span<const std::uint8_t> bytes, const Readers& readers, const DecodeBudget& budget) {
  const ReaderRow* reader = Readers::taker(bytes);
  if (!reader) return notAPicture();
  return readers.decode(*reader, bytes, budget);
}

Result<Picture> decodePicture(std::span<const std::uint8_t> bytes, const DecodeBudget& budget) {
  const Readers readers;
  return decodePicture(bytes, readers, budget);
}

Result<Picture> loadPictureFile(const std::string& path) {
  const Readers readers;
  return loadPictureFile(path, readers);
}

Result<Picture> loadPictureFile(const std::string& path, const Readers& readers) {
  return loadPictureFile(path, readers, DecodeBudget::forAvailableMemory(availableMemory()));
}

namespace {

// A picture with transparent parts says so once: a save draws them over white.
Result<Picture> notedIfTransparent(Result<Picture> picture) {
  if (!picture || !hasTransparentPixels(*picture)) return picture;
  ReadNotes notes = picture->readNotes() ? *picture->readNotes() : ReadNotes{};
  notes.warnings.emplace_back(kDrawnOverWhite);
  picture->setReadNotes(std::move(notes));
  return picture;
}

// The picture of a contained file, decoded in a child: the program reads
// none of its bytes but the first, and its library runs only there.
Result<Picture> decodeApart(const OpenedFile& file, const Readers& readers, const DecodeBudget& budget,
                            const std::stop_token& stop) {
  const Result<PictureHeader> header = readers.claimApart(*file.reader, file.fd.get(), file.size, budget, stop);
  if (!header) return header.failure();
  return readers.decodeApart(*file.reader, file.fd.get(), *header, budget, stop);
}

// The picture of a file by its row of the table: in a child when its row
// decodes contained, else here from its bytes read whole, which are held
// beside the picture while it is decoded.
Result<Picture> decodeWhole(OpenedFile& file, const Readers& readers, const DecodeBudget& budget,
                            const std::stop_token& stop) {
  if (readers.decodesApart(*file.reader)) return decodeApart(file, readers, budget, stop);
  if (budget.claim && !budget.claim->take(file.size)) return budget.tooLarge(file.size, budget.claim->poolSize());
  Result<FileBytes> bytes = readRest(file);
  if (!bytes) return bytes.failure();
  return readers.decode(*file.reader, bytes->span(), budget);
}

Result<Picture> loadPictureAsStored(const std::string& path, const Readers& readers, const DecodeBudget& budget,
                                    const std::stop_token& stop) {
  Result<OpenedFile> file = openPictureFile(path, budget);
  if (!file) return file.failure();
  if (file->reader->streamsRows) return decodeJpegFrom(*file, budget);
  return decodeWhole(*file, readers, budget, stop);
}

}  // namespace

Result<Picture> loadPictureFile(const std::string& path, const Readers& readers, const DecodeBudget& budget,
                                const std::stop_token& stop) {
  return notedIfTransparent(loadPictureAsStored(path, readers, budget, stop));
}

Result<HeldFile> holdPictureFile(const std::string& path, const Readers& readers, const DecodeBudget& budget,
                                 const std::stop_token& stop) {
  Result<OpenedFile> file = openPictureFile(path, budget);
  if (!file) return file.failure();
  HeldFile held;
  if (file->reader->streamsRows) {
    Result<FileBytes> bytes = readRest(*file);
    if (!bytes) return bytes.failure();
    held.rowsFile = std::move(bytes).value();
    return held;
  }
  Result<Picture> picture = notedIfTransparent(decodeWhole(*file, readers, budget, stop));
  if (!picture) return picture.failure();
  held.picture = std::move(picture).value();
  return held;
}

Result<std::unique_ptr<JpegRowReader>> openJpegRows(const std::string& path) {
  return openJpegRows(path, DecodeBudget::forAvailableMemory(availableMemory()));
}

Result<std::unique_ptr<JpegRowReader>> openJpegRows(const std::string& path, const DecodeBudget& budget) {
  Result<OpenedFile> file = openPictureFile(path, budget);
  if (!file) return file.failure();
  if (!file->reader->streamsRows) return std::unique_ptr<JpegRowReader>();
  if (::lseek(file->fd.get(), 0, SEEK_SET) != 0) return readFailure(errno);
  OwnedStream stream = file->fd.intoStream("rb");  // the reader's from here on
  if (!stream) return readFailure(errno);
  const JpegInput input{{}, stream.get(), file->size};
  return JpegRowReader::open(input, budget, JpegHolding::Rows, std::move(stream));
}

}  // namespace zelvane
