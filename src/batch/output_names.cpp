/*
 * Turns inputs into output paths. outputPathFor keeps only the base name's stem, while
 * keptOutputPathFor puts a path from pathInside below the folder. outputNamesFor picks between the
 * two for each input and refuses the batch at the first duplicate output.
 */
#include "batch/output_names.h"

#include <filesystem>
#include <map>
#include <utility>

#include "app/file_names.h"
#include "core/shown_name.h"

namespace zelvane {
namespace {

std::string inFolder(const std::string& folder, const std::string& name) {
  const bool slashed = !folder.empty() && folder.back() == '/';
  return folder + (slashed ? "" : "/") + name;
}

bool isJpegName(const std::string& name) {
  // The extension is compared lower-cased, so "IMG.JPG" and "x.Jpe" count as JPEG names and lose
  // their extension.
  const std::string extension = toLowerText(std::filesystem::path(name).extension().string());
  return extension == ".jpg" || extension == ".jpeg" || extension == ".jpe";
}

}  // namespace

std::string outputPathFor(const std::string& outFolder, const std::string& input) {
  return outputPathFor(OutputNaming{outFolder, ""}, input);
}

std::string outputPathFor(const OutputNaming& naming, const std::string& input) {
  const std::string stem = std::filesystem::path(baseNameOf(input)).stem().string();
  return inFolder(naming.folder, stem + naming.suffix + ".jpg");
}

std::string pathInside(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The <= lets the part after the final slash be read; a trailing slash yields an empty last
  // part, which is dropped.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    // ".." goes back within the name, never above its start.
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  // For example "./a//b/" gives parts "a" and "b" (the ".", the empty parts and the trailing one
  // are skipped), joined as "a/b".
  std::string inside;
  for (const std::string& part : parts) inside += (inside.empty() ? "" : "/") + part;
  return inside;
}

std::string keptOutputPathFor(const OutputNaming& naming, const std::string& kept) {
  const std::size_t slash = kept.rfind('/');
  // With no slash the folder is empty and the whole of `kept` is the name. The slash stays on
  // `folder`, so folder + stem joins directly: suffix "-gray" with "a/b.jpeg" gives
  // "out/a/b-gray.jpg".
  const std::string folder = slash == std::string::npos ? "" : kept.substr(0, slash + 1);
  const std::string name = kept.substr(slash == std::string::npos ? 0 : slash + 1);
  const std::string stem = isJpegName(name) ? std::filesystem::path(name).stem().string() : name;
  return inFolder(naming.folder, folder + stem + naming.suffix + ".jpg");
}

Result<std::vector<std::string>> outputNamesFor(const OutputNaming& naming, const std::vector<std::string>& inputs,
                                                bool keepFolders) {
  std::vector<std::string> outputs;
  std::map<std::string, std::size_t> firstInputOf;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    std::string output =
        keepFolders ? keptOutputPathFor(naming, pathInside(inputs[i])) : outputPathFor(naming, inputs[i]);
    // emplace keeps the first index, so the failure names the earlier input. Outputs are compared
    // as exact strings.
    const auto [at, added] = firstInputOf.emplace(output, i);
    if (!added)
      return Failure{FailureKind::BadArguments, shownName(inputs[at->second]) + " and " + shownName(inputs[i]) +
                                                    " would both be written as " + shownName(output)};
    outputs.push_back(std::move(output));
  }
  return outputs;
}

Result<std::vector<std::string>> outputNamesFor(const std::string& outFolder, const std::vector<std::string>& inputs) {
  return outputNamesFor(OutputNaming{outFolder, ""}, inputs);
}

}  // namespace zelvane
