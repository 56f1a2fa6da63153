#include "batch/file_list.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/errno_text.h"
#include "core/shown_name.h"

namespace zelvane {
namespace {

constexpr std::size_t kReadBytes = std::size_t{64} * 1024;
// How much of a name too long to be one is shown.
constexpr std::size_t kShownBeginning = 48;

}  // namespace

void FileList::WakeOnStop::operator()() const noexcept {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(eventFd, &one, sizeof one);
}

FileList::FileList(std::vector<std::string> given, int listFd, char separator, std::stop_token stop)
    : given_(std::move(given)), listFd_(listFd), separator_(separator), stop_(std::move(stop)) {
  ended_ = given_.empty() && listFd_ < 0;
  if (listFd_ < 0) return;
  buffer_.resize(kReadBytes);
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // Without an eventfd the wait still ends with the list; only the stop is
  // then seen late, between reads.
  if (wakeFd_ >= 0) wake_.emplace(stop_, WakeOnStop{wakeFd_});
}

FileList::~FileList() {
  wake_.reset();  // no stop writes to the eventfd once it is closed
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

std::optional<std::string> FileList::next() {
  refusal_.clear();
  if (nextGiven_ < given_.size()) {
    std::string name = std::move(given_[nextGiven_++]);
    ended_ = nextGiven_ == given_.size() && listFd_ < 0;
    return name;
  }
  while (listFd_ >= 0 && !ended_) {
    if (takeName()) {
      if (std::optional<std::string> name = finishedName()) return name;
      continue;
    }
    switch (fill()) {
      case Filled::Bytes: break;
      case Filled::End:
        ended_ = true;
        // The last name may lack its separator; one cut by a read error is
        // no name.
        if (readError_.empty())
          if (std::optional<std::string> name = finishedName()) return name;
        break;
      case Filled::Stopped: ended_ = true; break;
    }
  }
  ended_ = true;
  return std::nullopt;
}

bool FileList::takeName() {
  if (!readError_.empty()) return false;
  const char* begin = buffer_.data() + start_;
  const std::size_t length = end_ - start_;
  const auto* found = static_cast<const char*>(std::memchr(begin, separator_, length));
  const std::size_t piece = found ? static_cast<std::size_t>(found - begin) : length;
  // No name holds a NUL byte: a list of lines that does is no list of names
  // (find -print0's needs --null), and it may never hold a new line.
  if (separator_ != '\0' && std::memchr(begin, '\0', piece)) {
    readError_ = "it holds a NUL byte, which no file name has (names that end in NUL need --null)";
    start_ = end_ = 0;
    return false;
  }
  if (!tooLong_ && name_.size() + piece > kLongestName) {
    tooLong_ = true;
    name_.append(begin, std::min(piece, kShownBeginning));
    name_.resize(std::min(name_.size(), kShownBeginning));
  } else if (!tooLong_) {
    name_.append(begin, piece);
  }
  start_ += piece + (found ? 1 : 0);
  return found != nullptr;
}

std::optional<std::string> FileList::finishedName() {
  std::string name = std::move(name_);
  name_.clear();
  if (tooLong_) {
    tooLong_ = false;
    refusal_ = "a name in the list is longer than " + std::to_string(kLongestName) +
               " bytes, the most a name may be (" + shownName(name) + "...); it is skipped";
    return name;
  }
  if (name.empty()) return std::nullopt;
  return name;
}

FileList::Filled FileList::fill() {
  if (!readError_.empty()) return Filled::End;
  start_ = end_ = 0;
  for (;;) {
    // A list that is always ready (a file, /dev/zero) is never waited for:
    // the stop is looked at before each read.
    if (stop_.stop_requested()) return Filled::Stopped;
    pollfd ready[2] = {{listFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    if (::poll(ready, wakeFd_ >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      readError_ = errnoText(errno);
      return Filled::End;
    }
    if (stop_.stop_requested()) return Filled::Stopped;
    if (ready[0].revents == 0) continue;
    const ssize_t got = ::read(listFd_, buffer_.data(), buffer_.size());
    if (got > 0) {
      end_ = static_cast<std::size_t>(got);
      return Filled::Bytes;
    }
    if (got == 0) return Filled::End;
    if (errno == EINTR || errno == EAGAIN) continue;
    readError_ = errnoText(errno);
    return Filled::End;
  }
}

}  // namespace zelvane
