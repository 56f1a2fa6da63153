// The hostile files of the closing figures, and one load of a file by the
// program's own loader, so that /usr/bin/time can weigh each load alone.
// Usage: hostile_files write <folder>   writes every file (the 4 GB ones sparse)
//        hostile_files load <file>      loads it and says what came of it
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "codec/picture_file.h"
#include "support/hostile_files.h"
#include "support/scratch_folder.h"

namespace {

// A file of `size` bytes that begins with `start` and is zeros after it,
// without using the disk for the zeros.
bool writeSparse(const std::string& path, const zelvane::Bytes& start, off_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = ::write(fd, start.data(), start.size()) == static_cast<ssize_t>(start.size()) &&
                  ::ftruncate(fd, size) == 0;
  return ::close(fd) == 0 && ok;
}

const char* kindName(zelvane::FailureKind kind) {
  switch (kind) {
    case zelvane::FailureKind::NotAPicture: return "not a picture";
    case zelvane::FailureKind::CannotRead: return "cannot read";
    case zelvane::FailureKind::TooLarge: return "too large";
    case zelvane::FailureKind::UnsupportedLayout: return "unsupported layout";
    case zelvane::FailureKind::Damaged: return "damaged";
    case zelvane::FailureKind::CannotWrite: return "cannot write";
    case zelvane::FailureKind::NameTaken: return "name taken";
  }
  return "?";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc == 3 ? argv[1] : "";
  if (command == "write") {
    const std::filesystem::path folder = argv[2];
    std::filesystem::create_directories(folder);
    for (const zelvane::HostileFile& file : zelvane::hostileFiles())
      zelvane::writeFile((folder / file.name).string(), file.bytes);
    const off_t fourGigabytes = off_t{4} << 30;
    if (!writeSparse((folder / "zeros-4G").string(), {}, fourGigabytes) ||
        !writeSparse((folder / "jpeg-start-4G.jpg").string(), {0xFF, 0xD8, 0xFF}, fourGigabytes)) {
      std::perror(argv[2]);
      return 1;
    }
    return 0;
  }
  if (command == "load") {
    const zelvane::Result<zelvane::Picture> picture = zelvane::loadPictureFile(argv[2]);
    if (picture)
      std::printf("loaded %d x %d\n", picture->width(), picture->height());
    else
      std::printf("refused (%s): %s\n", kindName(picture.failure().kind), picture.failure().reason.c_str());
    return 0;
  }
  std::fprintf(stderr, "usage: hostile_files write <folder> | hostile_files load <file>\n");
  return 2;
}
