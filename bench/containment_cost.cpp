// What decoding in a child costs per file: decodes FILE (any format of the
// table of readers) COUNT times through the table's readers, in process or
// through a pool of one reused decoder child, reading the file whole each
// time as the program does, and exits. Run both under a timer of whole
// processes; the difference divided by COUNT is the cost per file.
//
//   containment_cost contained COUNT FILE
//   containment_cost in-process COUNT FILE
//
// The program is its own decoder child, as zelvane is (`--decoder-child FD`);
// the readers' modules are those of this build.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/child_life.h"
#include "formats/decoder_child.h"
#include "formats/decoder_children.h"
#include "formats/readers.h"

namespace {

std::vector<std::string> moduleFolders() { return {ZELVANE_MODULE_FOLDER}; }

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<int> socket = zelvane::decoderChildSocket(argc, argv)) {
    const zelvane::Readers readers(moduleFolders());
    zelvane::runDecoderChild(*socket, readers.childDecoders());
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: containment_cost contained|in-process COUNT FILE\n");
    return 2;
  }
  const bool contained = std::strcmp(argv[1], "contained") == 0;
  const int count = std::atoi(argv[2]);
  const int fd = ::open(argv[3], O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(argv[3]);
    return 1;
  }

  zelvane::DecoderChildren children("/proc/self/exe");
  const zelvane::Readers readers(moduleFolders(), contained ? &children : nullptr);
  std::uint64_t sum = 0;
  for (int i = 0; i < count; ++i) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)));
    if (::pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) return 1;
    const zelvane::ReaderRow* row = zelvane::Readers::taker(bytes);
    if (!row) {
      std::fprintf(stderr, "containment_cost: %s is not a picture the readers take\n", argv[3]);
      return 1;
    }
    const zelvane::Result<zelvane::Picture> picture = [&]() -> zelvane::Result<zelvane::Picture> {
      if (!readers.decodesApart(*row)) return readers.decode(*row, bytes, {});
      const zelvane::Result<zelvane::PictureHeader> header = readers.claimApart(*row, fd, bytes.size(), {}, {});
      if (!header) return header.failure();
      return readers.decodeApart(*row, fd, *header, {}, {});
    }();
    if (!picture) {
      std::fprintf(stderr, "containment_cost: %s\n", picture.failure().reason.c_str());
      return 1;
    }
    sum += picture->row(0)[0];
  }
  std::printf("%d decodes, checksum %llu\n", count, static_cast<unsigned long long>(sum));
  ::close(fd);
  return 0;
}
