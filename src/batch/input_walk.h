#pragma once
// The inputs of a batch, one at a time: the names of a FileList, and with
// -r every picture below each folder among them, walked as the run asks for
// the next (a folder's names are read when it is entered, in byte order, so
// that runs over one tree take its files in one order). A walk takes a file
// as a picture by its first bytes, through the table of readers; other files
// are skipped and counted. Links to folders are not followed (no loops), nor
// is the output folder entered.
#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "batch/file_list.h"
#include "batch/input_guard.h"

namespace zelvane {

struct BatchInput {
  static constexpr std::size_t kNotGiven = static_cast<std::size_t>(-1);
  std::string path;
  // The path kept below the output folder (see keptOutputPathFor), or ""
  // for the output folder under the base name.
  std::string kept;
  std::size_t given = kNotGiven;  // its place among the names of the command line
  std::string refusal;            // why the list's name is no file's name, "" when it may be one
  std::string failure;            // why a folder of the walk could not be read
};

class InputWalk {
 public:
  // `recursive`: a name that is a folder is walked, else given as it is.
  // `keepFolders`: every input keeps its name's path (pathInside); without
  // it, only the files of a walk keep theirs below the folder named.
  // A request of `stop` ends a walk between two of its files.
  InputWalk(FileList& names, bool recursive, bool keepFolders, std::optional<FileIdentity> outFolder,
            std::stop_token stop = {});

  std::optional<BatchInput> next();
  // Whether every input has been given.
  bool ended() const { return names_.ended() && walk_.empty(); }
  // The files of walks that are no pictures, skipped so far.
  std::size_t notPictures() const { return notPictures_; }
  std::size_t givenLeft() const { return names_.givenLeft(); }

 private:
  struct Folder {
    std::string path;
    std::string kept;  // its path kept below the output folder
    std::vector<std::string> names;
    std::size_t next = 0;
  };
  // Enters the folder: its names read and sorted; the reason when it cannot be read.
  std::string enter(const std::string& path, const std::string& kept);
  std::optional<BatchInput> nextOfWalk();

  FileList& names_;
  bool recursive_;
  bool keepFolders_;
  std::optional<FileIdentity> outFolder_;
  std::stop_token stop_;
  std::size_t given_ = 0;
  std::vector<Folder> walk_;  // the folders entered, innermost last
  std::size_t notPictures_ = 0;
};

}  // namespace zelvane
