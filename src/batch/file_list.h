#pragma once
// The names of the files a batch filters, in order: those given on the
// command line, then those of a list (--files-from), read one name at a time
// as the run asks for the next, so that a list of any length is never held
// whole. A wait for the list's next name (a pipe, a FIFO, a terminal with no
// next name yet) ends at once when the run is stopped, and so does a list
// that never ends (/dev/zero).
#include <climits>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace zelvane {

class FileList {
 public:
  // The longest name the system takes: PATH_MAX counts the ending NUL.
  static constexpr std::size_t kLongestName = PATH_MAX - 1;

  // `listFd` (-1: none) is read up to its end, names ending at `separator`
  // ('\n', or '\0' as find -print0 writes them); empty names are skipped.
  // The caller keeps `listFd` open while the list is used. A request of
  // `stop` ends the list: next() gives nothing from then on.
  FileList(std::vector<std::string> given, int listFd, char separator, std::stop_token stop = {});
  ~FileList();
  FileList(const FileList&) = delete;
  FileList& operator=(const FileList&) = delete;

  // The next name, or nothing once all are given (or the run was stopped).
  std::optional<std::string> next();
  // Why the name next() gave last is no file's name, "" when it may be one:
  // a name longer than kLongestName is given by its beginning, refused
  // here, and the list read on after its end without holding it.
  const std::string& refusal() const { return refusal_; }
  // Whether every name has been given: the count is known from then on.
  bool ended() const { return ended_; }
  // How many names given on the command line have not been given out yet.
  std::size_t givenLeft() const { return given_.size() - nextGiven_; }
  // Why the list could not be read to its end ("" when it was): the
  // system's reason, or a NUL byte in a list of lines.
  const std::string& readError() const { return readError_; }

 private:
  struct WakeOnStop {
    int eventFd;
    void operator()() const noexcept;
  };
  enum class Filled { Bytes, End, Stopped };
  // Reads more of the list into buffer_, waiting for it or for the stop.
  Filled fill();
  // Takes the buffer's bytes up to the next separator into name_; true when
  // the name is complete.
  bool takeName();
  std::optional<std::string> finishedName();

  std::vector<std::string> given_;
  std::size_t nextGiven_ = 0;
  int listFd_;
  char separator_;
  std::stop_token stop_;
  int wakeFd_ = -1;  // an eventfd that the stop makes readable
  std::optional<std::stop_callback<WakeOnStop>> wake_;
  std::vector<char> buffer_;
  std::size_t start_ = 0, end_ = 0;  // the bytes of buffer_ not taken yet
  std::string name_;                 // the name being read, up to kLongestName bytes
  bool tooLong_ = false;
  bool ended_ = false;
  std::string refusal_;
  std::string readError_;
};

}  // namespace zelvane
