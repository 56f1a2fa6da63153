#pragma once
// Open files with one owner each, closed when the owner is dropped: no way
// out of a function, an early return or an exception, leaves one open.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <utility>

namespace zelvane {

struct CloseStream {
  void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using OwnedStream = std::unique_ptr<std::FILE, CloseStream>;

// A file descriptor.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { reset(); }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Hands the descriptor on: it is no longer closed here.
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // A stream over the descriptor, which then owns it; null (the descriptor
  // still owned here, errno set) when the stream cannot be made.
  std::FILE* intoStream(const char* mode) {
    std::FILE* stream = ::fdopen(fd_, mode);
    if (stream) fd_ = -1;
    return stream;
  }

 private:
  int fd_ = -1;
};

}  // namespace zelvane
