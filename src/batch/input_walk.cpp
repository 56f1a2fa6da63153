/*
 * Produces batch inputs one per call to next: first whatever is left of a folder walk in progress,
 * then the FileList's next name. walk_ is a stack of entered folders, each holding its sorted
 * names and a cursor. nextOfWalk pops finished folders, pushes subfolders, and returns the first
 * regular file a reader accepts. A name that is a folder under -r returns nothing itself, so next
 * loops back into the walk.
 */
#include "batch/input_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "app/failure_text.h"
#include "batch/output_names.h"
#include "core/errno_text.h"
#include "core/shown_name.h"
#include "formats/readers.h"

namespace zelvane {
namespace {

std::string joined(const std::string& folder, const std::string& name) {
  // An empty `kept` at the top of a walk gives just the name, so files below a folder named
  // without --keep-folders are kept relative to that folder.
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Whether the file's first bytes are those of a format the readers take.
// A file that cannot be read is given as a picture: its open says why.
bool looksLikeAPicture(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return true;
  std::uint8_t head[kFormatSniffBytes] = {};
  std::size_t got = 0;
  while (got < sizeof head) {
    const ssize_t n = ::read(fd, head + got, sizeof head - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return Readers::taker({head, got}) != nullptr;
}

}  // namespace

InputWalk::InputWalk(FileList& names, bool recursive, bool keepFolders, std::optional<FileIdentity> outFolder,
                     std::stop_token stop)
    : names_(names), recursive_(recursive), keepFolders_(keepFolders), outFolder_(outFolder), stop_(std::move(stop)) {}

std::string InputWalk::enter(const std::string& path, const std::string& kept) {
  const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(path.c_str()), ::closedir);
  if (!folder) return asClause(errnoText(errno));
  Folder entered{path, kept, {}, 0};
  // readdir returns null both at the end and on error, so errno is cleared before each call to
  // tell the two apart.
  errno = 0;
  while (const dirent* entry = ::readdir(folder.get())) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") entered.names.push_back(name);
    errno = 0;
  }
  if (errno != 0) return asClause(errnoText(errno));
  std::sort(entered.names.begin(), entered.names.end());
  walk_.push_back(std::move(entered));
  return "";
}

std::optional<BatchInput> InputWalk::nextOfWalk() {
  while (!walk_.empty()) {
    // A tree of many files and few pictures is walked at length between
    // two pictures: a stop is seen at each file.
    if (stop_.stop_requested()) {
      walk_.clear();
      break;
    }
    Folder& folder = walk_.back();
    if (folder.next == folder.names.size()) {
      walk_.pop_back();
      continue;
    }
    const std::string& name = folder.names[folder.next++];
    // path and kept are copied out here because enter may push onto walk_, which can move its
    // elements and leave `folder` and `name` dangling.
    const std::string path = joined(folder.path, name);
    const std::string kept = joined(folder.kept, name);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) continue;  // gone since the folder was read
    // lstat reports a link as a link, so a link to a folder never reaches this branch. Skipping
    // the output folder's identity keeps outputs written inside the input tree from being walked.
    if (S_ISDIR(info.st_mode)) {
      if (outFolder_ && FileIdentity{info.st_dev, info.st_ino} == *outFolder_) continue;
      if (const std::string why = enter(path, kept); !why.empty())
        return BatchInput{path, "", BatchInput::kNotGiven, "",
                          "cannot read the folder " + shownName(path) + ": " + why};
      continue;
    }
    // A link is followed to a file, never to a folder.
    if (S_ISLNK(info.st_mode) && (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))) continue;
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
      ++notPictures_;
      continue;
    }
    if (!looksLikeAPicture(path)) {
      ++notPictures_;
      continue;
    }
    return BatchInput{path, kept, BatchInput::kNotGiven, "", ""};
  }
  return std::nullopt;
}

std::optional<BatchInput> InputWalk::next() {
  for (;;) {
    if (std::optional<BatchInput> walked = nextOfWalk()) return walked;
    // Read before names_.next() consumes the name, so given_ numbers only command-line names, in
    // order.
    const bool fromCommandLine = names_.givenLeft() > 0;
    std::optional<std::string> name = names_.next();
    if (!name) return std::nullopt;
    BatchInput input{*name, "", fromCommandLine ? given_++ : BatchInput::kNotGiven, names_.refusal(), ""};
    // A refused list name is handed on at once, to be reported rather than opened.
    if (!input.refusal.empty()) return input;
    struct stat info {};
    // stat, not lstat: a named link to a folder is walked, unlike links met inside a walk.
    if (recursive_ && ::stat(input.path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      if (const std::string why = enter(input.path, keepFolders_ ? pathInside(input.path) : ""); !why.empty()) {
        input.failure = "cannot read the folder " + shownName(input.path) + ": " + why;
        return input;
      }
      continue;
    }
    if (keepFolders_) input.kept = pathInside(input.path);
    return input;
  }
}

}  // namespace zelvane
