#include "batch/output_names.h"

#include <filesystem>
#include <map>
#include <utility>

#include "app/file_names.h"
#include "core/shown_name.h"

namespace zelvane {

std::string outputPathFor(const std::string& outFolder, const std::string& input) {
  const std::string stem = std::filesystem::path(baseNameOf(input)).stem().string();
  const bool slashed = !outFolder.empty() && outFolder.back() == '/';
  return outFolder + (slashed ? "" : "/") + stem + ".jpg";
}

Result<std::vector<std::string>> outputNamesFor(const std::string& outFolder, const std::vector<std::string>& inputs) {
  std::vector<std::string> outputs;
  std::map<std::string, std::size_t> firstInputOf;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    std::string output = outputPathFor(outFolder, inputs[i]);
    const auto [at, added] = firstInputOf.emplace(output, i);
    if (!added)
      return Failure{FailureKind::BadArguments, shownName(inputs[at->second]) + " and " + shownName(inputs[i]) +
                                                    " would both be written as " + shownName(output)};
    outputs.push_back(std::move(output));
  }
  return outputs;
}

}  // namespace zelvane
