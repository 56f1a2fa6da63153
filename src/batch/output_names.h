#pragma once
// Where each input of a batch is written: the output folder, under the
// input's base name with its extension replaced by ".jpg".
#include <string>
#include <vector>

#include "core/result.h"

namespace zelvane {

// "out" and "a/photo.png" give "out/photo.jpg"; "a/.hidden" gives "out/.hidden.jpg".
std::string outputPathFor(const std::string& outFolder, const std::string& input);

// The outputs of the inputs, in their order, or a BadArguments failure that
// says in one line which two inputs would be written under the same name.
[[nodiscard]] Result<std::vector<std::string>> outputNamesFor(const std::string& outFolder,
                                                              const std::vector<std::string>& inputs);

}  // namespace zelvane
