#pragma once
// Where each input of a batch is written. By default the output folder,
// under the input's base name with its extension replaced by ".jpg". A tree
// (-r, --keep-folders) keeps each input's path below the output folder, and
// a name that is no JPEG's keeps its extension, so that IMG_1.jpg, IMG_1.HEIC
// and IMG_1.png of one folder give three outputs. --suffix goes before ".jpg".
#include <string>
#include <vector>

#include "core/result.h"

namespace zelvane {

struct OutputNaming {
  std::string folder;
  std::string suffix;  // "-gray": photo-gray.jpg
};

// "out" and "a/photo.png" give "out/photo.jpg"; "a/.hidden" gives "out/.hidden.jpg".
std::string outputPathFor(const std::string& outFolder, const std::string& input);
std::string outputPathFor(const OutputNaming& naming, const std::string& input);

// The name `path` as a path below a folder, so that no name leads out of
// it: a leading "/" and "." parts are dropped, and ".." goes back a part
// within the name but never above its start ("/a/b/../c.png" gives
// "a/c.png", "../../c.png" "c.png").
std::string pathInside(const std::string& path);

// The output of a file kept at `kept` below the output folder (a path from
// pathInside): "2024/IMG_1.JPG" gives "out/2024/IMG_1.jpg", "2024/IMG_1.HEIC"
// "out/2024/IMG_1.HEIC.jpg".
std::string keptOutputPathFor(const OutputNaming& naming, const std::string& kept);

// The outputs of the inputs, in their order, or a BadArguments failure that
// says in one line which two inputs would be written under the same name.
// `keepFolders`: each input is kept at pathInside(input).
[[nodiscard]] Result<std::vector<std::string>> outputNamesFor(const OutputNaming& naming,
                                                              const std::vector<std::string>& inputs,
                                                              bool keepFolders = false);
[[nodiscard]] Result<std::vector<std::string>> outputNamesFor(const std::string& outFolder,
                                                              const std::vector<std::string>& inputs);

}  // namespace zelvane
