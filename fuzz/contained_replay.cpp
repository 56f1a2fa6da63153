// Every file of the given folders through the table's readers twice: in
// this process, and as the program opens it, its decode in a decoder child
// (the readers that decode contained). Built with the fuzz flags, so that
// the parent's side of containment (the child's messages, the picture's
// shared memory, the limits) runs under AddressSanitizer and
// UndefinedBehaviorSanitizer whatever the child meets. For each file:
//   - a picture from the child equals the one made here, byte for byte;
//   - a file refused in the child is refused with a reason of one printable
//     line, and only the child's limits may refuse a file decoded here;
//   - no file decoded in the child is refused here.
// Prints one line a folder; exits 1 on any file that breaks a rule.
//   contained_replay FOLDER...
// The program is its own decoder child, as zelvane is (`--decoder-child FD`).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/child_life.h"
#include "formats/decoder_child.h"
#include "formats/decoder_children.h"
#include "formats/picture_file.h"
#include "formats/readers.h"
#include "fuzz_budget.h"

namespace {

std::vector<std::string> moduleFolders() { return {ZELVANE_MODULE_FOLDER}; }

bool samePicture(const zelvane::Picture& a, const zelvane::Picture& b) {
  return a.width() == b.width() && a.height() == b.height() && a.format() == b.format() &&
         std::memcmp(a.row(0), b.row(0), a.byteCount()) == 0;
}

// One line of printable characters, as a message to the user must be.
bool cleanReason(const std::string& reason) {
  if (reason.empty() || reason.front() == ' ' || reason.back() == ' ') return false;
  for (const char c : reason)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

struct Tally {
  int alike = 0, refusedAlike = 0, limited = 0, broken = 0;
};

// The rules above for one file; false, with what broke, when one fails.
bool replay(const std::filesystem::path& path, const zelvane::Readers& here, const zelvane::Readers& apart,
            Tally& tally) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  const zelvane::DecodeBudget budget = zelvane::fuzzBudget();
  const zelvane::Result<zelvane::Picture> inProcess = zelvane::decodePicture(bytes, here, budget);
  const zelvane::Result<zelvane::Picture> contained = zelvane::loadPictureFile(path.string(), apart, budget);
  const char* broke = nullptr;
  if (contained && inProcess) {
    if (samePicture(*contained, *inProcess)) ++tally.alike;
    else broke = "its picture from the child differs from the one made here";
  } else if (contained) {
    broke = "decoded in the child, refused here";
  } else if (!cleanReason(contained.failure().reason)) {
    broke = "refused in the child without a clean reason";
  } else if (inProcess && contained.failure().kind != zelvane::FailureKind::TooLarge) {
    broke = "decoded here, refused in the child other than by its limits";
  } else {
    ++(inProcess ? tally.limited : tally.refusedAlike);
  }
  if (!broke) return true;
  ++tally.broken;
  std::fprintf(stderr, "contained_replay: %s: %s%s%s\n", path.c_str(), broke, contained ? "" : ": ",
               contained ? "" : contained.failure().reason.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<int> socket = zelvane::decoderChildSocket(argc, argv)) {
    const zelvane::Readers readers(moduleFolders());
    zelvane::runDecoderChild(*socket, readers.childDecoders());
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: contained_replay FOLDER...\n");
    return 2;
  }
  zelvane::DecoderChildren children("/proc/self/exe");
  const zelvane::Readers here(moduleFolders());
  const zelvane::Readers apart(moduleFolders(), &children);
  bool allHeld = true;
  for (int i = 1; i < argc; ++i) {
    Tally tally;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[i], error))
      if (entry.is_regular_file()) allHeld = replay(entry.path(), here, apart, tally) && allHeld;
    if (error) {
      std::fprintf(stderr, "contained_replay: %s: %s\n", argv[i], error.message().c_str());
      return 1;
    }
    std::printf(
        "%s: %d files: %d decoded alike in and out of containment, %d refused alike, %d refused by the "
        "child's limits alone, %d broke a rule\n",
        argv[i], tally.alike + tally.refusedAlike + tally.limited + tally.broken, tally.alike, tally.refusedAlike,
        tally.limited, tally.broken);
  }
  return allHeld ? 0 : 1;
}
