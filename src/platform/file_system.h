#pragma once
// What the commands ask of the file system besides reading and writing
// pictures.
#include <string>

namespace zelvane {

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // True when anything (file, folder, link, device) exists under the path.
  virtual bool exists(const std::string& path) = 0;
};

// The real file system.
class PosixFileSystem final : public FileSystem {
 public:
  bool exists(const std::string& path) override;
};

}  // namespace zelvane
