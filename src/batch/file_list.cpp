#include "batch/file_list.h"

#include <cerrno>
#include <cstdlib>

#include "core/errno_text.h"

namespace zelvane {

FileList::FileList(std::vector<std::string> given, std::FILE* list, char separator)
    : given_(std::move(given)), list_(list), separator_(separator) {
  ended_ = given_.empty() && !list_;
}

FileList::~FileList() { std::free(line_); }

std::optional<std::string> FileList::next() {
  if (nextGiven_ < given_.size()) {
    std::string name = std::move(given_[nextGiven_++]);
    ended_ = nextGiven_ == given_.size() && !list_;
    return name;
  }
  while (list_ && !ended_) {
    errno = 0;
    const ssize_t length = ::getdelim(&line_, &lineCapacity_, separator_, list_);
    if (length < 0) {
      if (std::ferror(list_)) readError_ = errnoText(errno != 0 ? errno : EIO);
      ended_ = true;
      break;
    }
    std::string name(line_, static_cast<std::size_t>(length));
    if (!name.empty() && name.back() == separator_) name.pop_back();
    if (!name.empty()) return name;
  }
  ended_ = true;
  return std::nullopt;
}

}  // namespace zelvane
