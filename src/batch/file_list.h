#pragma once
// The names of the files a batch filters, in order: those given on the
// command line, then those of a list (--files-from), read one name at a time
// as the run asks for the next, so that a list of any length is never held
// whole.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace zelvane {

class FileList {
 public:
  // `list` (may be null) is read up to its end, names ending at `separator`
  // ('\n', or '\0' as find -print0 writes them); empty names are skipped.
  // The caller keeps `list` open while the list is used.
  FileList(std::vector<std::string> given, std::FILE* list, char separator);
  ~FileList();
  FileList(const FileList&) = delete;
  FileList& operator=(const FileList&) = delete;

  // The next name, or nothing once all are given.
  std::optional<std::string> next();
  // Whether every name has been given: the count is known from then on.
  bool ended() const { return ended_; }
  // How many names given on the command line have not been given out yet.
  std::size_t givenLeft() const { return given_.size() - nextGiven_; }
  // Why the list could not be read to its end ("" when it was).
  const std::string& readError() const { return readError_; }

 private:
  std::vector<std::string> given_;
  std::size_t nextGiven_ = 0;
  std::FILE* list_;
  char separator_;
  char* line_ = nullptr;  // getdelim's buffer, as long as the longest name
  std::size_t lineCapacity_ = 0;
  bool ended_ = false;
  std::string readError_;
};

}  // namespace zelvane
