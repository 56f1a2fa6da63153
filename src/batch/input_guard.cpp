#include "batch/input_guard.h"

#include <sys/stat.h>

#include <map>
#include <utility>

namespace zelvane {
namespace {

using FileIdentity = std::pair<dev_t, ino_t>;

// The file a name leads to, links followed; false when there is none.
bool identityOf(const std::string& path, FileIdentity& identity) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  identity = {info.st_dev, info.st_ino};
  return true;
}

}  // namespace

std::vector<std::string> outputsThatAreInputs(const std::vector<std::string>& inputs,
                                              const std::vector<std::string>& outputs) {
  std::map<FileIdentity, std::size_t> inputAt;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    FileIdentity identity;
    if (identityOf(inputs[i], identity)) inputAt.emplace(identity, i);
  }
  std::vector<std::string> kept(outputs.size());
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    FileIdentity identity;
    if (!identityOf(outputs[i], identity)) continue;
    const auto input = inputAt.find(identity);
    if (input == inputAt.end()) continue;
    const std::string& name = inputs[input->second];
    kept[i] = name == outputs[i] ? outputs[i] + " is the input itself; it is kept"
                                 : outputs[i] + " is the input " + name + " itself; it is kept";
  }
  return kept;
}

}  // namespace zelvane
