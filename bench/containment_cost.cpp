// What decoding in a child costs per file: decodes one tiny JPEG (16 x 16,
// its file about 1 KB) COUNT times, in process or through a pool of one
// reused child, and exits. Run both under a timer of whole processes; the
// difference divided by COUNT is the cost per file.
//
//   containment_cost contained COUNT
//   containment_cost in-process COUNT
//
// The program is its own decoder child, as zelvane is (`--decoder-child FD`).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "codec/jpeg_decoder.h"
#include "formats/decoder_child.h"
#include "formats/decoder_children.h"
#include "support/jpeg_fixtures.h"

namespace {

zelvane::DecodeFunction decoderOf(int reader) {
  return reader == 0 ? static_cast<zelvane::DecodeFunction>(&zelvane::decodeJpeg) : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], zelvane::kDecoderChildArgument) == 0)
    zelvane::runDecoderChild(std::atoi(argv[2]), {nullptr, &decoderOf});
  if (argc != 3) {
    std::fprintf(stderr, "usage: containment_cost contained|in-process COUNT\n");
    return 2;
  }
  const bool contained = std::strcmp(argv[1], "contained") == 0;
  const int count = std::atoi(argv[2]);

  zelvane::JpegRecipe recipe;
  std::vector<std::uint8_t> samples(16 * 16 * 3);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i * 37);
  const std::vector<std::uint8_t> jpeg = zelvane::makeJpeg(recipe, samples);
  char path[] = "/tmp/containment-cost-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0 || ::write(fd, jpeg.data(), jpeg.size()) != static_cast<ssize_t>(jpeg.size())) return 1;
  ::unlink(path);

  zelvane::DecoderChildren children("/proc/self/exe");
  const zelvane::PictureHeader header{{16, 16}, false, 8, std::uint64_t{1} << 20};
  std::uint64_t sum = 0;
  for (int i = 0; i < count; ++i) {
    zelvane::Result<zelvane::Picture> picture = [&]() -> zelvane::Result<zelvane::Picture> {
      if (contained) return children.decode(0, fd, header, {});
      // In process the file is read as the program reads it: whole, then decoded.
      std::vector<std::uint8_t> bytes(jpeg.size());
      if (::pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        return zelvane::Failure{zelvane::FailureKind::CannotRead, "short read"};
      return zelvane::decodeJpeg(bytes);
    }();
    if (!picture) {
      std::fprintf(stderr, "containment_cost: %s\n", picture.failure().reason.c_str());
      return 1;
    }
    sum += picture->row(8)[8];
  }
  std::printf("%d decodes, checksum %llu\n", count, static_cast<unsigned long long>(sum));
  ::close(fd);
  return 0;
}
