// The hostile files of the closing figures, and one load of a file by the
// program's own loader, so that /usr/bin/time can weigh each load alone.
// Usage: hostile_files write <folder>   writes every file (the 4 GB ones sparse)
//        hostile_files load <file>      loads it and says what came of it
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "formats/picture_file.h"
#include "platform/qt/qt_image_formats.h"
#include "support/hostile_files.h"
#include "support/scratch_folder.h"

namespace {

const char* kindName(zelvane::FailureKind kind) {
  switch (kind) {
    case zelvane::FailureKind::NotAPicture: return "not a picture";
    case zelvane::FailureKind::CannotRead: return "cannot read";
    case zelvane::FailureKind::TooLarge: return "too large";
    case zelvane::FailureKind::UnsupportedLayout: return "unsupported layout";
    case zelvane::FailureKind::Damaged: return "damaged";
    case zelvane::FailureKind::CannotWrite: return "cannot write";
    case zelvane::FailureKind::NameTaken: return "name taken";
    case zelvane::FailureKind::Stopped: return "stopped";
    case zelvane::FailureKind::BadArguments: return "bad arguments";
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
    const std::uint64_t fourGigabytes = std::uint64_t{4} << 30;
    if (!zelvane::writeSparseFile((folder / "zeros-4G").string(), {}, fourGigabytes) ||
        !zelvane::writeSparseFile((folder / "jpeg-start-4G.jpg").string(), {0xFF, 0xD8, 0xFF}, fourGigabytes)) {
      std::perror(argv[2]);
      return 1;
    }
    return 0;
  }
  if (command == "load") {
    const zelvane::QtImageFormats otherFormats;  // as the batch reads PNG and TIFF
    const zelvane::Result<zelvane::Picture> picture = zelvane::loadPictureFile(argv[2], &otherFormats);
    if (picture) std::printf("loaded %d x %d\n", picture->width(), picture->height());
    else std::printf("refused (%s): %s\n", kindName(picture.failure().kind), picture.failure().reason.c_str());
    return 0;
  }
  std::fprintf(stderr, "usage: hostile_files write <folder> | hostile_files load <file>\n");
  return 2;
}
