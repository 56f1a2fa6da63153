// Opens each file named as the window opens a picture (openPicture, with
// the real program's decoder children), and says for each "NAME: W x H" or
// "NAME: the reason": the window's open path, run without a display.
//   open_probe PROGRAM FILE...
// With "--in-process" for PROGRAM, every reader runs in the probe itself.
#include <cstdio>
#include <string_view>

#include "app/picture_opening.h"
#include "formats/decoder_children.h"
#include "formats/readers.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const bool inProcess = std::string_view(argv[1]) == "--in-process";
  zelvane::DecoderChildren children(argv[1]);
  const zelvane::Readers readers(zelvane::programModuleFolders(), inProcess ? nullptr : &children);
  int failed = 0;
  for (int i = 2; i < argc; ++i) {
    const zelvane::Result<zelvane::OpenedWithPreview> opened = zelvane::openPicture(argv[i], readers, {380, 295});
    if (opened && opened->fitted) {
      std::printf("%s: %d x %d\n", argv[i], opened->fitted->width(), opened->fitted->height());
    } else {
      std::printf("%s: %s\n", argv[i], opened ? "no preview" : opened.failure().reason.c_str());
      ++failed;
    }
  }
  return failed == 0 ? 0 : 1;
}
