#pragma once
// Where each input of a batch is written: the output folder, under the
// input's base name with its extension replaced by ".jpg".
#include <optional>
#include <string>
#include <vector>

namespace zelvane {

// "out" and "a/photo.png" give "out/photo.jpg"; "a/.hidden" gives "out/.hidden.jpg".
std::string outputPathFor(const std::string& outFolder, const std::string& input);

// The outputs of the inputs, in their order, or a one-line reason when two
// inputs would be written under the same name.
struct OutputNames {
  std::vector<std::string> outputs;
  std::string clash;  // "" when every output name is its own
};
OutputNames outputNamesFor(const std::string& outFolder, const std::vector<std::string>& inputs);

}  // namespace zelvane
