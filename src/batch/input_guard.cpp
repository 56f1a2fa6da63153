/*
 * Compares paths by the file they resolve to (stat's device and inode, links followed) rather than
 * by name. outputsThatAreInputs puts every input's identity in one map, then looks up each output,
 * so clashes are found before anything is written. InputsSeen collects the identities of inputs
 * met so far under a mutex, so the batch's threads can add and query at once.
 */
#include "batch/input_guard.h"

#include <sys/stat.h>

#include <map>
#include <utility>

#include "core/shown_name.h"

namespace zelvane {

std::optional<FileIdentity> identityOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

std::vector<std::string> outputsThatAreInputs(const std::vector<std::string>& inputs,
                                              const std::vector<std::string>& outputs) {
  std::map<std::pair<dev_t, ino_t>, std::size_t> inputAt;
  // Inputs that cannot be stat'd are left out. When two inputs share one file, emplace keeps the
  // first index, so the message names the earliest input.
  for (std::size_t i = 0; i < inputs.size(); ++i)
    if (const std::optional<FileIdentity> identity = identityOf(inputs[i]))
      inputAt.emplace(std::pair(identity->device, identity->inode), i);
  std::vector<std::string> kept(outputs.size());
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const std::optional<FileIdentity> identity = identityOf(outputs[i]);
    if (!identity) continue;
    const auto input = inputAt.find(std::pair(identity->device, identity->inode));
    if (input == inputAt.end()) continue;
    const std::string& name = inputs[input->second];
    // Names equal as strings give the short message; a link or hard link gives both names.
    kept[i] = name == outputs[i] ? shownName(outputs[i]) + " is the input itself; it is kept"
                                 : shownName(outputs[i]) + " is the input " + shownName(name) + " itself; it is kept";
  }
  return kept;
}

void InputsSeen::add(const std::string& input) {
  const std::optional<FileIdentity> identity = identityOf(input);
  if (!identity) return;
  // stat runs before the lock is taken, so the mutex is held only for the set operation.
  const std::lock_guard lock(mutex_);
  seen_.insert(*identity);
}

bool InputsSeen::holds(const std::string& path) const {
  const std::optional<FileIdentity> identity = identityOf(path);
  if (!identity) return false;
  const std::lock_guard lock(mutex_);
  return seen_.contains(*identity);
}

std::size_t InputsSeen::size() const {
  const std::lock_guard lock(mutex_);
  return seen_.size();
}

}  // namespace zelvane
