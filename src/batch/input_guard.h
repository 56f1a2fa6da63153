#pragma once
// A batch never writes over one of its own inputs, whatever names lead to it:
// `in/e.jpg` may be a symbolic link to `out/e.jpg`, or a hard link of it. The
// outputs are compared with the inputs by the file they lead to (device and
// inode, links followed): those of the command line before anything is
// written, those of a list with every input named so far.
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace zelvane {

struct FileIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const FileIdentity&) const = default;
};

// The file a name leads to, links followed; nothing when there is none.
std::optional<FileIdentity> identityOf(const std::string& path);

// For each output, in order: "" when it is none of the inputs, else the
// message that keeps it ("out/e.jpg is the input in/e.jpg itself; it is
// kept"). An output or input that does not exist clashes with nothing.
std::vector<std::string> outputsThatAreInputs(const std::vector<std::string>& inputs,
                                              const std::vector<std::string>& outputs);

// The files of every input named so far, however long the list: 16 bytes of
// identity each, in a hash set (about 50 bytes a file with the set's own
// nodes and buckets). Shared by the batch's threads.
class InputsSeen {
 public:
  // Notes the file `input` leads to (nothing when there is none).
  void add(const std::string& input);
  // Whether `path` leads to the file of an input named so far.
  bool holds(const std::string& path) const;
  std::size_t size() const;

 private:
  struct Hash {
    std::size_t operator()(const FileIdentity& id) const {
      return std::hash<unsigned long long>()(static_cast<unsigned long long>(id.inode) * 0x9E3779B97F4A7C15ull ^
                                             static_cast<unsigned long long>(id.device));
    }
  };
  mutable std::mutex mutex_;
  std::unordered_set<FileIdentity, Hash> seen_;
};

}  // namespace zelvane
